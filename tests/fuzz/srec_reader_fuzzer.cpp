// The S-record reader and the version search over arbitrary text: no crash, no access outside
// a line or a region, and whatever loads stays inside its region.
#include "tasks/vrd_firmware_loader.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

class CFuzzLoader : public CFirmwareLoader
{
public:
  CFuzzLoader() : CFirmwareLoader("4865736B2056", "Hesk V") {}
  const char *GetFileName() override { return "fuzz.hex"; }
  void AddRegions(CMemoryRegion **regions, int *count) override
  {
    // A windowed region, a plain one that starts at 0 and a tiny one at the top of the space.
    regions[(*count)++] = new CMemoryRegion(0x0000, 0x03FF, 0xFF0000, 0x120000, 0x800000, 0x00FFFF);
    regions[(*count)++] = new CMemoryRegion(0x0000, 0x0FFF, 0, 0, 0, 0);
    regions[(*count)++] = new CMemoryRegion(0xFFFFFFF0, 0xFFFFFFFF, 0, 0, 0, 0);
  }
};

void Check(CFirmwareLoader &loader, const std::string &text, bool swap)
{
  CMemoryRegion *regions[CFirmwareLoader::kMaxRegions] = {};
  int count = 0;
  loader.AddRegions(regions, &count);
  for (int i = 0; i < count; ++i)
    regions[i]->SetSwapBytes(swap);
  std::istringstream stream(text);
  const int result = loader.Read(stream, regions, count);
  // Only the reader's own codes.
  if (result != CFirmwareLoader::kSuccess && result != CFirmwareLoader::kChecksumError &&
      result != CFirmwareLoader::kShortRecord && result != CFirmwareLoader::kNoMatchingRegion &&
      result != CFirmwareLoader::kNoData && result != CFirmwareLoader::kNoEndRecord)
    std::abort();
  for (int i = 0; i < count; ++i) {
    CMemoryRegion &r = *regions[i];
    if (r.IsUsed() && (r.GetLowest() < r.GetStart() || r.GetHighest() > r.GetEnd()))
      std::abort();
    if (r.GetUsedSize() > r.GetSize())
      std::abort();
    // Reads the whole extent a sender would send.
    const uint8_t *data = r.GetFirstData();
    unsigned sum = 0;
    for (uint32_t k = 0; k < r.GetUsedSize(); ++k)
      sum += data[k];
    (void)sum;
  }
  CFirmwareLoader::FreeRegions(regions, count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string text(reinterpret_cast<const char *>(data), size);
  CVRDFirmwareLoader vrd;
  CFuzzLoader other;
  Check(vrd, text, false);
  Check(other, text, (size & 1) != 0);

  cstring version;
  std::istringstream a(text);
  vrd.GetVersion(a, version, false);
  std::istringstream b(text);
  other.GetVersion(b, version, true);
  vrd.ExtractVersion(text.c_str(), version, false);
  other.ExtractVersion(text.c_str(), version, true);
  vrd.ExtractVersionText(text.c_str(), version, false);
  other.ExtractVersionText(text.c_str(), version, true);
  const char *p = text.c_str();
  CFirmwareLoader::ParseHex(p, static_cast<int>(size % 12));
  if (p < text.c_str() || p > text.c_str() + text.size())
    std::abort();
  return 0;
}
