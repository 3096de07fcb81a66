// S-record parsing throughput: megabytes of image text read into regions per second, for the
// VRD image from memory and from a file, and for the version search over the same text.
#include "tasks/vrd_firmware_loader.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The full VRD region in S1 records of recordBytes data bytes each, CR LF line ends, with a
// version tag near the end, so that the version search reads nearly all of it.
std::string MakeImage(int recordBytes)
{
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text = "S00600004844521B\r\n";
  uint32_t seed = 12345;
  for (uint32_t address = 0xD000; address <= 0xFDFF; address += static_cast<uint32_t>(recordBytes)) {
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(recordBytes), 0xFE00 - address);
    std::string line = "S1";
    uint32_t sum = 0;
    auto put = [&](uint32_t b) {
      sum += b;
      line += kDigits[b >> 4];
      line += kDigits[b & 0xF];
    };
    put(count + 3);
    put(address >> 8);
    put(address & 0xFF);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t at = address + i - 0xD000;
      static const char kTag[] = "VRD V1.05 ";
      seed = seed * 1103515245 + 12345;
      put(at >= 0x2C00 && at < 0x2C0A ? static_cast<uint8_t>(kTag[at - 0x2C00]) : (seed >> 16) & 0xFF);
    }
    put(~sum & 0xFF);
    text += line + "\r\n";
  }
  return text + "S9030000FC\r\n";
}

void BM_ReadFromMemory(benchmark::State &state)
{
  const std::string text = MakeImage(static_cast<int>(state.range(0)));
  CVRDFirmwareLoader loader;
  CMemoryRegion *regions[CFirmwareLoader::kMaxRegions] = {};
  int count = 0;
  loader.AddRegions(regions, &count);
  for (auto _ : state) {
    std::istringstream stream(text);
    if (loader.Read(stream, regions, count) != 0)
      state.SkipWithError("image did not load");
    benchmark::DoNotOptimize(regions[0]->GetData());
  }
  CFirmwareLoader::FreeRegions(regions, count);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadFromMemory)->Arg(16)->Arg(32)->Arg(250);

void BM_LoadFromFile(benchmark::State &state)
{
  const std::string text = MakeImage(32);
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("srec_bench_" + std::to_string(getpid()) + ".hex");
  std::ofstream(path, std::ios::binary) << text;
  const tstring widePath(path.wstring());
  CVRDFirmwareLoader loader;
  CMemoryRegion *regions[CFirmwareLoader::kMaxRegions] = {};
  int count = 0;
  loader.AddRegions(regions, &count);
  for (auto _ : state)
    if (loader.Load(widePath, regions, count) != 0)
      state.SkipWithError("image did not load");
  CFirmwareLoader::FreeRegions(regions, count);
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LoadFromFile);

void BM_GetVersion(benchmark::State &state)
{
  const std::string text = MakeImage(32);
  CVRDFirmwareLoader loader;
  cstring version;
  for (auto _ : state) {
    std::istringstream stream(text);
    if (!loader.GetVersion(stream, version, false))
      state.SkipWithError("no version");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_GetVersion);

} // namespace

BENCHMARK_MAIN();
