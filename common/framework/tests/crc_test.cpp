#include "framework/crc.h"
#include "framework/crc_block.h"
#include "tests/support/child_process.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const uint8_t kDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

struct CheckValue
{
  const char *name;
  uint32_t (*run)();
  uint32_t expected;
};

const CheckValue kCheckValues[] = {
    {"Crc16", [] { return uint32_t{aur::Crc16(kDigits, 9)}; }, 0x29B1},
    {"Crc16 start 0xFFFF", [] { return uint32_t{aur::Crc16(kDigits, 9, 0xFFFF)}; }, 0x29B1},
    {"Crc16 start 0 (XMODEM)", [] { return uint32_t{aur::Crc16(kDigits, 9, 0)}; }, 0x31C3},
    {"Crc16Update from 0 (XMODEM)", [] { return uint32_t{aur::Crc16Update(0, kDigits, 9)}; }, 0x31C3},
    {"Crc16Block", [] { return uint32_t{aur::Crc16Block(kDigits, 9)}; }, 0x29B1},
    {"Crc32", [] { return aur::Crc32(kDigits, 9); }, 0xCBF43926},
    {"Crc32 start 0xFFFFFFFF", [] { return aur::Crc32(kDigits, 9, 0xFFFFFFFF); }, 0xCBF43926},
    {"Crc32Block", [] { return aur::Crc32Block(kDigits, 9); }, 0xCBF43926},
    {"Crc32BlockUpdate", [] { return ~aur::Crc32BlockUpdate(0xFFFFFFFF, kDigits, 9); }, 0xCBF43926},
    // No final XOR: the complement of CRC-8/AUTOSAR's check value 0xDF.
    {"Crc8", [] { return uint32_t{aur::Crc8(kDigits, 9)}; }, 0x20},
    {"Crc8 start 0xFF", [] { return uint32_t{aur::Crc8(0xFF, kDigits, 9)}; }, 0x20},
    {"Crc8Update poly 0x07 (CRC-8/SMBUS)", [] { return uint32_t{aur::Crc8Update(0x07, 0, kDigits, 9)}; },
     0xF4},
    // Nothing covered: the start value comes back, and a null pointer is never read.
    {"Crc16 empty", [] { return uint32_t{aur::Crc16(nullptr, 0)}; }, 0xFFFF},
    {"Crc32 empty", [] { return aur::Crc32(nullptr, 0); }, 0},
    {"Crc16Block empty", [] { return uint32_t{aur::Crc16Block(nullptr, 0)}; }, 0xFFFF},
    {"Crc32Words empty", [] { return aur::Crc32Words(nullptr, 0); }, 0},
};

TEST(Crc, CheckValuesOverTheNineDigits)
{
  for (const auto &c : kCheckValues)
    EXPECT_EQ(c.run(), c.expected) << c.name;
}

std::vector<uint8_t> RandomBytes(std::mt19937 &rng, size_t n)
{
  std::vector<uint8_t> v(n);
  for (auto &b : v)
    b = static_cast<uint8_t>(rng());
  return v;
}

std::vector<uint8_t> SwapPairs(std::vector<uint8_t> v)
{
  for (size_t i = 0; i + 1 < v.size(); i += 2)
    std::swap(v[i], v[i + 1]);
  return v;
}

TEST(Crc, WordVariantsEqualThePlainCrcOverSwappedPairs)
{
  const uint8_t pair[] = {0x01, 0x02};
  const uint8_t swapped[] = {0x02, 0x01};
  EXPECT_EQ(aur::Crc16UpdateWords(0xFFFF, pair, 2), aur::Crc16Update(0xFFFF, swapped, 2));
  // An odd trailing byte is ignored.
  EXPECT_EQ(aur::Crc16UpdateWords(0xFFFF, kDigits, 9), aur::Crc16UpdateWords(0xFFFF, kDigits, 8));
  EXPECT_EQ(aur::Crc32Words(kDigits, 9), aur::Crc32Words(kDigits, 8));

  std::mt19937 rng(7);
  for (size_t n : {2u, 3u, 64u, 1001u}) {
    const auto data = RandomBytes(rng, n);
    auto even = SwapPairs(data);
    even.resize(n & ~size_t{1});
    EXPECT_EQ(aur::Crc16UpdateWords(0x1D0F, data.data(), static_cast<uint16_t>(n)),
              aur::Crc16Update(0x1D0F, even.data(), static_cast<uint16_t>(even.size())))
        << n;
    EXPECT_EQ(aur::Crc32Words(data.data(), static_cast<uint32_t>(n)),
              aur::Crc32(even.data(), static_cast<uint32_t>(even.size())))
        << n;
    EXPECT_EQ(~aur::Crc32UpdateWords(0xFFFFFFFF, data.data(), static_cast<uint32_t>(n)),
              aur::Crc32Words(data.data(), static_cast<uint32_t>(n)));
  }
}

