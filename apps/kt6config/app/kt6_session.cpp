/*
 * Connects the stored gateway settings to reading and writing the device behind that gateway.
 * Start loads bus and rate and begins discovery, whose callback is posted back to
 * OnDiscoveryReady, which applies the stored gateway and notifies EventGateway. ReadConfig queues
 * a CConnectTask that runs one shared command sequence at one base address after another on the
 * task thread and fills m_config before the post that notifies EventConfigRead. SendConfig depends
 * on that result: it needs a valid configuration and writes to the address the read ended on. Each
 * session has its own CAttemptHandler, which decides when an address is given up.
 */
#include "apps/kt6config/app/kt6_session.h"

#include "apps/kt6config/app/send_config_dlg.h"
#include "apps/kt6config/core/device_commands.h"
#include "cdf/bit_rate_names.h"
#include "cdf/error_handlers.h"
#include "cdf/session.h"
#include "discovery/device_identity.h"
#include "discovery/hesk_support.h"
#include "discovery/session_discovery.h"
#include "framework/app_context.h"
#include "framework/log_mgr.h"
#include "framework/prefs_mgr.h"
#include "framework/string_resource.h"
#include "tasks/sequence.h"
#include "tasks/task_thread.h"
#include "taskview/comms_dialog.h"
#include "ui/core/async_lambda.h"
#include "ui/core/session_posts.h"

#include <mutex>
#include <thread>

