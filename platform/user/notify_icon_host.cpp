/*
 * Keeps the host for notification-area icons in one slot for the whole program, made on first use
 * and never destroyed, so it can still be used during shutdown.
 */
#include "notify_icon_host.h"

#include "shared_slot.h"

namespace aur::platform::user {

namespace {

CSharedSlot<INotifyIconHost> &Slot()
{
  static auto *slot = new CSharedSlot<INotifyIconHost>;
  return *slot;
}

} // namespace

std::shared_ptr<INotifyIconHost> SetNotifyIconHost(std::shared_ptr<INotifyIconHost> host)
{
  return Slot().Set(std::move(host));
}

std::shared_ptr<INotifyIconHost> GetNotifyIconHost()
{
  return Slot().Get();
}

} // namespace aur::platform::user
