/*
 * Tells the base loader which file to read and appends one heap-allocated region to the caller's
 * array, raising the count past it.
 */
#include "tasks/vrd_firmware_loader.h"

CVRDFirmwareLoader::CVRDFirmwareLoader() : CFirmwareLoader("5652442056", "VRD V") {}

CVRDFirmwareLoader::~CVRDFirmwareLoader() = default;

const char *CVRDFirmwareLoader::GetFileName()
{
  return "vrd.hex";
}

void CVRDFirmwareLoader::AddRegions(CMemoryRegion **regions, int *count)
{
  // A full array or negative count leaves both untouched.
  if (regions == nullptr || count == nullptr || *count < 0 || *count >= kMaxRegions)
    return;
  regions[*count] = new CMemoryRegion(kRegionFirst, kRegionLast, 0, 0, 0, 0);
  ++*count;
}
