// Tracking, per thread, the notifiers that thread subscribed to, so that a thread can hand all
// of its subscriptions over to another thread at once. Off until InitTracking.
#pragma once

#include <set>
#include <windows.h>

class CNotifier;

namespace aur::notifier {

class ITrackNotifiers
{
public:
  virtual void Destroy() = 0;
  // Becomes the calling thread's tracker unless the thread has one.
  virtual void Attach() = 0;
  // Clears the calling thread's tracker.
  virtual void Detach() = 0;
  // Gives every subscription and queued notification of the old thread to the new one.
  virtual void ReplaceThread(DWORD oldThreadId, DWORD newThreadId) = 0;

protected:
  ~ITrackNotifiers() = default;
};

class CTrackNotifiers : public ITrackNotifiers
{
public:
  void Destroy() override;
  void Attach() override;
  void Detach() override;
  void ReplaceThread(DWORD oldThreadId, DWORD newThreadId) override;
  virtual ~CTrackNotifiers();

  std::set<CNotifier *> &Notifiers() { return m_notifiers; }

private:
  std::set<CNotifier *> m_notifiers;
};

// Allocates the thread-local slot and switches tracking on (it stays off when no slot is left).
void InitTracking();
// Frees the slot and switches tracking off.
void TermTracking();
ITrackNotifiers *CreateTrackNotifiers();

// The notifier's side: add it to, or remove it from, the calling thread's tracker.
void TrackNotifier(CNotifier *notifier);
void UntrackNotifier(CNotifier *notifier);

} // namespace aur::notifier
