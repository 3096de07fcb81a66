// The notifier of a subject: its subscriptions, and the queued notifications waiting for the
// notifier window (notifier_win.h). Delivery modes of a subscription:
//   0  the thread that subscribed is recorded; delivery as the process-wide default mode says
//   1  the thread is recorded; delivery on whatever thread delivers
//   2  the thread is recorded; delivery only there, refused with a warning box elsewhere
//   3  no thread; delivery on whatever thread delivers
// The default mode starts as 1. A notifier's lock may be held while the notifier window's lock
// is taken, never the reverse.
#pragma once

#include "framework/subject.h"

#include <map>
#include <memory>

class INotifier
{
public:
  // Leaves the notifier window's queue, then deletes the notifier.
  virtual void DeleteThis() = 0;
  virtual void Subscribe(IObserver *observer, ISubject *subject, uint32_t mode, uint32_t mask) = 0;
  virtual void Unsubscribe(IObserver *observer, ISubject *subject, uint32_t mask) = 0;
  virtual bool IsSubscribed(IObserver *observer, ISubject *subject, uint32_t mask) = 0;
  virtual void Resume(IObserver *observer, ISubject *subject) = 0;
  // A suspended subscription gets nothing new; what it has queued already is still delivered.
  virtual void Suspend(IObserver *observer, ISubject *subject) = 0;
  virtual bool IsEnabled() = 0;
  // While disabled, notifications are dropped; enabling again replays nothing.
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetThread(IObserver *observer, ISubject *subject, DWORD threadId) = 0;
  virtual void ReplaceThread(DWORD oldThreadId, DWORD newThreadId) = 0;
  virtual void Notify(ISubject *subject, uint32_t events) = 0;

protected:
  ~INotifier() = default;
};

struct Subscription
{
  IObserver *observer{nullptr};
  uint32_t mask{0};
  bool active{true};
  uint8_t mode{0};
  DWORD threadId{0};
};

struct PendingNotification
{
  // The subscription as it was when the notification was queued.
  IObserver *observer{nullptr};
  uint32_t mask{0};
  bool active{true};
  uint8_t mode{0};
  DWORD threadId{0};
  ISubject *subject{nullptr};
  uint32_t events{0};
};

struct NotifyKey
{
  IObserver *observer{nullptr};
  ISubject *subject{nullptr};

  bool operator<(const NotifyKey &other) const
  {
    return observer != other.observer ? observer < other.observer : subject < other.subject;
  }
  bool operator==(const NotifyKey &other) const = default;
};

class CNotifier : public INotifier
{
public:
  static INotifier *Create();
  // Null is ignored.
  static void Destroy(INotifier *notifier);

  void DeleteThis() override;
  void Subscribe(IObserver *observer, ISubject *subject, uint32_t mode, uint32_t mask) override;
  void Unsubscribe(IObserver *observer, ISubject *subject, uint32_t mask) override;
  bool IsSubscribed(IObserver *observer, ISubject *subject, uint32_t mask) override;
  void Resume(IObserver *observer, ISubject *subject) override;
  void Suspend(IObserver *observer, ISubject *subject) override;
  bool IsEnabled() override;
  void SetEnabled(bool enabled) override;
  void SetThread(IObserver *observer, ISubject *subject, DWORD threadId) override;
  void ReplaceThread(DWORD oldThreadId, DWORD newThreadId) override;
  void Notify(ISubject *subject, uint32_t events) override;
  virtual ~CNotifier();

  // Run by the notifier window on its thread: delivers what is queued, without the lock.
  void DeliverPending();

private:
  CNotifier();
  CNotifier(const CNotifier &) = delete;
  CNotifier &operator=(const CNotifier &) = delete;

  // The delivery guard: mode 2 passes only on the recorded thread, and anywhere else shows
  // the warning box and refuses.
  static bool CanDeliver(uint8_t mode, DWORD threadId);
  Subscription *FindLocked(IObserver *observer, ISubject *subject);

  CRITICAL_SECTION m_lock{};
  bool m_enabled{true};
  std::map<ISubject *, std::map<IObserver *, std::unique_ptr<Subscription>>> m_subscriptions;
  std::map<NotifyKey, std::unique_ptr<PendingNotification>> m_pending;
};

// The process-wide default delivery mode; 0 leaves it unchanged.
void SetDefaultNotifyMode(uint32_t mode);
uint32_t GetDefaultNotifyMode();
