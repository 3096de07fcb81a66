// ostrel's preferences: the shared Aurik group (locale, crash-dump folder) and the program's own
// group "Aurik.Ostrel" under SOFTWARE\Aurik\Ostrel\1.0. There is no gateway preference: the
// gateway is asked for on every connect.
#pragma once

#include "framework/prefs_mgr.h"

class COstrelPrefsMgr : public CPrefsMgr
{
public:
  ~COstrelPrefsMgr() override;

protected:
  void InitialisePrefs() override;
};
