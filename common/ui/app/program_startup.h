// What every program's start-up shares: the preparation of the process around its run, one
// instance at a time, and the services handed to the application context.
#pragma once

#include "framework/prefs_mgr.h"

#include <atlcom.h>
#include <functional>
#include <windows.h>

class CAurCommandBar;

namespace aur::app {

// COM as a single-threaded apartment, the thread named "Main Thread", the locale from the
// user's default, the bar and cool-bar classes, the crash-dump handler under its registry root
// and a reset floating-point control word; then run, and COM uninitialised after it. Returns
// what run returned.
int RunPrepared(const wchar_t *dumpRoot, const std::function<int()> &run);

// True for the first instance, which keeps the named mutex for the rest of its life; otherwise
// the box (text and caption from the string table, error icon, no owner) is shown and false
// returned.
bool CheckSingleInstance(const wchar_t *mutexName, UINT textId, UINT captionId);

struct ServiceOptions
{
  // A new error manager in the context.
  bool errorMgr = false;
  // A hidden command bar as the context's menu bar; the main window makes its window.
  bool hiddenCommandBar = false;
};

// Hands the context a new log manager, the preferences (their tree built, keyed with appKey and
// loaded), a font manager and a printer, and what the options ask for. Returns the hidden
// command bar, which the caller deletes after the context is released (null without one).
CAurCommandBar *InitialiseServices(CPrefsMgr *prefs, const char *appKey, const ServiceOptions &options);

// The same with a new preferences object of the program's own class.
template <class Prefs>
CAurCommandBar *InitialiseServices(const char *appKey, const ServiceOptions &options = {})
{
  return InitialiseServices(new CComObjectNoLock<Prefs>(), appKey, options);
}

} // namespace aur::app
