// The VRD's firmware image: "vrd.hex" beside vrd, one region of program memory.
#pragma once

#include "tasks/firmware_loader.h"

#include <cstdint>

class CVRDFirmwareLoader : public CFirmwareLoader
{
public:
  static constexpr uint32_t kRegionFirst = 0xD000;
  static constexpr uint32_t kRegionLast = 0xFDFF;
  static constexpr uint32_t kRegionBytes = kRegionLast - kRegionFirst + 1;

  CVRDFirmwareLoader();
  ~CVRDFirmwareLoader() override;

  const char *GetFileName() override;
  void AddRegions(CMemoryRegion **regions, int *count) override;
};
