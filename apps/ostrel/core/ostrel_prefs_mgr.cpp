#include "apps/ostrel/core/ostrel_prefs_mgr.h"

COstrelPrefsMgr::~COstrelPrefsMgr() = default;

void COstrelPrefsMgr::InitialisePrefs()
{
  // The locale and the crash-dump folder are the base part's shared values.
  auto *group = new CPref("Ostrel", L"Ostrel\\1.0");
  GetSharedGroup()->AddChild(group);
  group->AddChild(new CIntegerPref("UDPReceiveBufferSize", L"UDPReceiveBufferSize", 1024));
  group->AddChild(new CIntegerPref("UDPReceiveBufferResetEnabled", L"UDPReceiveBufferResetEnabled", 1));
  group->AddChild(new CIntegerPref("GWTransportLoggingEnabled", L"GWTransportLoggingEnabled", 0));
  CPrefsMgr::InitialisePrefs();
}
