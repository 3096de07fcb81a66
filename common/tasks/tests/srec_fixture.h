// Helpers for the S-record tests: records built with their checksums, srec_cat as the peer that
// writes real images, scratch files, and a region array that frees itself.
#pragma once

#include "tasks/firmware_loader.h"
#include "tests/support/child_process.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace srec_test {

inline std::string Hex(uint32_t value, int digits)
{
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4)
    text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

// One record of the given type; the byte count and checksum are computed unless given.
inline std::string Record(int type, uint32_t address, const std::vector<uint8_t> &data, int byteCount = -1)
{
  const int addressBytes = type >= 1 && type <= 3 ? type + 1 : (type == 7 ? 4 : type == 8 ? 3 : 2);
  const int count = byteCount >= 0 ? byteCount : addressBytes + static_cast<int>(data.size()) + 1;
  uint32_t sum = static_cast<uint32_t>(count);
  std::string line = "S" + std::to_string(type) + Hex(static_cast<uint32_t>(count), 2);
  for (int i = addressBytes - 1; i >= 0; --i) {
    const uint32_t b = (address >> (8 * i)) & 0xFF;
    sum += b;
    line += Hex(b, 2);
  }
  for (uint8_t b : data) {
    sum += b;
    line += Hex(b, 2);
  }
  return line + Hex(~sum & 0xFF, 2);
}

inline std::string Join(const std::vector<std::string> &lines, const char *end = "\r\n")
{
  std::string text;
  for (const auto &l : lines)
    text += l + end;
  return text;
}

inline std::filesystem::path ScratchFolder()
{
  const char *root = std::getenv("AUR_TEST_SCRATCH");
  std::filesystem::path folder = std::filesystem::path(root ? root : "/tmp") / "srec";
  std::filesystem::create_directories(folder);
  return folder;
}

inline std::filesystem::path WriteScratch(const std::string &name, const std::string &content)
{
  const std::filesystem::path path = ScratchFolder() / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  return path;
}

// srec_cat's standard output; the test fails when it does not run cleanly.
inline std::string SrecCat(const std::vector<std::string> &args, const std::string &input = {})
{
  std::vector<std::string> argv{"/usr/bin/srec_cat"};
  argv.insert(argv.end(), args.begin(), args.end());
  const aur::test::ChildResult r = aur::test::RunChild(argv, input);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

// The image srec_cat reads from text, as the bytes first..last with 0xFF in the gaps.
inline std::string SrecImage(const std::string &text, uint32_t first, uint32_t last)
{
  return SrecCat({"-", "-fill", "0xFF", std::to_string(first), std::to_string(uint64_t(last) + 1), "-crop",
                  std::to_string(first), std::to_string(uint64_t(last) + 1), "-offset",
                  "-" + std::to_string(first), "-o", "-", "-binary"},
                 text);
}

struct Regions
{
  CMemoryRegion *entries[CFirmwareLoader::kMaxRegions] = {};
  int count = 0;

  Regions() = default;
  Regions(const Regions &) = delete;
  Regions &operator=(const Regions &) = delete;
  ~Regions() { CFirmwareLoader::FreeRegions(entries, count); }
  CMemoryRegion &operator[](int i) { return *entries[i]; }
  void Add(uint32_t start, uint32_t end, uint32_t windowMask = 0, uint32_t windowMatch = 0,
           uint32_t deviceBits = 0, uint32_t addressMask = 0)
  {
    entries[count++] = new CMemoryRegion(start, end, windowMask, windowMatch, deviceBits, addressMask);
  }
  std::string Bytes(int i) const
  {
    return std::string(reinterpret_cast<const char *>(entries[i]->GetData()), entries[i]->GetSize());
  }
};

} // namespace srec_test
