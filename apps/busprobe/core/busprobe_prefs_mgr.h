// busprobe's preferences: the shared Aurik group (locale, crash-dump folder) and the program's
// own group "Aurik.BP" under SOFTWARE\Aurik\Busprobe\1.0 (last gateway, CAN bus and bit rate,
// the receive-buffer settings and the gateway traffic-log switch).
#pragma once

#include "framework/prefs_mgr.h"

class CBusprobePrefsMgr : public CPrefsMgr
{
public:
  ~CBusprobePrefsMgr() override;

protected:
  void InitialisePrefs() override;
};
