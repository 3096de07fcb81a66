/*
 * Keeps watches and timeouts in two linked lists and serves them in passes of prepare, run and
 * dispatch, in that order. Prepare removes freed entries, rebuilds the handle array when watches
 * changed and works out the wait; run waits and turns a signalled event into pending bits;
 * dispatch calls the callbacks. The functions in the AvahiPoll table change the lists and signal
 * the wake-up event, so that the next wait ends and prepare sees the change. Freeing through the
 * table just marks an entry, which lets callbacks free entries while a list is being walked.
 */
#include "discovery/win32_poll.h"

#include <avahi-common/malloc.h>
#include <avahi-core/log.h>
#include <sys/time.h>

// Captured before the Winsock header renames timeval to Windows' layout.
typedef struct timeval NativeTimeval;

#include "winsock2.h"

#include <cstdint>

struct AvahiWatch
{
  AvahiWin32Poll *owner;
  int dead;
  // Place of the event in the poll's handles, from 1 up as 0 is the wake-up event; -1 until a
  // rebuild has listed it.
  int index;
  SOCKET socket;
  WSAEVENT event;
  AvahiWatchEvent pending;
  AvahiWatchCallback callback;
  void *userdata;
  AvahiWatch *next;
  AvahiWatch *prev;
};

struct AvahiTimeout
{
  AvahiWin32Poll *owner;
  int dead;
  int enabled;
  NativeTimeval expiry;
  AvahiTimeoutCallback callback;
  void *userdata;
  AvahiTimeout *next;
  AvahiTimeout *prev;
};

struct AvahiWin32Poll
{
  AvahiPoll api;
  AvahiWatchCallback ifaceCallback;
  AvahiWin32ChangeHook changeHook;
  HANDLE *handles;
  int handlesUsed;
  int handlesCapacity;
  int rebuild;
  int watchCleanup;
  int timeoutCleanup;
  int quit;
  // Zero after a rebuild until run has gathered events, so WatchGetEvents reports nothing in
  // between.
  int eventsValid;
  int liveWatches;
  AvahiWatch *watches;
  AvahiTimeout *timeouts;
  WSADATA wsaData;
  HANDLE wakeup;
  int waitTime;
  int state;
};