namespace KT6 {

namespace {

using aur::tstring;
using aur::discovery::comms::CLocation;

constexpr UINT kProgramNameId = 13013;
constexpr UINT kDeviceWordId = 13015;
constexpr UINT kGatewayRequiredId = 13051;
constexpr UINT kVersionCaptionId = 13063;
constexpr UINT kVersionTextId = 13064;
constexpr UINT kVersionDetailId = 13065;
constexpr UINT kVersionDetail2Id = 13066;
// The three keys are written by SelectGateway. Bus and rate are read back by LoadSettings, the
// gateway only once discovery is ready.
constexpr char kGatewayPref[] = "Aurik.KT6.Gateway";
constexpr char kBusPref[] = "Aurik.KT6.CANBus";
constexpr char kRatePref[] = "Aurik.KT6.CANBusRate";
constexpr int32_t kUserScope = 1;

void Log(int32_t level, const tstring &text)
{
  if (ILogMgr *log = GetAppContext()->GetLogMgr())
    log->Log(level, text, 0);
}

// A stored integer, when the preference is there and holds one.
bool ReadInt(IPrefsMgr *prefs, const char *name, int32_t *value)
{
  // A null prefs gives false, which is why LoadSettings can use prefs inside its branches without
  // a check of its own.
  return prefs && prefs->GetInt(name, value);
}

} // namespace

tstring BitRateText(uint8_t index)
{
  return aur::cdf::BitRateName(index);
}

namespace comms {

// --- Attempts

CAttemptHandler::CAttemptHandler(const tstring &description)
    : m_inner(std::make_unique<aur::cdf::CErrorHandler>(description))
{
}

CAttemptHandler::~CAttemptHandler() = default;

// Clears what one pass recorded. m_failedPasses is left alone, because it has to add up over the
// passes at one address until BeginAttempt clears it.
void CAttemptHandler::Reset()
{
  m_passHadError = false;
  m_worstSeverity = 0;
  m_inner->Reset();
}

void CAttemptHandler::OnError(IError *error)
{
  // The first error of a pass sets the severity whatever its value; later ones only raise it.
  // Decide therefore sees the worst error, not the last.
  if (!m_passHadError || error->GetSeverity() > m_worstSeverity)
    m_worstSeverity = error->GetSeverity();
  m_passHadError = true;
  m_inner->OnError(error);
}

// The inner handler is asked first, so its warning and the user's answer come before the limit on
// tries. A pass without errors returns its answer unchanged and leaves m_end at Answered.
bool CAttemptHandler::Decide()
{
  const bool retry = m_inner->Decide();
  if (!m_passHadError)
    return retry;
  if (!retry) {
    // The interactive handler stops a silent device's retries only when the user cancels;
    // anything worse was shown in a box and ends this address.
    m_end = m_worstSeverity == 0 ? AttemptEnd::Cancelled : AttemptEnd::GaveUp;
    return false;
  }
  // With kAttemptsPerAddress at 3, failed passes one and two return true and the third gives the
  // address up.
  if (++m_failedPasses >= kAttemptsPerAddress) {
    m_end = AttemptEnd::GaveUp;
    if (m_lastAttempt) {
      // Nothing will resume: a pass without errors takes the warning down.
      m_inner->Reset();
      m_inner->Decide();
    }
    return false;
  }
  return true;
}

void CAttemptHandler::SetSuppressed(bool suppressed)
{
  m_inner->SetSuppressed(suppressed);
}

// Must precede each address's read. Without it the count left at 3 by one address would make the
// next one give up on its first failed pass, and an old Cancelled or GaveUp would be taken for the
// new result.
void CAttemptHandler::BeginAttempt(bool last)
{
  m_lastAttempt = last;
  m_failedPasses = 0;
  m_end = AttemptEnd::Answered;
}

// --- Session

CSmallDeviceModeSession::CSmallDeviceModeSession(const aur::cstring &gateway, uint8_t canBus,
                                                 uint32_t connectionParameter, uint8_t bitRate,
                                                 Locator locator)
    : CSmallDeviceModeSession(new CAttemptHandler(aur::cdf::Describe(aur::LoadString(kDeviceWordId),
                                                                     tstring(std::string(gateway)))),
                              gateway, canBus, connectionParameter, bitRate, std::move(locator))
{
}

// The base session takes ownership of the handler through the unique_ptr; m_attempts is a plain
// pointer to the same object, kept so that CConnectTask can reach the attempt calls that
// IErrorHandler lacks.
CSmallDeviceModeSession::CSmallDeviceModeSession(CAttemptHandler *handler, const aur::cstring &gateway,
                                                 uint8_t canBus, uint32_t connectionParameter,
                                                 uint8_t bitRate, Locator locator)
    : aur::cdf::CSmallDeviceModeSession(std::unique_ptr<IErrorHandler>(handler), gateway, canBus, 0,
                                        connectionParameter, bitRate, false),
      m_attempts(handler), m_gateway(gateway), m_locator(std::move(locator))
{
  // Makes the base session look the gateway up through GetLocation, so that the version check and
  // a replaced locator apply. The lambda holds this and must not outlive the session.
  Impl()->locate = [this] { return GetLocation(); };
}

CSmallDeviceModeSession::~CSmallDeviceModeSession() = default;

CLocation CSmallDeviceModeSession::GetLocation()
{
  CLocation location = m_locator ? m_locator(m_gateway)
                                 : aur::cdf::CDiscovery::Instance().GetLocation(kServiceType, m_gateway);
  // An invalid location is passed on as it is, without a version message. Version 5 is accepted;
  // version 4 goes on to the warning and comes back as an empty location.
  if (!location.IsValid() || location.GetGatewayVersion() >= kLowestGatewayVersion)
    return location;
  if (!m_versionWarned) {
    // Set before the box is shown, so a further look-up by this session returns the empty location
    // without a second box.
    m_versionWarned = true;
    const tstring text = aur::LoadString(kVersionTextId);
    const tstring caption = aur::LoadString(kVersionCaptionId);
    const tstring detail = aur::LoadString(kVersionDetailId) + L"\n" + aur::LoadString(kVersionDetail2Id);
    aur::cdf::ShowMessageOnMainWindow(text.c_str(), caption.c_str(), MB_ICONERROR | MB_OK, detail.c_str());
  }
  return CLocation();
}

} // namespace comms

// --- Connect task

CConnectTask::CConnectTask(std::unique_ptr<comms::CSmallDeviceModeSession> session,
                           const std::vector<uint16_t> *addresses, aur::cdf::ISmallDeviceModeCommand *command,
                           Completion completion)
    : m_session(std::move(session)), m_addresses(addresses), m_command(command),
      m_completion(std::move(completion))
{
}

// The command belongs to the caller and may still be working on this session, so the order
// matters: cancel, wait for the command, and only then release the session. The wait is skipped
// when Execute never queued anything.
CConnectTask::~CConnectTask()
{
  Cancel();
  if (m_queued.load())
    m_command->WaitDone();
  m_completion = {};
  m_session.reset();
}

void CConnectTask::Cancel()
{
  m_cancelled = true;
  m_session->SuppressErrors();
  m_command->SetCancelled(true);
}

// Tries the addresses round robin, one command run at a time. With four addresses and kPasses at 2
// there are up to eight attempts; with a single address there are two. An empty list makes no
// attempt and completes with ok false.
void CConnectTask::Execute()
{
  const size_t n = m_addresses->size();
  bool ok = false;
  comms::CAttemptHandler &attempts = m_session->Attempts();
  for (size_t attempt = 0; !ok && n != 0 && attempt < n * kPasses; ++attempt) {
    if (m_cancelled.load())
      break;
    // Attempt 5 of a four-address list gives 5 % 4 = 1, the second address again, in the second
    // pass.
    const uint16_t base = (*m_addresses)[attempt % n];
    m_tried.push_back(base);
    m_session->SetBaseAddress(base);
    // Only the final attempt, number 7 counting from 0 in a list of four, is marked as last, which
    // lets the handler take the warning down when it gives up.
    attempts.BeginAttempt(attempt + 1 == n * kPasses);
    // Set before Queue, so that there is no moment when the command is queued but the destructor
    // would skip its wait.
    m_queued = true;
    m_session->Queue(m_command);
    // The same command object is used for each address, so it has to be done before the loop may
    // queue it again.
    m_command->WaitDone();
    ok = !m_command->IsCancelled() && !m_command->IsFailed() && !m_cancelled.load();
    // The user's cancel ends the whole search, whereas an address that was merely given up lets
    // the loop go on to the next.
    if (attempts.GetAttemptEnd() == comms::AttemptEnd::Cancelled)
      break;
  }
  // A cancelled task does not report, because its owner may already be going away. Otherwise the
  // completion runs here on the task thread, while the session still exists.
  if (m_completion && !m_cancelled.load())
    m_completion(ok, *m_session, m_tried);
}

// --- KT6 session

class CSession::impl : public aur::CSessionPosts<CSession::impl>
{
public:
  impl(CSession *owner, int baseIndex)
      : CSessionPosts(owner),
        m_hesk(std::make_unique<aur::CHeskSupport>(aur::LoadString(kProgramNameId),
                                                   std::vector<std::string>{kServiceType}, false, 0))
  {
    // An index outside the table selects the whole list: −1 or 4 gives all four addresses, 2 gives
    // only 0x4E4. The list is not changed afterwards, which the tasks rely on because they hold a
    // pointer to it.
    if (baseIndex < 0 || baseIndex >= static_cast<int>(kBaseAddresses.size()))
      m_baseAddresses.assign(kBaseAddresses.begin(), kBaseAddresses.end());
    else
      m_baseAddresses.push_back(kBaseAddresses[static_cast<size_t>(baseIndex)]);
    // The commands write straight into m_config, so there is one result for all reads.
    // CValidateConfig is given the record that CGetConfig fills and has to follow it.
    m_readSequence.Add(std::make_unique<cmd::CGetVersion>(&m_config.version));
    m_readSequence.Add(std::make_unique<cmd::CGetCopyright>(&m_config.copyright));
    m_readSequence.Add(std::make_unique<cmd::CGetConfig>(&m_config.record));
    m_readSequence.Add(std::make_unique<cmd::CValidateConfig>(&m_config.record));
  }

