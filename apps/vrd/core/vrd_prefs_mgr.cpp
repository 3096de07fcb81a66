/*
 * Adds the program's own group of integer preferences to the shared group, then lets the base
 * class set up the shared values.
 */
#include "apps/vrd/core/vrd_prefs_mgr.h"

CVRDPrefsMgr::~CVRDPrefsMgr() = default;

void CVRDPrefsMgr::InitialisePrefs()
{
  CPref *vrd = new CPref("VRD", L"VRD\\1.0");
  GetSharedGroup()->AddChild(vrd);
  // The session stores this value under the path Aurik.VRD.HeskCANBusRate.
  vrd->AddChild(new CIntegerPref("HeskCANBusRate", L"HeskCANBusRate", 0));
  vrd->AddChild(new CIntegerPref("UDPReceiveBufferSize", L"UDPReceiveBufferSize", 1024));
  vrd->AddChild(new CIntegerPref("UDPReceiveBufferResetEnabled", L"UDPReceiveBufferResetEnabled", 1));
  vrd->AddChild(new CIntegerPref("GWTransportLoggingEnabled", L"GWTransportLoggingEnabled", 0));
  // The shared values (locale, crash-dump folder) and the folder variables.
  CPrefsMgr::InitialisePrefs();
}
