// What the discovery core tells the rest of findery: device and location events, and the lines
// of the discovery log, each fanned out to any number of subscribers. Texts are narrow UTF-8,
// valid only during the call.
#pragma once

#include <atlbase.h>
#include <cstdint>
#include <vector>

class IDiscoveryEvents
{
public:
  // The core is shutting down: a subscriber drops every pointer it holds to it.
  virtual void OnDiscoveryClosing() = 0;
  virtual void OnDeviceAdded(const char *serviceType, const char *name) = 0;
  virtual void OnDeviceRemoved(const char *serviceType, const char *name) = 0;
  // location is the key text "<interface index>:<protocol>".
  virtual void OnDeviceLocationAdded(const char *serviceType, const char *name, const char *location) = 0;
  // A resolve of the location finished, with or without an address.
  virtual void OnDeviceLocationResolved(const char *serviceType, const char *name, const char *location) = 0;
  virtual void OnDeviceLocationRemoved(const char *serviceType, const char *name, const char *location) = 0;

protected:
  ~IDiscoveryEvents() = default;
};

class IDiscoveryLogEvent
{
public:
  // kind: the engine's level (0 error, 1 warning, 2 notice, 3 information, 4 debug); line: the
  // line as the log file has it, without its line feed.
  virtual void OnLogLine(int32_t kind, const char *line) = 0;

protected:
  ~IDiscoveryLogEvent() = default;
};

// The subscribers are borrowed, in order of addition, one added twice told twice. Events are
// delivered synchronously under the list's lock (re-entrant for its own thread): a subscriber
// must not add or remove subscribers of the same list from inside an event.
template <class TSink> class CDiscoveryMulticaster
{
public:
  void Add(TSink *sink)
  {
    if (sink == nullptr)
      return;
    ATL::CComCritSecLock<ATL::CComAutoCriticalSection> hold(m_lock);
    m_sinks.push_back(sink);
  }
  void Remove(TSink *sink)
  {
    if (sink == nullptr)
      return;
    ATL::CComCritSecLock<ATL::CComAutoCriticalSection> hold(m_lock);
    std::erase(m_sinks, sink);
  }

protected:
  template <class F> void Raise(F &&call)
  {
    ATL::CComCritSecLock<ATL::CComAutoCriticalSection> hold(m_lock);
    for (TSink *sink : m_sinks)
      call(sink);
  }

private:
  ATL::CComAutoCriticalSection m_lock;
  std::vector<TSink *> m_sinks;
};

class CDiscoveryEvents final : public IDiscoveryEvents, public CDiscoveryMulticaster<IDiscoveryEvents>
{
public:
  void OnDiscoveryClosing() override;
  void OnDeviceAdded(const char *serviceType, const char *name) override;
  void OnDeviceRemoved(const char *serviceType, const char *name) override;
  void OnDeviceLocationAdded(const char *serviceType, const char *name, const char *location) override;
  void OnDeviceLocationResolved(const char *serviceType, const char *name, const char *location) override;
  void OnDeviceLocationRemoved(const char *serviceType, const char *name, const char *location) override;
};

class CDiscoveryLogEvents final : public IDiscoveryLogEvent, public CDiscoveryMulticaster<IDiscoveryLogEvent>
{
public:
  void OnLogLine(int32_t kind, const char *line) override;
};
