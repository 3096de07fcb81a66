/*
 * Keeps one tracker per thread in a thread-local slot and records there the notifiers that the
 * thread adds or removes. InitTracking must have obtained a slot first; until then the tracking
 * calls do nothing. ReplaceThread walks the tracker's set and has each notifier move from the old
 * thread to the new one.
 */
#include "framework/track_notifiers.h"

#include "framework/notifier.h"

#include <vector>

namespace aur::notifier {

namespace {

// Written at start-up only.
bool g_tracking = false;
DWORD g_slot = TLS_OUT_OF_INDEXES;

CTrackNotifiers *CurrentTracker()
{
  if (!g_tracking)
    return nullptr;
  return static_cast<CTrackNotifiers *>(TlsGetValue(g_slot));
}

} // namespace

void InitTracking()
{
  if (g_tracking)
    return;
  g_slot = TlsAlloc();
  // When no slot is left, tracking stays off and a later call tries again.
  g_tracking = g_slot != TLS_OUT_OF_INDEXES;
}

void TermTracking()
{
  if (g_slot != TLS_OUT_OF_INDEXES)
    TlsFree(g_slot);
  g_slot = TLS_OUT_OF_INDEXES;
  g_tracking = false;
}

ITrackNotifiers *CreateTrackNotifiers()
{
  return new CTrackNotifiers;
}

void TrackNotifier(CNotifier *notifier)
{
  if (CTrackNotifiers *tracker = CurrentTracker())
    tracker->Notifiers().insert(notifier);
}

void UntrackNotifier(CNotifier *notifier)
{
  if (CTrackNotifiers *tracker = CurrentTracker())
    tracker->Notifiers().erase(notifier);
}

void CTrackNotifiers::Destroy()
{
  // The object must come from new, as CreateTrackNotifiers makes it, and must not be touched after
  // this call.
  delete this;
}

void CTrackNotifiers::Attach()
{
  // A tracker already attached to the thread stays in place.
  if (g_tracking && !TlsGetValue(g_slot))
    TlsSetValue(g_slot, this);
}

void CTrackNotifiers::Detach()
{
  if (g_tracking)
    TlsSetValue(g_slot, nullptr);
}

void CTrackNotifiers::ReplaceThread(DWORD oldThreadId, DWORD newThreadId)
{
  // Replacing tracks the notifier again, into this very set.
  const std::vector<CNotifier *> notifiers(m_notifiers.begin(), m_notifiers.end());
  for (CNotifier *notifier : notifiers)
    notifier->ReplaceThread(oldThreadId, newThreadId);
}

CTrackNotifiers::~CTrackNotifiers()
{
  // A thread must not keep a tracker that is gone.
  if (CurrentTracker() == this)
    TlsSetValue(g_slot, nullptr);
}

} // namespace aur::notifier
