/*
 * Tracks the announced VRD devices by serial number, opens the conversation with one of them and
 * sends its reset and stay-in-loader requests. The adapter's callbacks maintain a map from serial
 * number to announced names under one lock, and FindLocation turns a serial number back into a
 * location. A session's engine asks for that location through hooks and gives it to the
 * connection, which creates the comms. Requests on the connection then run only while comms exist
 * and no error is queued. In read mode, errors become status texts, filtered through one
 * process-wide record of the last text shown.
 */
#include "apps/vrd/core/vrd_comms.h"

#include "cdf/error_handlers.h"
#include "discovery/device_identity.h"
#include "discovery/session_discovery.h"
#include "framework/app_context.h"
#include "framework/err_mgr.h"
#include "framework/string_resource.h"

#include <chrono>
#include <thread>

namespace VRD::comms {

namespace {

constexpr UINT kDescribeId = 13033;
constexpr UINT kOpenFailedId = 13043;
constexpr UINT kCommsFailedId = 10714;

constexpr uint8_t kResetSpace = 6;

// The read-mode handler: the status-text policy decides, and a pass without errors tells the
// policy that the command succeeded.
class CReadModeHandler final : public aur::cdf::CErrorHandlerNoop
{
public:
  CReadModeHandler() : CErrorHandlerNoop(CStatusTextPolicy()) {}
  void Reset() override
  {
    // Each pass starts without an error; a flag left set would keep later successes from
    // forgetting the shown text.
    m_hadError = false;
    CErrorHandlerNoop::Reset();
  }
  void OnError(IError *error) override
  {
    m_hadError = true;
    CErrorHandlerNoop::OnError(error);
  }
  bool Decide() override
  {
    if (!m_hadError)
      CStatusTextPolicy::Forget();
    return CErrorHandlerNoop::Decide();
  }

private:
  bool m_hadError = false;
};

// Shared by the read-mode handlers of all sessions, hence the lock. The errors A, A, B post A once
// and then B, while A, a success and A again post A twice.
std::mutex g_shownLock;
tstring g_shown;

} // namespace

tstring DescribeSerial(unsigned serial)
{
  return aur::FormatResource(kDescribeId, serial);
}

// --- Status texts

bool CStatusTextPolicy::operator()(IError *error)
{
  const tstring &text = error->GetText();
  bool post = false;
  {
    std::lock_guard guard(g_shownLock);
    if (text != g_shown) {
      g_shown = text;
      post = true;
    }
  }
  // Posted after the lock is released, which is held only to compare and replace the text.
  if (post)
    aur::cdf::PostStatusText(GetAppContext()->GetMainWindow(), text.c_str());
  // Read mode does not retry, so the answer is the same whether or not the text was posted.
  return false;
}

void CStatusTextPolicy::Forget()
{
  std::lock_guard guard(g_shownLock);
  g_shown.clear();
}

// --- Discovery

CDiscovery &CDiscovery::Instance()
{
  // Never deleted, so the callbacks that capture it cannot outlive it, even while the process is
  // destroying its other static objects.
  static CDiscovery *instance = new CDiscovery;
  return *instance;
}

void CDiscovery::Start(std::function<void()> ready)
{
  aur::cdf::CDiscovery &adapter = aur::cdf::CDiscovery::Instance();
  {
    // Set before the adapter starts, so that an answer arriving at once finds the new ready
    // function and a cleared flag.
    std::lock_guard guard(m_lock);
    m_ready = std::move(ready);
    m_readyCalled = false;
  }
  adapter.m_added = [this](const std::string &, const std::string &name) { OnInstanceAdded(name); };
  adapter.m_removed = [this](const std::string &, const std::string &name) { OnInstanceRemoved(name); };
  adapter.m_allForNow = [this](const std::string &) { OnAllForNow(); };
  m_serviceType = kServiceType;
  adapter.Start({kServiceType}, true, false);
}

void CDiscovery::Stop()
{
  aur::cdf::CDiscovery &adapter = aur::cdf::CDiscovery::Instance();
  // The adapter stops before its callbacks are cleared, because clearing a function that is still
  // running would destroy it.
  adapter.Stop();
  adapter.m_added = nullptr;
  adapter.m_removed = nullptr;
  adapter.m_allForNow = nullptr;
  std::lock_guard guard(m_lock);
  // With the names gone, a device announced after the next start counts as new and raises Added
  // again.
  m_serials.clear();
  m_ready = nullptr;
}

void CDiscovery::OnAllForNow()
{
  // The adapter's callback stays in place (replacing it here would destroy the function that
  // runs); a flag makes the ready function run once per start.
  std::function<void()> ready;
  {
    std::lock_guard guard(m_lock);
    if (m_readyCalled)
      return;
    m_readyCalled = true;
    // Moved out under the lock and called after it, so that ready may itself call methods that
    // take the lock.
    ready = std::move(m_ready);
    m_ready = nullptr;
  }
  if (ready)
    ready();
}

std::set<unsigned> CDiscovery::GetSerials()
{
  std::lock_guard guard(m_lock);
  std::set<unsigned> serials;
  for (const auto &entry : m_serials)
    serials.insert(entry.first);
  return serials;
}

void CDiscovery::OnInstanceAdded(const std::string &name)
{
  // A name that carries no serial number reads as 0, which stands for "no device" in the
  // selection and the session: it could never be chosen, and it would be connected to
  // again at every announcement while nothing is selected.
  const unsigned serial = aur::ParseDeviceSerial(name);
  if (serial == 0)
    return;
  bool first = false;
  {
    std::lock_guard guard(m_lock);
    // Creates the entry when the serial number is new. A device announced under two names raises
    // Added for the first only, and Removed once the second has gone too.
    auto &names = m_serials[serial];
    first = names.empty();
    names.insert(name);
  }
  if (first && Added.HasHandlers())
    Added.Raise(serial);
}

void CDiscovery::OnInstanceRemoved(const std::string &name)
{
  const unsigned serial = aur::ParseDeviceSerial(name);
  if (serial == 0)
    return;
  std::lock_guard guard(m_lock);
  const auto found = m_serials.find(serial);
  // The erase happens inside this test. An unknown serial number, a name that was not recorded, or
  // other names still present each end the call without raising Removed.
  if (found == m_serials.end() || found->second.erase(name) == 0 || !found->second.empty())
    return;
  m_serials.erase(found);
  if (Removed.HasHandlers())
    Removed.Raise(serial);
}

CLocation CDiscovery::FindLocation(unsigned serial)
{
  // The names are copied because GetLocation takes the same lock, which is not recursive; calling
  // it with the lock held would deadlock.
  std::set<std::string> names;
  {
    std::lock_guard guard(m_lock);
    if (const auto found = m_serials.find(serial); found != m_serials.end())
      names = found->second;
  }
  for (const std::string &name : names) {
    CLocation location = GetLocation(name);
    if (location.IsValid())
      return location;
  }
  return GetLocation("");
}

void CDiscovery::SetLocator(std::function<CLocation(const std::string &name)> locator)
{
  std::lock_guard guard(m_lock);
  m_locator = std::move(locator);
}

CLocation CDiscovery::GetLocation(const std::string &instanceName)
{
  std::function<CLocation(const std::string &)> locator;
  {
    std::lock_guard guard(m_lock);
    // Copied so that the locator runs without the lock and may use this object.
    locator = m_locator;
  }
  if (locator)
    return locator(instanceName);
  return aur::cdf::CDiscovery::Instance().GetLocation(kServiceType, instanceName);
}

void CDiscovery::DiscardLocation(const CLocation &location)
{
  aur::cdf::CDiscovery::Instance().DiscardLocation(location);
}

// --- Comms

CTarnComms::~CTarnComms() = default;

std::unique_ptr<CTarnComms> CTarnComms::Create(IErrorMgr *errors, const CLocation &location)
{
  auto comms = std::make_unique<CTarnComms>();
  if (comms->Open(location) < 0) {
    // The report takes its error text from the comms, so it must come before the return that
    // destroys them.
    aur::cdf::ReportCommsError(*comms, errors, 0, kOpenFailedId);
    return nullptr;
  }
  return comms;
}

int32_t CTarnComms::Open(const CLocation &location)
{
  // The limits are set on a copy; the caller's location keeps the announced values.
  CLocation limited = location;
  limited.SetSetSize(kSetSize);
  limited.SetExamineSize(kExamineSize);
  return aur::cdf::CTarnComms::Open(limited, true);
}

bool CTarnComms::Close()
{
  if (!m_resetSent)
    return aur::cdf::CTarnComms::Close();
  // Skips the direct base, whose close would still try to move the device back.
  return CCommsImpl::Close();
}

bool CTarnComms::Reset(unsigned milliseconds)
{
  // Low byte first, unlike the big-endian values in the other spaces: a code of 0x1234 would be
  // sent as 34 12.
  const uint8_t code[2] = {static_cast<uint8_t>(kSimulationResetCode & 0xFF),
                           static_cast<uint8_t>(kSimulationResetCode >> 8)};
  if (!Keep(m_protocol->Set(code, sizeof code, kResetSpace, 0, nullptr, nullptr)))
    return false;
  // Set only once the device has accepted the code, so a refused reset still gets the full close.
  // It is not cleared again for the life of these comms.
  m_resetSent = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  return true;
}

bool CTarnComms::ResetAndStay(unsigned milliseconds)
{
  // Eight is the length without the terminator; the array itself has nine bytes.
  if (!Keep(m_protocol->SetResp(reinterpret_cast<const uint8_t *>(kStayTag), 8)))
    return false;
  return Reset(milliseconds);
}

bool CTarnComms::ClearStay()
{
  // A response without bytes takes the place of the tag, so the stay request is withdrawn.
  return Keep(m_protocol->SetResp(nullptr, 0));
}

// --- Connection

CTarnModeConnection::~CTarnModeConnection() = default;

CTarnComms *CTarnModeConnection::GetComms()
{
  // The cast relies on Open being given comms of this class. The result is null until Open has
  // succeeded, which Run checks for.
  return static_cast<CTarnComms *>(GetAdapter());
}

void CTarnModeConnection::Open(IErrorMgr *errors, const CLocation &location)
{
  if (!errors || errors->HasErrors())
    return;
  // A failed Create leaves no adapter: its error is queued, and later requests on this connection
  // do nothing.
  m_adapter = CTarnComms::Create(errors, location);
}

namespace {

// The common frame of the three requests. A queued error or absent comms make it return quietly;
// only an operation that was tried and failed queues 10714.
template <class Operation> void Run(CTarnModeConnection &connection, IErrorMgr *errors, Operation operation)
{
  CTarnComms *comms = connection.GetComms();
  if (!errors || errors->HasErrors() || !comms)
    return;
  if (!operation(*comms))
    aur::cdf::ReportCommsError(*comms, errors, 0, kCommsFailedId);
}

} // namespace

void CTarnModeConnection::Reset(IErrorMgr *errors, unsigned milliseconds)
{
  Run(*this, errors, [&](CTarnComms &comms) { return comms.Reset(milliseconds); });
}

void CTarnModeConnection::ResetAndStay(IErrorMgr *errors, unsigned milliseconds)
{
  Run(*this, errors, [&](CTarnComms &comms) { return comms.ResetAndStay(milliseconds); });
}

void CTarnModeConnection::ClearStay(IErrorMgr *errors)
{
  Run(*this, errors, [](CTarnComms &comms) { return comms.ClearStay(); });
}

// --- Session

namespace {

// A free function because it runs while the session's base is being constructed, before m_serial
// has a value.
std::unique_ptr<IErrorHandler> MakeHandler(unsigned serial, bool updating)
{
  if (updating)
    return std::make_unique<aur::cdf::CErrorHandler>(DescribeSerial(serial));
  return std::make_unique<CReadModeHandler>();
}

} // namespace

CTarnModeSession::CTarnModeSession(unsigned serial, bool updating)
    : CTarnModeSessionBase(MakeHandler(serial, updating), cstring(), 0, 0), m_serial(serial)
{
  auto *engine = Impl();
  engine->SetConnection(std::make_unique<CTarnModeConnection>());
  // The hooks capture this session and read its members, so they may be called only while it is
  // fully alive.
  engine->locate = [this] { return GetDeviceLocation(); };
  engine->describe = [this] { return DescribeDevice(); };
  engine->connect = [this](const CLocation &location) { OnLocationChanged(location); };
}

CTarnModeSession::~CTarnModeSession()
{
  // Stopped here rather than left to the base destructor, which runs after m_serial and the
  // overrides used by the hooks are gone.
  StopWorker();
}

tstring CTarnModeSession::GetDescription()
{
  return DescribeDevice();
}

CLocation CTarnModeSession::GetDeviceLocation()
{
  // Looked up at each call and not stored, so a device announced at a new place is found there.
  return CDiscovery::Instance().FindLocation(m_serial);
}

tstring CTarnModeSession::DescribeDevice()
{
  return DescribeSerial(m_serial);
}

void CTarnModeSession::OnLocationChanged(const CLocation &location)
{
  // The cast matches the connection installed by the constructor. A failure to open lands in the
  // engine's own error manager.
  static_cast<CTarnModeConnection *>(Impl()->GetConnection())->Open(Impl()->GetErrorMgr(), location);
}

} // namespace VRD::comms