namespace {

enum State
{
  kInitial,
  kPreparing,
  kPrepared,
  kRunning,
  kRan,
  kDispatching,
  kDispatched,
  kQuit,
  kFailed
};

long NetworkEventsOf(AvahiWatchEvent events)
{
  long mask = 0;
  if (events & AVAHI_WATCH_IN)
    mask |= FD_READ;
  if (events & AVAHI_WATCH_OUT)
    mask |= FD_WRITE;
  return mask;
}

// WSAEventSelect also makes the socket non-blocking, so its owner must expect WSAEWOULDBLOCK. A
// watch without a socket is left to whoever signals its event.
void SelectEvents(AvahiWatch *w, AvahiWatchEvent events)
{
  const long mask = NetworkEventsOf(events);
  if (w->socket == INVALID_SOCKET || mask == 0)
    return;
  if (WSAEventSelect(w->socket, w->event, mask) == SOCKET_ERROR)
    avahi_log_warn("WSAEventSelect: failed\n");
}

AvahiWin32Poll *PollOf(const AvahiPoll *api)
{
  return static_cast<AvahiWin32Poll *>(api->userdata);
}

AvahiWatch *WatchNew(const AvahiPoll *api, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                     void *userdata)
{
  AvahiWin32Poll *p = PollOf(api);
  AvahiWatch *w = avahi_new(AvahiWatch, 1);
  SetEvent(p->wakeup);
  w->owner = p;
  w->dead = 0;
  w->socket = fd < 0 ? INVALID_SOCKET : static_cast<SOCKET>(fd);
  w->pending = static_cast<AvahiWatchEvent>(0);
  w->event = WSACreateEvent();
  SelectEvents(w, events);
  w->callback = callback;
  w->userdata = userdata;
  w->index = -1;
  p->rebuild = 1;
  w->prev = nullptr;
  // Put at the head, so a watch made by a callback during the watch walk lies behind it and waits
  // for a later pass.
  w->next = p->watches;
  if (p->watches)
    p->watches->prev = w;
  p->watches = w;
  ++p->liveWatches;
  return w;
}

void WatchUpdate(AvahiWatch *w, AvahiWatchEvent events)
{
  SetEvent(w->owner->wakeup);
  SelectEvents(w, events);
  if (w->index < 0)
    w->owner->rebuild = 1;
}

AvahiWatchEvent WatchGetEvents(AvahiWatch *w)
{
  if (w->index >= 0 && w->owner->eventsValid)
    return w->pending;
  return static_cast<AvahiWatchEvent>(0);
}

// Marks the watch and leaves its memory and event to the next prepare, since dispatch may be
// standing on this very entry. Call it once per watch: each call lowers liveWatches.
void WatchFree(AvahiWatch *w)
{
  AvahiWin32Poll *p = w->owner;
  SetEvent(p->wakeup);
  if (w->index >= 0)
    p->rebuild = 1;
  w->dead = 1;
  --p->liveWatches;
  p->watchCleanup = 1;
}

// Null disables the timeout and leaves the stored expiry as it was; otherwise the value is copied,
// so the caller's may go.
void CopyExpiry(AvahiTimeout *t, const NativeTimeval *tv)
{
  t->enabled = tv != nullptr;
  if (tv)
    t->expiry = *tv;
}

AvahiTimeout *TimeoutNew(const AvahiPoll *api, const NativeTimeval *tv, AvahiTimeoutCallback callback,
                         void *userdata)
{
  AvahiWin32Poll *p = PollOf(api);
  AvahiTimeout *t = avahi_new(AvahiTimeout, 1);
  SetEvent(p->wakeup);
  t->owner = p;
  t->dead = 0;
  t->expiry = NativeTimeval{};
  CopyExpiry(t, tv);
  t->callback = callback;
  t->userdata = userdata;
  t->prev = nullptr;
  t->next = p->timeouts;
  if (p->timeouts)
    p->timeouts->prev = t;
  p->timeouts = t;
  return t;
}

void TimeoutUpdate(AvahiTimeout *t, const NativeTimeval *tv)
{
  SetEvent(t->owner->wakeup);
  CopyExpiry(t, tv);
}

void TimeoutFree(AvahiTimeout *t)
{
  SetEvent(t->owner->wakeup);
  t->dead = 1;
  t->owner->timeoutCleanup = 1;
}

void DestroyWatches(AvahiWin32Poll *p, bool all)
{
  for (AvahiWatch *w = p->watches, *next; w; w = next) {
    next = w->next;
    if (!w->dead && !all)
      continue;
    if (w->index >= 0)
      p->rebuild = 1;
    if (w->prev)
      w->prev->next = w->next;
    else
      p->watches = w->next;
    if (w->next)
      w->next->prev = w->prev;
    if (!w->dead)
      --p->liveWatches;
    // The socket belongs to its owner: it is neither closed nor deselected here.
    WSACloseEvent(w->event);
    avahi_free(w);
  }
  p->watchCleanup = 0;
}

void DestroyTimeouts(AvahiWin32Poll *p, bool all)
{
  for (AvahiTimeout *t = p->timeouts, *next; t; t = next) {
    next = t->next;
    if (!t->dead && !all)
      continue;
    if (t->prev)
      t->prev->next = t->next;
    else
      p->timeouts = t->next;
    if (t->next)
      t->next->prev = t->prev;
    avahi_free(t);
  }
  p->timeoutCleanup = 0;
}

// On equal expiries the first met, the most recently created, wins.
AvahiTimeout *NextTimeout(AvahiWin32Poll *p)
{
  AvahiTimeout *best = nullptr;
  for (AvahiTimeout *t = p->timeouts; t; t = t->next) {
    if (t->dead || !t->enabled)
      continue;
    if (!best || t->expiry.tv_sec < best->expiry.tv_sec ||
        (t->expiry.tv_sec == best->expiry.tv_sec && t->expiry.tv_usec < best->expiry.tv_usec))
      best = t;
  }
  return best;
}

bool IsZero(const NativeTimeval &tv)
{
  return tv.tv_sec == 0 && tv.tv_usec == 0;
}

// Negative once the time has passed. At 10.900000 an expiry of 12.100000 gives 2 * 1000000 +
// (100000 - 900000) = 1200000. The seconds are widened first because 2148 s in microseconds no
// longer fit a signed 32-bit number.
int64_t MicrosecondsFromNow(const NativeTimeval &tv)
{
  NativeTimeval now{};
  ::gettimeofday(&now, nullptr);
  return (static_cast<int64_t>(tv.tv_sec) - now.tv_sec) * 1000000 +
         (static_cast<int64_t>(tv.tv_usec) - now.tv_usec);
}

} // namespace

