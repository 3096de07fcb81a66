// The one gateway endpoint per adapter that all its parties share: it checks each request,
// forwards it unchanged over USB, matches each response to the request that caused it and
// hands it to the right party, and keeps one party's sessions from the others.
#pragma once

#include "usb/ftdi.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace USB::GW {

// A party that talks to the adapter: a UDP client or one of the service's own sessions.
class IConnection
{
public:
  // One or more complete packets. Runs with the endpoint's lock held: must not call back.
  virtual void Deliver(const uint8_t *data, uint32_t length) = 0;
  virtual bool IsSame(const IConnection &other) const = 0;
  // findery's own conversations with the adapter (discovery, firmware check), which the
  // endpoint never refuses on behalf of its network clients.
  virtual bool IsInProcess() const { return false; }
  virtual ~IConnection() = default;
};

// Something that lives as long as the endpoint (its UDP server, its discovery).
class IService
{
public:
  // Ends the service's threads; called by the endpoint before it closes the adapter.
  virtual void Stop() {}
  virtual ~IService() = default;
};

class IGateway
{
public:
  virtual void Release() = 0;
  virtual void Send(const std::shared_ptr<IConnection> &connection, const uint8_t *data, uint32_t length) = 0;
  virtual bool IsClosed() const = 0;
  virtual void AddService(std::shared_ptr<IService> service) = 0;

protected:
  virtual ~IGateway() = default;
};

// Error codes the endpoint answers with itself.
enum Error : uint8_t
{
  kErrorLength = 2,
  kErrorCrc = 3,
  kErrorSession = 4,
  kErrorBlockLength = 35,
  kErrorResponseBit = 38,
};

using LogFunction = std::function<void(const std::string &)>;

// Takes the handle (closed and released with the endpoint) and starts the reader thread. The
// log hears refused takeovers. The pointer's deleter calls Release.
std::shared_ptr<IGateway> CreateGateway(IHandle *handle, LogFunction log = {});

} // namespace USB::GW
