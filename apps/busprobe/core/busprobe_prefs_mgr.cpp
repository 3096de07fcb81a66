/*
 * Builds the preference tree with its default values, and calls the base class's InitialisePrefs
 * only once the tree is complete. Nesting follows a stack: pushing a group just added opens it and
 * pop_back closes it, so the order of the statements decides each node's parent.
 */
#include "apps/busprobe/core/busprobe_prefs_mgr.h"

#include <vector>

CBusprobePrefsMgr::~CBusprobePrefsMgr() = default;

void CBusprobePrefsMgr::InitialisePrefs()
{
  // Each new node goes into the group on top.
  std::vector<CPref *> groups{GetRoot()};
  const auto add = [&groups](CPref *pref) {
    groups.back()->AddChild(pref);
    return pref;
  };
  groups.push_back(add(new CPref("Aurik", L"Aurik")));
  add(new CStringPref("Locale", L"Locale", L"en"));
  groups.push_back(add(new CPref("Directories", L"Directories")));
  add(new CStringPref("MiniDumpFolder", L"MiniDumpFolder", L"%APPDATA%\\Aurik"));
  groups.pop_back();
  // Directories was popped just before, so this group becomes its sibling under Aurik, not its
  // child.
  groups.push_back(add(new CPref("BP", L"Busprobe\\1.0")));
  add(new CStringPref("Gateway", L"Gateway", L""));
  add(new CIntegerPref("CANBus", L"CANBus", 0));
  add(new CIntegerPref("CANBusRate", L"CANBusRate", 0));
  add(new CIntegerPref("UDPReceiveBufferSize", L"UDPReceiveBufferSize", 1024));
  add(new CIntegerPref("UDPReceiveBufferResetEnabled", L"UDPReceiveBufferResetEnabled", 1));
  add(new CIntegerPref("GWTransportLoggingEnabled", L"GWTransportLoggingEnabled", 0));
  groups.pop_back();
  groups.pop_back();
  CPrefsMgr::InitialisePrefs();
}