extern "C" {

AvahiWin32Poll *avahi_win32_poll_new(void)
{
  AvahiWin32Poll *p = avahi_new0(AvahiWin32Poll, 1);
  if (WSAStartup(MAKEWORD(2, 2), &p->wsaData) != 0) {
    avahi_free(p);
    return nullptr;
  }
  p->api.userdata = p;
  p->api.watch_new = WatchNew;
  p->api.watch_update = WatchUpdate;
  p->api.watch_get_events = WatchGetEvents;
  p->api.watch_free = WatchFree;
  p->api.timeout_new = TimeoutNew;
  p->api.timeout_update = TimeoutUpdate;
  p->api.timeout_free = TimeoutFree;
  p->rebuild = 1;
  p->state = kInitial;
  // Auto-reset and initially unsignalled: a wait that takes it resets it, and several signals
  // before that wait count as one.
  p->wakeup = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (p->wakeup == nullptr) {
    WSACleanup();
    avahi_free(p);
    return nullptr;
  }
  return p;
}

// Frees live entries too, without calling back, so watch and timeout pointers are invalid
// afterwards. No other thread may still call wakeup or quit.
void avahi_win32_poll_free(AvahiWin32Poll *p)
{
  if (!p)
    return;
  DestroyTimeouts(p, true);
  DestroyWatches(p, true);
  avahi_free(p->handles);
  CloseHandle(p->wakeup);
  WSACleanup();
  avahi_free(p);
}

const AvahiPoll *avahi_win32_poll_get(AvahiWin32Poll *p)
{
  return &p->api;
}

int avahi_win32_poll_prepare(AvahiWin32Poll *p, int timeout)
{
  p->state = kPreparing;
  if (p->watchCleanup)
    DestroyWatches(p, false);
  if (p->timeoutCleanup)
    DestroyTimeouts(p, false);
  if (__atomic_load_n(&p->quit, __ATOMIC_ACQUIRE)) {
    p->state = kQuit;
    return 1;
  }
  if (p->rebuild) {
    // One slot more than the watches, for the wake-up event. Starting without an array, no watches
    // give 10 slots, which last up to nine watches; the tenth needs 11 and gets 20.
    if (p->liveWatches + 1 > p->handlesCapacity) {
      const int capacity = p->liveWatches + 10;
      HANDLE *grown = static_cast<HANDLE *>(avahi_realloc(p->handles, sizeof(HANDLE) * capacity));
      if (!grown) {
        p->state = kFailed;
        return -1;
      }
      p->handles = grown;
      p->handlesCapacity = capacity;
    }
    int index = 0;
    // The wait reports the lowest signalled index, so a wake-up is taken before the sockets'
    // events.
    p->handles[index] = p->wakeup;
    for (AvahiWatch *w = p->watches; w; w = w->next) {
      if (w->dead)
        continue;
      w->index = ++index;
      p->handles[index] = w->event;
    }
    p->handlesUsed = index + 1;
    p->eventsValid = 0;
    p->rebuild = 0;
  }
  int wait = timeout;
  if (AvahiTimeout *next = NextTimeout(p)) {
    if (IsZero(next->expiry)) {
      wait = 0;
    } else {
      const int64_t left = MicrosecondsFromNow(next->expiry);
      if (left <= 0) {
        wait = 0;
      } else {
        // Rounded up so that the wait does not end before the expiry: 400 microseconds give 1 ms,
        // where plain division would give 0 and a busy loop, and 1500 give 2 ms. A shorter timeout
        // from the caller still wins.
        const int64_t t = left / 1000 + 1;
        if (timeout < 0 || timeout > t)
          wait = static_cast<int>(t);
      }
    }
  }
  p->waitTime = wait;
  p->state = kPrepared;
  return 0;
}

int avahi_win32_poll_run(AvahiWin32Poll *p)
{
  p->state = kRunning;
  const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(p->handlesUsed), p->handles, FALSE,
                                              p->waitTime < 0 ? INFINITE : static_cast<DWORD>(p->waitTime));
  p->state = kRan;
  if (result == WAIT_TIMEOUT)
    return 0;
  if (result == WAIT_FAILED)
    return -1;
  const int index = static_cast<int>(result - WAIT_OBJECT_0);
  if (index <= 0 || index >= p->handlesUsed)
    return 0;
  bool matched = false;
  for (AvahiWatch *w = p->watches; w; w = w->next) {
    if (w->index != index)
      continue;
    matched = true;
    if (w->socket != INVALID_SOCKET) {
      WSANETWORKEVENTS events{};
      // Also resets the event and clears the recorded network events; without it the next wait
      // would return at once for the same event.
      if (WSAEnumNetworkEvents(w->socket, w->event, &events) == 0) {
        if (events.lNetworkEvents & FD_READ)
          w->pending = static_cast<AvahiWatchEvent>(w->pending | AVAHI_WATCH_IN);
        if (events.lNetworkEvents & FD_WRITE)
          w->pending = static_cast<AvahiWatchEvent>(w->pending | AVAHI_WATCH_OUT);
      }
    } else {
      // The event of a watch without a socket is not reset here; the code that signals it has to
      // do so.
      w->pending = static_cast<AvahiWatchEvent>(w->pending | AVAHI_WATCH_IN);
    }
  }
  p->eventsValid = 1;
  if (!matched)
    avahi_log_warn("avahi_win32_poll_run: invalid watch was signalled (index=%d)\n", index);
  return 0;
}

