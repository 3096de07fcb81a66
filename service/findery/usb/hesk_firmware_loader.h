// The S-record reader of the Hesk adapter image: one region of program memory, version tag
// "Hesk V".
#pragma once

#include "tasks/firmware_loader.h"

class CHeskFirmwareLoader : public CFirmwareLoader
{
public:
  static constexpr uint32_t kProgramStart = 0x0C0000;
  static constexpr uint32_t kProgramEnd = 0x0FBFFF;

  CHeskFirmwareLoader();
  ~CHeskFirmwareLoader() override;
  const char *GetFileName() override;
  void AddRegions(CMemoryRegion **regions, int *count) override;
};