  ~impl()
  {
    // Posts end before the teardown, since the loop below dispatches messages while this object is
    // being destroyed.
    EndPosts();
    StopDiscovery();
    // A read still running is cancelled; its session may wait on this (the UI) thread for a
    // message box or the warning, so the thread is stopped from a helper while this one serves.
    m_tasks.RemoveAll();
    std::atomic<bool> stopped{false};
    std::thread stopper([this, &stopped] {
      m_tasks.Stop();
      stopped = true;
    });
    while (!stopped.load()) {
      MSG msg;
      while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
      // The helper sends no message when it is done, so the wait ends after 10 ms at the latest to
      // look at the flag again.
      if (!stopped.load())
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    // The helper uses the local flag and this by reference, so it must have ended before either
    // goes away.
    stopper.join();
  }

  void LoadSettings()
  {
    IPrefsMgr *prefs = GetAppContext()->GetPrefsMgr();
    int32_t value = 0;
    if (ReadInt(prefs, kRatePref, &value)) {
      // Only rate indexes 0 to 5 are taken over. A stored 6 is deleted and m_bitRate keeps the
      // value it had.
      if (value < 0 || value > 5)
        prefs->DeleteValue(kRatePref, kUserScope);
      else
        m_bitRate = static_cast<uint8_t>(value);
    }
    if (ReadInt(prefs, kBusPref, &value)) {
      if (value < 0)
        prefs->DeleteValue(kBusPref, kUserScope);
      else
        m_canBus = static_cast<uint8_t>(value & 0xFF);
    }
  }

  void StartDiscovery()
  {
    aur::cdf::CDiscovery &discovery = aur::cdf::CDiscovery::Instance();
    // Set before Start, so that an early result is not missed. The callback does no work itself
    // but posts it, after checking that this object is still alive.
    discovery.m_allForNow = [this, alive = Alive()](const std::string &) {
      if (*alive)
        Post([](impl &self) { self.OnDiscoveryReady(); });
    };
    m_hesk->Enable(true, m_bitRate.load(), false);
    discovery.Start({kServiceType}, true, false);
    m_discovering = true;
  }

  void StopDiscovery()
  {
    // Makes a repeated stop harmless: the destructor may follow an explicit Stop, and
    // SelectGateway stops whether or not discovery runs.
    if (!m_discovering)
      return;
    m_discovering = false;
    aur::cdf::CDiscovery &discovery = aur::cdf::CDiscovery::Instance();
    discovery.m_allForNow = {};
    discovery.Stop();
    m_hesk->Enable(false, 0, false);
  }

  void OnDiscoveryReady()
  {
    // Several posts may be waiting before the callback is cleared; the flag lets only the first
    // one act. Start and SelectGateway lower it for the next round.
    if (m_readyHandled)
      return;
    m_readyHandled = true;
    aur::cdf::CDiscovery::Instance().m_allForNow = {};
    tstring gateway;
    if (IPrefsMgr *prefs = GetAppContext()->GetPrefsMgr()) {
      if (IAurString *text = prefs->GetStringObject(kGatewayPref, L"")) {
        gateway = text->GetText();
        text->Release();
      }
    }
    // Without a stored gateway only a log entry is made, yet EventGateway is still notified, so
    // observers must be ready for an empty gateway name.
    if (gateway.empty())
      Log(1, aur::LoadString(kGatewayRequiredId));
    else
      SetGateway(std::string(aur::cstring(gateway)), m_canBus.load(), m_bitRate.load());
    Notify(EventGateway);
  }

  void SetGateway(const std::string &name, uint8_t bus, uint8_t rate)
  {
    std::lock_guard guard(m_settingsLock);
    m_gatewayName = name;
    m_canBus = bus;
    m_bitRate = rate;
    // The bus is kept counting from 0 and shown counting from 1: bus 0 is logged as "CAN Bus 1".
    Log(2, tstring(fmt::format(L"Using gateway \"{}\" CAN Bus {} @ {}",
                               std::wstring(tstring(aur::FormatDeviceName(name))),
                               static_cast<unsigned>(bus) + 1, std::wstring(BitRateText(rate)))));
  }

  // Copies the settings into a new session. A read already queued therefore keeps the gateway, bus
  // and rate it was made with, even if SelectGateway is called before it runs.
  std::unique_ptr<comms::CSmallDeviceModeSession> MakeSession()
  {
    std::string name;
    {
      std::lock_guard guard(m_settingsLock);
      name = m_gatewayName;
    }
    return std::make_unique<comms::CSmallDeviceModeSession>(
        aur::cstring(name), m_canBus.load(), kConnectionParameter, m_bitRate.load(), m_locator);
  }

  void ReadConfig(std::function<void(bool)> function)
  {
    auto completion = [this, function = std::move(function)](bool ok, comms::CSmallDeviceModeSession &session,
                                                             const std::vector<uint16_t> &tried) {
      OnReadFinished(ok, session, tried, function);
    };
    auto task = std::make_unique<CConnectTask>(MakeSession(), &m_baseAddresses, &m_readSequence, completion);
    m_tasks.Queue(std::move(task));
  }

  // On the task thread.
  void OnReadFinished(bool ok, comms::CSmallDeviceModeSession &session, const std::vector<uint16_t> &tried,
                      const std::function<void(bool)> &function)
  {
    {
      std::lock_guard guard(m_triedLock);
      m_tried = tried;
    }
    m_config.valid = ok;
    // Execute stops at the first success, so the last address tried is the one that answered:
    // after {0x0E4, 0x1E4, 0x4E4} it is 0x4E4. After a failure valid is false, which keeps
    // SendConfig from using the address.
    m_config.baseAddress = m_tried.empty() ? 0 : m_tried.back();
    m_config.RebuildPairs();
    // Posted only after m_config is complete, so the function finds the finished result.
    if (function)
      Post([function, ok](impl &) { function(ok); });
    if (ok)
      aur::cdf::PostStatusText(GetAppContext()->GetMainWindow(), session.Description().c_str());
  }

  std::vector<uint16_t> m_baseAddresses;
  std::atomic<uint8_t> m_canBus{0};
  std::atomic<uint8_t> m_bitRate{0};
  // Guards m_gatewayName; bus and rate are atomics and are also read without it.
  mutable std::mutex m_settingsLock;
  std::string m_gatewayName;
  std::unique_ptr<aur::CHeskSupport> m_hesk;
  CDeviceConfig m_config;
  aur::cdf::CSequence<aur::cdf::ISmallDeviceModeCommand> m_readSequence{"sequence"};
  Locator m_locator;
  bool m_discovering = false;
  bool m_readyHandled = false;
  mutable std::mutex m_triedLock;
  std::vector<uint16_t> m_tried;
  // Last: stopped first, while everything its tasks use is still there.
  aur::cdf::CTaskThread m_tasks{"Task Thread"};
};

CSession::CSession(int baseIndex) : m_impl(std::make_unique<impl>(this, baseIndex))
{
  m_notifier = CNotifier::Create();
}

// Observers hear Destroyed while the impl still exists. m_notifier is cleared before the notifier
// goes, because destroying the impl serves messages and GetNotifier could be called meanwhile.
CSession::~CSession()
{
  m_impl->Notify(Destroyed);
  INotifier *notifier = m_notifier;
  m_notifier = nullptr;
  if (notifier)
    notifier->DeleteThis();
  m_impl.reset();
}

void CSession::Start()
{
  m_impl->LoadSettings();
  m_impl->m_readyHandled = false;
  m_impl->StartDiscovery();
}

void CSession::Stop()
{
  m_impl->StopDiscovery();
}

void CSession::GetGatewayName(std::string &name) const
{
  std::lock_guard guard(m_impl->m_settingsLock);
  name = m_impl->m_gatewayName;
}

uint8_t CSession::GetCANBus() const
{
  return m_impl->m_canBus.load();
}

uint8_t CSession::GetCANBusRate() const
{
  return m_impl->m_bitRate.load();
}

CDeviceConfig *CSession::GetDeviceConfig()
{
  return &m_impl->m_config;
}

void CSession::SelectGateway(const std::string &name, uint8_t canBus, uint8_t bitRate)
{
  // Stored before discovery restarts, because OnDiscoveryReady takes the gateway name from the
  // preferences again.
  if (IPrefsMgr *prefs = GetAppContext()->GetPrefsMgr()) {
    prefs->SetString(kGatewayPref, tstring(name));
    prefs->SaveValue(kGatewayPref, kUserScope);
    // The default 0 is kept by having no stored value.
    const std::pair<const char *, uint8_t> values[] = {{kBusPref, canBus}, {kRatePref, bitRate}};
    for (const auto &[pref, value] : values) {
      if (value == 0) {
        prefs->DeleteValue(pref, kUserScope);
      } else {
        prefs->SetInt(pref, value);
        prefs->SaveValue(pref, kUserScope);
      }
    }
  }
  // Restarting discovery also enables the adapters with the new bit rate. EventGatewaySelected
  // follows at once, EventGateway only when discovery is ready again.
  m_impl->StopDiscovery();
  m_impl->SetGateway(name, canBus, bitRate);
  m_impl->m_readyHandled = false;
  m_impl->StartDiscovery();
  m_impl->Notify(EventGatewaySelected);
}

void CSession::ReadConfig()
{
  // Notifies after a failed read too; observers tell the difference by the configuration's valid
  // flag.
  m_impl->ReadConfig([this](bool) { m_impl->Notify(EventConfigRead); });
}

bool CSession::SendConfig(HWND parent, CConfigRecord &record)
{
  CDeviceConfig &config = m_impl->m_config;
  if (!config.valid)
    return false;
  auto session = m_impl->MakeSession();
  session->SetBaseAddress(config.baseAddress);
  bool sent = false;
  {
    // The inner block destroys the dialog, whose destructor waits for the send, before the session
    // it uses is released.
    dlg::CSendConfig dialog(session.get(), &record);
    dialog.DoModal(parent);
    sent = dialog.WasSent();
  }
  // The held record is replaced only after a successful send, so it keeps matching the last read
  // or sent one.
  if (sent)
    config.record = record;
  session.reset();
  return sent;
}

void CSession::SetLocator(Locator locator)
{
  m_impl->m_locator = std::move(locator);
}

const std::vector<uint16_t> &CSession::GetBaseAddresses() const
{
  return m_impl->m_baseAddresses;
}

// Returns a copy made under the lock, because the task thread replaces the list when a read ends.
std::vector<uint16_t> CSession::GetLastTried() const
{
  std::lock_guard guard(m_impl->m_triedLock);
  return m_impl->m_tried;
}

} // namespace KT6
