/*
 * Builds the program's preference group with its defaults below the shared group, then lets the
 * base class carry on with its own initialisation.
 */
#include "apps/kt6config/core/kt6_prefs_mgr.h"

CKT6PrefsMgr::~CKT6PrefsMgr() = default;

void CKT6PrefsMgr::InitialisePrefs()
{
  // The locale and the crash-dump folder are the base part's shared values.
  auto *group = new CPref("KT6", L"KT6\\1.0");
  GetSharedGroup()->AddChild(group);
  // Each entry gives the name used in code, as in "Aurik.KT6.CANBus", the registry value and the
  // default.
  group->AddChild(new CStringPref("Gateway", L"Gateway", L""));
  group->AddChild(new CIntegerPref("CANBus", L"CANBus", 0));
  group->AddChild(new CIntegerPref("CANBusRate", L"CANBusRate", 0));
  group->AddChild(new CIntegerPref("UDPReceiveBufferSize", L"UDPReceiveBufferSize", 1024));
  group->AddChild(new CIntegerPref("UDPReceiveBufferResetEnabled", L"UDPReceiveBufferResetEnabled", 1));
  group->AddChild(new CIntegerPref("GWTransportLoggingEnabled", L"GWTransportLoggingEnabled", 0));
  CPrefsMgr::InitialisePrefs();
}
