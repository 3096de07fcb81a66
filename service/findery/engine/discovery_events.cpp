/*
 * Passes each event on to the subscribers through Raise, which calls them one after another on the
 * raising thread, under the lock of that list. The lambdas capture the texts by reference and
 * nothing is copied, which holds because Raise has made its last call before it returns.
 */
#include "discovery_events.h"

void CDiscoveryEvents::OnDiscoveryClosing()
{
  Raise([](IDiscoveryEvents *s) { s->OnDiscoveryClosing(); });
}

void CDiscoveryEvents::OnDeviceAdded(const char *serviceType, const char *name)
{
  Raise([&](IDiscoveryEvents *s) { s->OnDeviceAdded(serviceType, name); });
}

void CDiscoveryEvents::OnDeviceRemoved(const char *serviceType, const char *name)
{
  Raise([&](IDiscoveryEvents *s) { s->OnDeviceRemoved(serviceType, name); });
}

void CDiscoveryEvents::OnDeviceLocationAdded(const char *serviceType, const char *name, const char *location)
{
  Raise([&](IDiscoveryEvents *s) { s->OnDeviceLocationAdded(serviceType, name, location); });
}

void CDiscoveryEvents::OnDeviceLocationResolved(const char *serviceType, const char *name,
                                                const char *location)
{
  Raise([&](IDiscoveryEvents *s) { s->OnDeviceLocationResolved(serviceType, name, location); });
}

void CDiscoveryEvents::OnDeviceLocationRemoved(const char *serviceType, const char *name,
                                               const char *location)
{
  Raise([&](IDiscoveryEvents *s) { s->OnDeviceLocationRemoved(serviceType, name, location); });
}

// Log lines have a list and lock of their own, so logging from inside a device event leaves the
// device subscribers' list alone.
void CDiscoveryLogEvents::OnLogLine(int32_t kind, const char *line)
{
  Raise([&](IDiscoveryLogEvent *s) { s->OnLogLine(kind, line); });
}