int avahi_win32_poll_dispatch(AvahiWin32Poll *p)
{
  p->state = kDispatching;
  if (AvahiTimeout *next = NextTimeout(p)) {
    if (IsZero(next->expiry) || MicrosecondsFromNow(next->expiry) <= 0) {
      // Disabled before the call, so the callback can re-arm through timeout_update; the other
      // order would undo that.
      next->enabled = 0;
      next->callback(next, next->userdata);
    }
  }
  for (AvahiWatch *w = p->watches; w; w = w->next) {
    if (w->dead || w->pending == 0)
      continue;
    w->callback(w, static_cast<int>(w->socket), w->pending, w->userdata);
    // Cleared after the call, so that watch_get_events still answers inside the callback. The
    // entry exists even if its callback freed it, as the memory goes in the next prepare.
    w->pending = static_cast<AvahiWatchEvent>(0);
  }
  p->state = kDispatched;
  return 0;
}

int avahi_win32_poll_iterate(AvahiWin32Poll *p, int timeout)
{
  if (const int r = avahi_win32_poll_prepare(p, timeout); r != 0)
    return r;
  if (avahi_win32_poll_run(p) < 0)
    return -1;
  avahi_win32_poll_dispatch(p);
  return 0;
}

int avahi_win32_poll_loop(AvahiWin32Poll *p)
{
  int r;
  while ((r = avahi_win32_poll_iterate(p, -1)) == 0) {
  }
  return r;
}

void avahi_win32_poll_quit(AvahiWin32Poll *p)
{
  // Stored before the signal, so the pass after the wake-up sees it. A quit that falls between
  // prepare and the wait is not lost: the event stays set and ends that wait.
  __atomic_store_n(&p->quit, 1, __ATOMIC_RELEASE);
  SetEvent(p->wakeup);
}

void avahi_win32_poll_wakeup(AvahiWin32Poll *p)
{
  SetEvent(p->wakeup);
}

void avahi_win32_poll_set_change_hook(AvahiWin32Poll *p, AvahiWin32ChangeHook hook)
{
  p->changeHook = hook;
  p->ifaceCallback = nullptr;
}

void avahi_win32_poll_set_iface_callback(AvahiWin32Poll *p, AvahiWatchCallback callback)
{
  p->ifaceCallback = callback;
  p->changeHook = nullptr;
}

// The watch keeps ownership: the event is closed when the watch is destroyed, so callers must not
// close it or use it longer.
void *avahi_win32_poll_watch_event(AvahiWatch *watch)
{
  return watch->event;
}

void avahi_win32_poll_iface_callback(AvahiWin32Poll *p, AvahiWatch *watch, int fd, AvahiWatchEvent event,
                                     void *userdata)
{
  // Either setter clears the other's field, so at most one is set; with neither, nothing happens.
  if (p->changeHook)
    p->changeHook();
  else if (p->ifaceCallback)
    p->ifaceCallback(watch, fd, event, userdata);
}

} // extern "C"