TEST(Crc, ContinuingAnUpdateEqualsOneCallOverTheWhole)
{
  std::mt19937 rng(11);
  const auto data = RandomBytes(rng, 777);
  for (size_t split : {0u, 1u, 6u, 400u, 777u}) {
    const auto n1 = static_cast<uint16_t>(split), n2 = static_cast<uint16_t>(data.size() - split);
    EXPECT_EQ(aur::Crc16Update(aur::Crc16Update(0, data.data(), n1), data.data() + split, n2),
              aur::Crc16Update(0, data.data(), static_cast<uint16_t>(data.size())));
    EXPECT_EQ(aur::Crc32Update(aur::Crc32Update(0xFFFFFFFF, data.data(), n1), data.data() + split, n2),
              aur::Crc32Update(0xFFFFFFFF, data.data(), static_cast<uint32_t>(data.size())));
  }
  // The configuration check of the KT6 block runs the one-byte step from 0.
  uint16_t reg = 0;
  for (uint8_t b : data)
    reg = aur::Crc16Step(b, reg);
  EXPECT_EQ(reg, aur::Crc16Update(0, data.data(), static_cast<uint16_t>(data.size())));
}

TEST(Crc, UnitsAgreeAndTheBlockFormGoesBeyond65535Bytes)
{
  std::mt19937 rng(3);
  const auto data = RandomBytes(rng, 65535);
  EXPECT_EQ(aur::Crc16Block(data.data(), 65535), aur::Crc16(data.data(), 65535));
  EXPECT_EQ(aur::Crc32Block(data.data(), 65535), aur::Crc32(data.data(), 65535));
  EXPECT_EQ(aur::Crc32BlockUpdate(0x12345678, data.data(), 65535),
            aur::Crc32Update(0x12345678, data.data(), 65535));
}

// Python's binascii.crc_hqx is the CCITT CRC-16 without final XOR, zlib.crc32 is CRC-32/ISO-HDLC;
// the CRC-8 reference is a bitwise one written in the script.
const char *kPythonCrcs = R"(
import binascii, sys, zlib
def crc8(data, reg=0xFF, poly=0x2F):
    for b in data:
        reg ^= b
        for _ in range(8):
            reg = ((reg << 1) ^ poly) & 0xFF if reg & 0x80 else (reg << 1) & 0xFF
    return reg
for line in sys.stdin:
    d = bytes.fromhex(line.strip())
    print(binascii.crc_hqx(d, 0xFFFF), binascii.crc_hqx(d, 0), zlib.crc32(d), crc8(d[:65535]))
)";

TEST(Crc, AgreesWithPythonOverRandomBuffers)
{
  std::mt19937 rng(20240601);
  std::vector<std::vector<uint8_t>> buffers;
  for (size_t n : {0u, 1u, 2u, 9u, 17u, 255u, 256u, 1452u, 4099u, 65535u, 70001u})
    buffers.push_back(RandomBytes(rng, n));
  for (int i = 0; i < 40; ++i)
    buffers.push_back(RandomBytes(rng, rng() % 3000));

  std::ostringstream input;
  for (const auto &b : buffers) {
    for (uint8_t x : b)
      input << "0123456789abcdef"[x >> 4] << "0123456789abcdef"[x & 15];
    input << '\n';
  }
  const auto run = aur::test::RunChild({aur::test::PythonPath(), "-c", kPythonCrcs}, input.str());
  ASSERT_EQ(run.exitCode, 0) << run.err;

  std::istringstream lines(run.out);
  for (const auto &b : buffers) {
    uint32_t ccitt = 0, xmodem = 0, crc32 = 0, crc8 = 0;
    ASSERT_TRUE(lines >> ccitt >> xmodem >> crc32 >> crc8) << "python gave too few lines";
    const auto n32 = static_cast<uint32_t>(b.size());
    EXPECT_EQ(aur::Crc16Block(b.data(), n32), ccitt) << b.size();
    EXPECT_EQ(aur::Crc32(b.data(), n32), crc32) << b.size();
    EXPECT_EQ(aur::Crc32Block(b.data(), n32), crc32) << b.size();
    if (b.size() <= 65535) {
      const auto n16 = static_cast<uint16_t>(b.size());
      EXPECT_EQ(aur::Crc16(b.data(), n16), ccitt) << b.size();
      EXPECT_EQ(aur::Crc16Update(0, b.data(), n16), xmodem) << b.size();
    }
    EXPECT_EQ(aur::Crc8(b.data(), static_cast<uint16_t>(std::min<size_t>(b.size(), 65535))), crc8)
        << b.size();
  }
}

} // namespace
