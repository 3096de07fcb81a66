// The VRD's firmware image: "vrd.hex" beside vrd, one region of program memory.
#pragma once

#include "tasks/firmware_loader.h"

class CVRDFirmwareLoader : public CFirmwareLoader
{
public:
  CVRDFirmwareLoader();
  ~CVRDFirmwareLoader() override;

  const char *GetFileName() override;
  void AddRegions(CMemoryRegion **regions, int *count) override;
};
