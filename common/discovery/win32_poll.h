// The engine's AvahiPoll served by a loop that waits on Winsock event objects: one event per
// watched socket plus a wake-up event through which other threads interrupt the wait. Every
// operation except wakeup and quit belongs to the one thread that iterates.
#pragma once

#include <avahi-common/watch.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AvahiWin32Poll AvahiWin32Poll;

AvahiWin32Poll *avahi_win32_poll_new(void);
void avahi_win32_poll_free(AvahiWin32Poll *poll);
const AvahiPoll *avahi_win32_poll_get(AvahiWin32Poll *poll);

// 1 when the loop is to quit, -1 on failure, 0 when prepared.
int avahi_win32_poll_prepare(AvahiWin32Poll *poll, int timeout);
// 0, or -1 when the wait failed.
int avahi_win32_poll_run(AvahiWin32Poll *poll);
int avahi_win32_poll_dispatch(AvahiWin32Poll *poll);
// One prepare, wait and dispatch; timeout in ms, -1 for none.
int avahi_win32_poll_iterate(AvahiWin32Poll *poll, int timeout);
int avahi_win32_poll_loop(AvahiWin32Poll *poll);

// Callable from any thread.
void avahi_win32_poll_quit(AvahiWin32Poll *poll);
void avahi_win32_poll_wakeup(AvahiWin32Poll *poll);

// The poll keeps one interface-change notification, which the interface monitor gives on the
// polling thread each time the system reported an address or interface change, after it has
// re-synchronised the engine and re-armed its own notification. It can be set in two shapes:
// a hook without arguments, or a callback with the monitor's watch. Setting either replaces the
// other; null removes it.
typedef void (*AvahiWin32ChangeHook)(void);
void avahi_win32_poll_set_change_hook(AvahiWin32Poll *poll, AvahiWin32ChangeHook hook);
void avahi_win32_poll_set_iface_callback(AvahiWin32Poll *poll, AvahiWatchCallback callback);
// Gives the notification (the monitor's call).
void avahi_win32_poll_iface_callback(AvahiWin32Poll *poll, AvahiWatch *watch, int fd, AvahiWatchEvent event,
                                     void *userdata);

// The Winsock event object of a watch (a WSAEVENT): the interface monitor signals and resets
// the one of its own event-only watch.
void *avahi_win32_poll_watch_event(AvahiWatch *watch);

#ifdef __cplusplus
}
#endif
