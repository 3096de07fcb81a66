// The DNS-SD client: browses service types and resolves named services on request, with the
// engine running on a worker thread of its own. It publishes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace aur::discovery {

// Called on the client's worker with no lock of the client held; must not call Resolve.
class IEventHandler
{
public:
  virtual void AllForNow(const std::string &serviceType) = 0;
  virtual void OnAdd(const std::string &serviceType, const std::string &name, int32_t interfaceIndex) = 0;
  virtual void OnRemove(const std::string &serviceType, const std::string &name, int32_t interfaceIndex) = 0;

protected:
  ~IEventHandler() = default;
};

class IDetails
{
public:
  virtual void Release() = 0;
  // 23 (IPv6) or 2 (IPv4).
  virtual uint16_t GetFamily() const = 0;
  // 16 bytes; an IPv4 address is in the first four.
  virtual const uint8_t *GetAddress() const = 0;
  // Host byte order.
  virtual uint16_t GetPort() const = 0;
  // The engine's rendering for people: every item in double quotes, one space between items,
  // bytes outside printable ASCII escaped; empty without items.
  virtual std::string GetTxt() const = 0;
  virtual std::string GetHostName() const = 0;
  // The TXT items as they came off the wire, in their order.
  virtual std::vector<std::string> GetTxtItems() const = 0;

protected:
  ~IDetails() = default;
};

struct DetailsRelease
{
  void operator()(IDetails *details) const
  {
    if (details)
      details->Release();
  }
};
using DetailsPtr = std::unique_ptr<IDetails, DetailsRelease>;

class IDiscovery
{
public:
  virtual void Release() = 0;
  // Blocks until the engine has answered or 10 seconds have passed; none when not found. Not
  // to be called from an event of the same client.
  virtual IDetails *Resolve(const std::string &serviceType, const std::string &name,
                            int32_t interfaceIndex) = 0;

protected:
  ~IDiscovery() = default;
};

class CDiscovery : public IDiscovery
{
public:
  // Starts browsing at once: events may arrive before the constructor returns.
  CDiscovery(IEventHandler *handler, const std::vector<std::string> &serviceTypes, bool useIPv6);
  CDiscovery(const CDiscovery &) = delete;
  CDiscovery &operator=(const CDiscovery &) = delete;
  // No event arrives after it has returned. Not while another thread is inside Resolve.
  virtual ~CDiscovery();

  void Release() override;
  IDetails *Resolve(const std::string &serviceType, const std::string &name, int32_t interfaceIndex) override;

  class impl;

private:
  std::unique_ptr<impl> m_impl;
};

} // namespace aur::discovery
