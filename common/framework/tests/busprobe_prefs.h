// A preferences manager shaped as busprobe's: the program's own group under the sub-key
// "Busprobe\1.0" with a nested group, below the shared group the base adds its values to.
#pragma once

#include "framework/prefs_mgr.h"

#include <vector>

class CTestBusprobePrefsMgr : public CPrefsMgr
{
protected:
  void InitialisePrefs() override
  {
    std::vector<CPref *> groups{GetSharedGroup()};
    const auto add = [&groups](CPref *pref) {
      groups.back()->AddChild(pref);
      return pref;
    };
    groups.push_back(add(new CPref("BP", L"Busprobe\\1.0")));
    add(new CStringPref("Gateway", L"Gateway", L""));
    add(new CIntegerPref("CANBus", L"CANBus", 0));
    add(new CIntegerPref("BitRate", L"BitRate", 0));
    add(new CIntegerPref("RxBufferSize", L"RxBufferSize", 1024));
    add(new CIntegerPref("GWTransportLoggingEnabled", L"GWTransportLoggingEnabled", 0));
    add(new CStringPref("WindowRect", L"Window\\Rect", L"0,0,640,480"));
    add(new CStringPref("LogFolder", L"LogFolder", L"%AurikData%/logs"));
    add(new CBinaryPref("Columns", L"Columns"));
    groups.push_back(add(new CPref("Dialogs", L"Dialogs")));
    add(new CIntegerPref("ShowTips", L"ShowTips", 1));
    add(new CStringPref("LastFile", L"LastFile", L"none"));
    groups.pop_back();
    groups.pop_back();
    CPrefsMgr::InitialisePrefs();
  }
};

// Start-up as a program does it; the caller owns the one reference.
inline CComObjectNoLock<CTestBusprobePrefsMgr> *StartBusprobePrefs()
{
  auto *prefs = new CComObjectNoLock<CTestBusprobePrefsMgr>();
  prefs->AddRef();
  prefs->Initialise();
  prefs->SetAppKey("Aurik.BP");
  prefs->Load();
  return prefs;
}
