/*
 * Records which observers want which event bits from which subject, and passes events on to them.
 * Notify calls an observer at once or, when bit 0 of the events is set, merges them into a pending
 * entry and posts this notifier to CNotifierWin. DeliverPending later empties that queue. The
 * subscriptions, the queue and the enabled flag share one lock, which Notify keeps while it calls
 * observers and DeliverPending does not.
 */
#include "framework/notifier.h"

#include "framework/app_context.h"
#include "framework/critical_section_lock.h"
#include "framework/notifier_win.h"
#include "framework/track_notifiers.h"

#include <vector>

namespace {

// Written at start-up only.
uint32_t g_defaultMode = 1;

} // namespace

void SetDefaultNotifyMode(uint32_t mode)
{
  // Zero is refused because a subscription with mode 0 looks up this default; the default must
  // itself be a real mode.
  if (mode != 0)
    g_defaultMode = mode;
}

uint32_t GetDefaultNotifyMode()
{
  return g_defaultMode;
}

INotifier *CNotifier::Create()
{
  return new CNotifier;
}

void CNotifier::Destroy(INotifier *notifier)
{
  if (notifier)
    notifier->DeleteThis();
}

CNotifier::CNotifier()
{
  InitializeCriticalSection(&m_lock);
}

CNotifier::~CNotifier()
{
  aur::notifier::UntrackNotifier(this);
  m_pending.clear();
  m_subscriptions.clear();
  DeleteCriticalSection(&m_lock);
}

void CNotifier::DeleteThis()
{
  // A delivery message still on its way then finds nothing.
  if (CNotifierWin *window = CNotifierWin::InstanceIfCreated())
    window->ForgetNotifier(this);
  delete this;
}

// The caller holds m_lock, and the pointer is good only until that subscription is erased. Using
// find instead of [] keeps a failed lookup from adding an empty subject.
Subscription *CNotifier::FindLocked(IObserver *observer, ISubject *subject)
{
  auto bySubject = m_subscriptions.find(subject);
  if (bySubject == m_subscriptions.end())
    return nullptr;
  auto byObserver = bySubject->second.find(observer);
  return byObserver == bySubject->second.end() ? nullptr : byObserver->second.get();
}

// Only mode 2 ties delivery to the subscription's thread. With a default of 2, a mode 0
// subscription made on thread 5 is refused on thread 7, with a warning box; with a default of 1 it
// is delivered.
bool CNotifier::CanDeliver(uint8_t mode, DWORD threadId)
{
  const uint32_t effective = mode ? mode : GetDefaultNotifyMode();
  if (effective != 2 || GetCurrentThreadId() == threadId)
    return true;
  MessageBoxW(GetAppContext()->GetMainWindow(), L"Internal Warning - Notification delivery blocked.",
              L"Program Warning", MB_ICONEXCLAMATION | MB_OK);
  return false;
}

void CNotifier::Subscribe(IObserver *observer, ISubject *subject, uint32_t mode, uint32_t mask)
{
  CCriticalSectionLock lock(m_lock);
  auto &observers = m_subscriptions[subject];
  auto found = observers.find(observer);
  if (found == observers.end()) {
    auto subscription = std::make_unique<Subscription>();
    subscription->observer = observer;
    subscription->mask = mask;
    subscription->mode = static_cast<uint8_t>(mode);
    subscription->threadId = subscription->mode == 3 ? 0 : GetCurrentThreadId();
    observers.emplace(observer, std::move(subscription));
    aur::notifier::TrackNotifier(this);
    return;
  }
  // Subscribing again only widens the mask: 2 and then 4 gives 6. The first call's mode and thread
  // stay, and a mode 2 subscription cannot be widened from another thread.
  Subscription &existing = *found->second;
  if (CanDeliver(existing.mode, existing.threadId))
    existing.mask |= mask;
}

void CNotifier::Unsubscribe(IObserver *observer, ISubject *subject, uint32_t mask)
{
  CCriticalSectionLock lock(m_lock);
  Subscription *subscription = FindLocked(observer, subject);
  if (!subscription)
    return;
  // A mask of 0, or one equal to the whole mask, ends the subscription; another only clears its
  // bits. From 6, removing 2 leaves 4, and removing 6 goes on to the erase below.
  if (mask != 0 && mask != subscription->mask) {
    subscription->mask &= ~mask;
    return;
  }
  // Queued entries hold the observer's pointer, so they go as well; a later DeliverPending would
  // otherwise still call it.
  std::erase_if(m_pending, [&](const auto &entry) { return entry.first.observer == observer; });
  auto &observers = m_subscriptions[subject];
  observers.erase(observer);
  if (observers.empty())
    m_subscriptions.erase(subject);
}

