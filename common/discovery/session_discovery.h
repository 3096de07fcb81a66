// The process-wide discovery adapter of the device sessions: remembers on which interfaces
// each announced instance was seen and resolves a gateway's location on request, turning to
// the next interface after a location was handed back as unusable.
#pragma once

#include "discovery/discovery.h"
#include "discovery/location.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace aur::cdf {

class CDiscovery
{
public:
  // Each runs on the discovery worker without a lock held; none may call GetLocation there.
  std::function<void(const std::string &serviceType)> m_allForNow;
  std::function<void(const std::string &serviceType, const std::string &name)> m_added;
  std::function<void(const std::string &serviceType, const std::string &name)> m_removed;

  // Made by the first call, which must come before any other thread uses it.
  static CDiscovery &Instance();

  // What Start makes to browse with: the engine's client, unless another is given.
  using ClientFactory = std::function<discovery::IDiscovery *(
      discovery::IEventHandler *handler, const std::vector<std::string> &serviceTypes, bool useIPv6)>;

  CDiscovery();
  explicit CDiscovery(ClientFactory factory);
  CDiscovery(const CDiscovery &) = delete;
  CDiscovery &operator=(const CDiscovery &) = delete;
  ~CDiscovery();

  void Start(const std::vector<std::string> &serviceTypes, bool useIPv6, bool interfaceOneOnly);
  void Stop();
  // Freshly resolved; not valid while the instance is unknown or does not answer (up to 10 s).
  discovery::comms::CLocation GetLocation(const std::string &serviceType, const std::string &name);
  // The location could not be used: the next GetLocation tries the next interface.
  void DiscardLocation(const discovery::comms::CLocation &location);
  void EnumerateServices(const std::function<void(const std::string &, const std::string &)> &callback);
  void EnumerateLocations(const std::string &serviceType, const std::string &name,
                          const std::function<void(const discovery::comms::CLocation &)> &callback);

  class impl;

private:
  std::unique_ptr<impl> m_impl;
};

} // namespace aur::cdf
