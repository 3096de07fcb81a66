// The actions of the discovery thread. Internal to the engine.
#pragma once

#include "discovery.h"

#include <algorithm>

namespace aur::findery {
using Hold = ATL::CComCritSecLock<ATL::CComAutoCriticalSection>;
} // namespace aur::findery

// Adds a use to the browser already listed for the type, or creates and lists a new one. Actions
// run one at a time on the discovery thread, so no second browser for the type can slip in between
// the lookup and the push_back.
class CAurDiscovery::CAddBrowserAction final : public CAurDiscoveryAction
{
public:
  explicit CAddBrowserAction(std::string type) : m_type(std::move(type)) {}
  bool Run(CAurDiscovery &core) override
  {
    CAurDiscoveryBrowser *browser = nullptr;
    if (core.FindBrowser(m_type.c_str(), &browser)) {
      browser->AddUse();
      browser->Release();
      return true;
    }
    browser = CAurDiscoveryBrowser::Create();
    browser->Init(&core, m_type);
    browser->AddUse();
    // Init has already started the engine browser, so the state lock covers only the list change.
    // The reference from Create passes to the list; CRemoveBrowserAction releases it.
    aur::findery::Hold hold(core.m_stateLock);
    core.m_browsers.push_back(browser);
    return true;
  }

private:
  std::string m_type;
};

class CAurDiscovery::CRemoveBrowserAction final : public CAurDiscoveryAction
{
public:
  explicit CRemoveBrowserAction(std::string type) : m_type(std::move(type)) {}
  bool Run(CAurDiscovery &core) override
  {
    CAurDiscoveryBrowser *leaving = nullptr;
    {
      aur::findery::Hold hold(core.m_stateLock);
      auto at = std::find_if(core.m_browsers.begin(), core.m_browsers.end(),
                             [&](CAurDiscoveryBrowser *b) { return b->IsType(m_type.c_str()); });
      if (at == core.m_browsers.end())
        return false;
      // A positive count means other users remain, so the browser stays listed and running.
      if ((*at)->DropUse() > 0)
        return true;
      leaving = *at;
      core.m_browsers.erase(at);
    }
    // Stop raises events, so it runs after the state lock is released. The browser has already
    // left the list, and Release gives up the list's reference.
    leaving->Stop();
    leaving->Release();
    return true;
  }

private:
  std::string m_type;
};

class CAurDiscovery::CResolveDeviceAction final : public CAurDiscoveryAction
{
public:
  CResolveDeviceAction(std::string type, std::string name, std::string location)
      : m_type(std::move(type)), m_name(std::move(name)), m_location(std::move(location))
  {
  }
  bool Run(CAurDiscovery &core) override
  {
    bool started = false;
    aur::findery::Hold hold(core.m_stateLock);
    // Resolve stands left of ||, so it is called for each matching browser even when started is
    // already true.
    for (CAurDiscoveryBrowser *browser : core.m_browsers)
      if (browser->IsType(m_type.c_str()))
        started =
            browser->Resolve(m_name.c_str(), m_location.empty() ? nullptr : m_location.c_str()) || started;
    return started;
  }

private:
  std::string m_type, m_name, m_location;
};

class CAurDiscovery::CPingDeviceAction final : public CAurDiscoveryAction
{
public:
  CPingDeviceAction(std::string type, std::string name, int32_t timeoutMs)
      : m_type(std::move(type)), m_name(std::move(name)), m_timeoutMs(timeoutMs)
  {
  }
  bool Run(CAurDiscovery &core) override
  {
    CAurDiscoveryBrowser *browser = nullptr;
    if (!core.FindBrowser(m_type.c_str(), &browser))
      return false;
    // The wait for replies happens on a referenced browser, without this action holding the state
    // lock.
    const bool result = browser->Ping(m_name.c_str(), m_timeoutMs);
    browser->Release();
    return result;
  }

private:
  std::string m_type, m_name;
  int32_t m_timeoutMs;
};

// Publishes or withdraws one record, which it holds until it has run.
template <class TRecord> class CRecordAction : public CAurDiscovery::CAurDiscoveryAction
{
public:
  CRecordAction(std::shared_ptr<TRecord> record, bool publish)
      : m_record(std::move(record)), m_publish(publish)
  {
  }
  bool Run(CAurDiscovery &core) override
  {
    // Only CAurAnnounce has a Publish without a second argument; if constexpr discards the branch
    // that would not compile for the record type in use.
    if (!m_publish)
      m_record->Withdraw();
    else if constexpr (std::is_same_v<TRecord, CAurAnnounce>)
      m_record->Publish(core.GetServer());
    else
      m_record->Publish(core.GetServer(), true);
    return true;
  }

private:
  std::shared_ptr<TRecord> m_record;
  bool m_publish;
};

// The header declares this name as a nested class, so it must be a real class and not an alias of
// the template; the inherited constructor is all it needs.
class CAurDiscovery::CHeskAction final : public CRecordAction<CAurHeskDevice>
{
  using CRecordAction::CRecordAction;
};

class CAurDiscovery::CQorvAction final : public CRecordAction<CAurQorvDevice>
{
  using CRecordAction::CRecordAction;
};

class CAurDiscovery::CAnnounceAction final : public CRecordAction<CAurAnnounce>
{
  using CRecordAction::CRecordAction;
};
