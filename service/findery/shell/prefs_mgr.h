// findery's settings: the maker-wide locale and crash-dump folder, the service's UDP receive
// settings, the adapter switches and the protocol limits announced for Qorv adapters. Values
// are named "Aurik.…" and "findery.…", stored below SOFTWARE\Aurik and read once at start.
#pragma once

#include "framework/prefs_mgr.h"

class CDiscoveryPrefsMgr : public CPrefsMgr
{
public:
  ~CDiscoveryPrefsMgr() override;

protected:
  void InitialisePrefs() override;
};