bool CNotifier::IsSubscribed(IObserver *observer, ISubject *subject, uint32_t mask)
{
  CCriticalSectionLock lock(m_lock);
  Subscription *subscription = FindLocked(observer, subject);
  // Mask 0 asks whether there is a subscription at all; otherwise one shared bit is enough. A
  // suspended subscription counts too.
  return subscription && (mask == 0 || (subscription->mask & mask) != 0);
}

void CNotifier::Resume(IObserver *observer, ISubject *subject)
{
  CCriticalSectionLock lock(m_lock);
  if (Subscription *subscription = FindLocked(observer, subject))
    subscription->active = true;
}

// Keeps the mask, mode and thread for Resume. Events that Notify meets meanwhile are skipped, not
// saved up.
void CNotifier::Suspend(IObserver *observer, ISubject *subject)
{
  CCriticalSectionLock lock(m_lock);
  if (Subscription *subscription = FindLocked(observer, subject))
    subscription->active = false;
}

bool CNotifier::IsEnabled()
{
  CCriticalSectionLock lock(m_lock);
  return m_enabled;
}

void CNotifier::SetEnabled(bool enabled)
{
  CCriticalSectionLock lock(m_lock);
  m_enabled = enabled;
}

void CNotifier::SetThread(IObserver *observer, ISubject *subject, DWORD threadId)
{
  CCriticalSectionLock lock(m_lock);
  Subscription *subscription = FindLocked(observer, subject);
  if (!subscription)
    return;
  subscription->threadId = threadId;
  aur::notifier::TrackNotifier(this);
}

void CNotifier::ReplaceThread(DWORD oldThreadId, DWORD newThreadId)
{
  CCriticalSectionLock lock(m_lock);
  bool changed = false;
  for (auto &[subject, observers] : m_subscriptions) {
    for (auto &[observer, subscription] : observers) {
      if (subscription->threadId == oldThreadId) {
        subscription->threadId = newThreadId;
        changed = true;
      }
    }
  }
  // Pending entries carry their own copy of the thread id, so they must change along with the
  // subscriptions, or CanDeliver would test them against the old thread.
  for (auto &[key, pending] : m_pending) {
    if (pending->threadId == oldThreadId) {
      pending->threadId = newThreadId;
      changed = true;
    }
  }
  if (changed)
    aur::notifier::TrackNotifier(this);
}

void CNotifier::Notify(ISubject *subject, uint32_t events)
{
  CCriticalSectionLock lock(m_lock);
  if (!m_enabled)
    return;
  auto bySubject = m_subscriptions.find(subject);
  if (bySubject == m_subscriptions.end())
    return;
  // The subscriptions are looked up again for each observer, so that one an observer removes
  // meanwhile is skipped rather than used after it has gone.
  std::vector<IObserver *> observers;
  for (const auto &[observer, subscription] : bySubject->second)
    observers.push_back(observer);
  for (IObserver *observer : observers) {
    Subscription *subscription = FindLocked(observer, subject);
    // One shared bit is enough, and the observer then gets all the events: mask 4 with events 6
    // results in a call with 6.
    if (!subscription || !subscription->active || !(subscription->mask & events))
      continue;
    if (!(events & 1)) {
      if (CanDeliver(subscription->mode, subscription->threadId))
        observer->OnNotify(subject, events);
      continue;
    }
    // Read before the insertion below, so that only the step from empty to filled posts a message.
    // Three observers queued by one Notify need one post.
    const bool wasEmpty = m_pending.empty();
    const NotifyKey key{observer, subject};
    auto found = m_pending.find(key);
    if (found != m_pending.end()) {
      // Events for the same observer and subject merge into one call: 3 and then 5 arrive as 7.
      found->second->events |= events;
    } else {
      auto pending = std::make_unique<PendingNotification>();
      pending->observer = subscription->observer;
      pending->mask = subscription->mask;
      pending->active = subscription->active;
      pending->mode = subscription->mode;
      pending->threadId = subscription->threadId;
      pending->subject = subject;
      pending->events = events;
      m_pending.emplace(key, std::move(pending));
    }
    if (wasEmpty)
      CNotifierWin::Instance().PostNotifier(this);
  }
}

void CNotifier::DeliverPending()
{
  std::map<NotifyKey, std::unique_ptr<PendingNotification>> due;
  {
    CCriticalSectionLock lock(m_lock);
    // Taking the whole queue leaves m_pending empty, so an event queued from here on posts a new
    // message. The calls below run without the lock; an entry that CanDeliver refuses is dropped
    // with the local map.
    due.swap(m_pending);
  }
  for (auto &[key, pending] : due)
    if (CanDeliver(pending->mode, pending->threadId))
      pending->observer->OnNotify(pending->subject, pending->events);
}
