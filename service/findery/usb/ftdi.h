// Access to the Hesk USB-to-CAN adapters through the FTDI D2XX library, bound at run time:
// the list of attached adapters, opening one by its USB location, and raw byte transfers.
#pragma once

#include <cstdint>
#include <string>

namespace USB {

// An open adapter. Destroyed only through Release, after Close.
class IHandle
{
public:
  // Moves exactly length bytes, or fails with -1.
  virtual int Read(uint8_t *buffer, uint32_t length) = 0;
  virtual int Write(const uint8_t *buffer, uint32_t length) = 0;
  // Ends a transfer in progress (it fails with -1) and closes the device; safe from any thread.
  virtual void Close() = 0;
  virtual void Release() = 0;

protected:
  ~IHandle() = default;
};

namespace FTDI {

constexpr uint32_t kHeskDeviceId = 0x0403DCD8;

struct DeviceInfo
{
  bool opened = false;
  uint32_t locationId = 0;
  uint32_t deviceId = 0;
  std::string description;
};

// Binds "ftd2xx.dll" (libftd2xx.so) and all twelve of its functions; true when bound now or
// before. Nothing else here works unbound.
bool Load();
void Unload();
bool IsLoaded();
// 0, or the negated driver status of the failing call. Called from one thread only.
int RefreshDeviceList();
unsigned GetDeviceCount();
// 0 and a copy of record index; -6 when index is not below the count.
int GetDeviceInfo(unsigned index, DeviceInfo &info);
// A new handle, or null.
IHandle *OpenByLocation(uint32_t locationId);

} // namespace FTDI
} // namespace USB
