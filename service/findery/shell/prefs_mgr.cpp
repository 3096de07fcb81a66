/*
 * Builds the tree of settings with their default values by keeping a stack of open groups, in
 * which each new entry becomes a child of the group on top, and then hands over to the base class.
 */
#include "prefs_mgr.h"

#include <vector>

CDiscoveryPrefsMgr::~CDiscoveryPrefsMgr() = default;

void CDiscoveryPrefsMgr::InitialisePrefs()
{
  std::vector<CPref *> groups{GetRoot()};
  const auto add = [&groups](CPref *pref) {
    groups.back()->AddChild(pref);
    return pref;
  };
  groups.push_back(add(new CPref("Aurik", L"Aurik")));
  add(new CStringPref("Locale", L"Locale", L"en"));
  groups.push_back(add(new CPref("Directories", L"Directories")));
  add(new CStringPref("MiniDumpFolder", L"MiniDumpFolder", L"%APPDATA%\\Aurik"));
  // These two pops close Directories and Aurik, so the root is on top again and findery becomes a
  // sibling of Aurik, not its child.
  groups.pop_back();
  groups.pop_back();
  // The service's values are named from the root ("findery.…") but stored below the maker's
  // key.
  groups.push_back(add(new CPref("findery", L"Aurik\\Discovery\\1.0")));
  add(new CIntegerPref("UDPReceiveBufferSize", L"UDPReceiveBufferSize", 1024));
  add(new CIntegerPref("UDPReceiveBufferResetEnabled", L"UDPReceiveBufferResetEnabled", 1));
  add(new CIntegerPref("QorvLoggingEnabled", L"QorvLoggingEnabled", 0));
  add(new CIntegerPref("HeskLoggingEnabled", L"HeskLoggingEnabled", 0));
  add(new CIntegerPref("HeskFirmwareUpgrade", L"HeskFirmwareUpgrade", 1));
  // Off: the adapters' UDP servers answer this host's own addresses only.
  add(new CIntegerPref("HeskAcceptAnyClient", L"HeskAcceptAnyClient", 0));
  // findery is still open, so Qorv nests below it.
  groups.push_back(add(new CPref("Qorv", L"Qorv")));
  add(new CIntegerPref("GWSetMax", L"GWSetMax", 3072));
  add(new CIntegerPref("GWExamineMax", L"GWExamineMax", 3072));
  add(new CIntegerPref("GWOverlap", L"GWOverlap", 4));
  add(new CIntegerPref("GWPacketSize", L"GWPacketSize", 65536));
  // Runs last, once the tree is complete.
  CPrefsMgr::InitialisePrefs();
}
