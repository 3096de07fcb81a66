// Where the discovery engine and the USB adapter bridge meet: the engine holds the adapter
// manager through USB::IManager, and the manager, each adapter's discovery and the firmware
// check report back through the sink Hesk::Manager::IDiscovery, which the engine implements.
#pragma once

#include <cstdint>

namespace USB {

class IManager
{
public:
  // Stops the manager thread, ends every served adapter and deletes the manager.
  virtual void Destroy() = 0;
  virtual ~IManager() = default;
};

class IDiscovery
{
public:
  // A line for the discovery log (UTF-8).
  virtual void Log(const char *text) = 0;
  virtual ~IDiscovery() = default;
};

} // namespace USB

namespace Hesk::Manager {

// Called from the manager thread, from every adapter's discovery thread at once and, while the
// manager is being destroyed, from the destroying thread: implementations guard themselves.
// Bit-rate codes: 0 = 1000, 1 = 500, 2 = 250, 3 = 125, 4 = 66, 5 = 33 kbit/s.
class IDiscovery : public USB::IDiscovery
{
public:
  // Announces an adapter as a CAN gateway on the local UDP port; gatewayVersion is the gateway
  // protocol version learnt from the adapter. Returns a handle for Remove.
  virtual uint32_t AddGateway(uint8_t bitRate, uint16_t port, uint32_t adapterNumber, uint8_t gatewayVersion,
                              const char *description) = 0;
  // A device (type 0: another host) heard on the bus of adapter adapterNumber.
  virtual uint32_t AddDevice(uint8_t bitRate, uint16_t port, uint8_t deviceType, uint16_t serial,
                             uint8_t commsVersion, uint16_t requestBase, uint16_t responseBase,
                             uint32_t adapterNumber) = 0;
  virtual void UpdateDevice(uint32_t handle, uint8_t commsVersion, uint16_t requestBase,
                            uint16_t responseBase) = 0;
  // Withdraws a gateway or device announcement.
  virtual void Remove(uint32_t handle) = 0;
};

// Null when the FTDI library cannot be loaded: the engine then has no adapters. Defined in
// service/findery/usb (library aur_findery_usb).
USB::IManager *CreateManager(IDiscovery *sink, uint8_t bitRate);

} // namespace Hesk::Manager
