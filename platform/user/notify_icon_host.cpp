#include "notify_icon_host.h"

#include <mutex>

namespace aur::platform::user {

namespace {

struct HostSlot
{
  std::mutex lock;
  std::shared_ptr<INotifyIconHost> host;
};

HostSlot &Slot()
{
  static HostSlot *slot = new HostSlot;
  return *slot;
}

} // namespace

std::shared_ptr<INotifyIconHost> SetNotifyIconHost(std::shared_ptr<INotifyIconHost> host)
{
  HostSlot &slot = Slot();
  std::lock_guard<std::mutex> guard(slot.lock);
  std::swap(slot.host, host);
  return host;
}

std::shared_ptr<INotifyIconHost> GetNotifyIconHost()
{
  HostSlot &slot = Slot();
  std::lock_guard<std::mutex> guard(slot.lock);
  return slot.host;
}

} // namespace aur::platform::user
