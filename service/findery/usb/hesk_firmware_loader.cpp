/*
 * Fills in what CFirmwareLoader leaves to its subclass: the file name and one program region,
 * added only while the table has room.
 */
#include "usb/hesk_firmware_loader.h"

CHeskFirmwareLoader::CHeskFirmwareLoader() : CFirmwareLoader("4865736B2056", "Hesk V") {}

CHeskFirmwareLoader::~CHeskFirmwareLoader() = default;

const char *CHeskFirmwareLoader::GetFileName()
{
  return "hesk.mot";
}

void CHeskFirmwareLoader::AddRegions(CMemoryRegion **regions, int *count)
{
  if (*count >= kMaxRegions)
    return;
  regions[(*count)++] = new CMemoryRegion(kProgramStart, kProgramEnd, 0, 0, 0, 0);
}
