// vrd's preferences: the shared Aurik group (locale, crash-dump folder) and the program's own
// group "Aurik.VRD" under SOFTWARE\Aurik\VRD\1.0 (the USB adapters' bit-rate code, the receive
// buffer settings and the gateway traffic-log switch).
#pragma once

#include "framework/prefs_mgr.h"

class CVRDPrefsMgr : public CPrefsMgr
{
public:
  ~CVRDPrefsMgr() override;

protected:
  void InitialisePrefs() override;
};
