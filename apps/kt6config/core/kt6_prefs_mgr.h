// kt6config's preferences: the shared Aurik group (locale, crash-dump folder) and the program's
// own group "Aurik.KT6" under SOFTWARE\Aurik\KT6\1.0 (the chosen gateway, CAN bus and bit rate,
// the receive-buffer settings and the gateway traffic-log switch).
#pragma once

#include "framework/prefs_mgr.h"

class CKT6PrefsMgr : public CPrefsMgr
{
public:
  ~CKT6PrefsMgr() override;

protected:
  void InitialisePrefs() override;
};
