/*
 * Defines the kinds of session, which differ in how they find their gateway, which arguments open
 * the connection and how errors are handled. Each constructor gives CSession an error handler and
 * then binds three closures to the engine: one finds the location, one describes the gateway and
 * one connects. The closures hold a plain pointer to the session and read its members. Each
 * destructor therefore stops the worker before those members are destroyed.
 */
#include "cdf/mode_sessions.h"

#include "cdf/error_handlers.h"
#include "discovery/device_identity.h"
#include "discovery/session_discovery.h"

#include <fmt/xchar.h>

namespace aur::cdf {
namespace {

using discovery::comms::CLocation;

tstring Wide(const cstring &text)
{
  return tstring(static_cast<const std::string &>(text));
}

// The closures capture only the session and call its member functions.
template <class Session> void Bind(Session *session)
{
  // Nothing here keeps the session alive, so the closures are valid only as long as the session
  // itself.
  auto *engine = session->Impl();
  engine->locate = [session] { return session->FindLocation(); };
  engine->describe = [session] { return session->DescribeGateway(); };
  engine->connect = [session](const CLocation &location) { session->Connect(location); };
}

CLocation GatewayLocation(const cstring &gateway)
{
  return CDiscovery::Instance().GetLocation(kGatewayServiceType, gateway);
}

} // namespace

// --- Tarn

CTarnModeSessionBase::CTarnModeSessionBase(std::unique_ptr<IErrorHandler> &&handler, const cstring &gateway,
                                           uint8_t canBus, uint8_t bitRate)
    : CSession(this, std::move(handler), gateway, canBus, bitRate)
{
}

CTarnModeSessionBase::~CTarnModeSessionBase()
{
  // For a CTarnModeSession this is the second call, as its own destructor has already made one.
  StopWorker();
}

void CTarnModeSessionBase::OnSettle()
{
  Queue(nullptr, {});
  CDelayT<ITarnModeCommand> settle(kSettleDelay);
  // The delay is executed directly here rather than queued, and gets null for all three arguments.
  settle.Execute(nullptr, nullptr, nullptr);
}

// Reaches a gateway by name: the gateway serves as the instance name under the fixed gateway
// service type, while the name given goes only into the handler's description.
CTarnModeSession::CTarnModeSession(const cstring &gateway, const cstring &name, uint8_t canBus,
                                   uint8_t bitRate)
    : CTarnModeSessionBase(std::make_unique<CErrorHandler>(Describe(Wide(name), Wide(gateway))), gateway,
                           canBus, bitRate),
      m_serviceType(kGatewayServiceType), m_instanceName(gateway), m_rebase(false)
{
  aur::cdf::Bind(this);
}

namespace {

std::unique_ptr<IErrorHandler> TarnHandler(const cstring &instanceName, bool interactive)
{
  // The interactive handler lets the user end the retries. The other one posts each error to the
  // status bar and answers true, true, false for the first three errors. That count covers the
  // handler's whole life, so three errors in one pass use it up as well.
  if (interactive)
    return std::make_unique<CErrorHandler>(Describe(Wide(instanceName), tstring()));
  return std::make_unique<CErrorHandlerNonInteractive>(CErrorLimit<3, CShowError>());
}

} // namespace

// Reaches any service type directly: the base gets no gateway name and CAN bus 0, and Connect
// passes neither on. The lookup uses the service type and instance name stored here.
CTarnModeSession::CTarnModeSession(const cstring &serviceType, const cstring &instanceName, uint8_t bitRate,
                                   bool interactive, bool rebase)
    : CTarnModeSessionBase(TarnHandler(instanceName, interactive), cstring(), 0, bitRate),
      m_serviceType(serviceType), m_instanceName(instanceName), m_rebase(rebase)
{
  aur::cdf::Bind(this);
}

CTarnModeSession::~CTarnModeSession()
{
  // Cannot be left to the base destructor: by then m_serviceType and m_instanceName, which
  // FindLocation reads, are already destroyed.
  StopWorker();
}

CLocation CTarnModeSession::FindLocation()
{
  // Asks discovery on every call and keeps no result, so a reconnect uses the location known at
  // that moment.
  return CDiscovery::Instance().GetLocation(m_serviceType, m_instanceName);
}

tstring CTarnModeSession::DescribeGateway()
{
  return Describe(Wide(m_instanceName), tstring());
}

void CTarnModeSession::Connect(const CLocation &location)
{
  Impl()->GetConnection()->Open(Impl()->GetErrorMgr(), location, m_rebase);
}

// --- Message mode

CMsgModeSession::CMsgModeSession(const cstring &name, const cstring &gateway, uint32_t filterId,
                                 uint32_t filterMask, uint8_t canBus, uint8_t bitRate, bool standardIds)
    : CMsgModeSession(std::make_unique<CErrorHandler>(Describe(Wide(name), Wide(gateway))), name, gateway,
                      filterId, filterMask, canBus, bitRate, standardIds)
{
}

// The name is unused here, since it matters only for the description that the other constructor
// builds. That constructor delegates to this one, so the closures are bound in one place.
CMsgModeSession::CMsgModeSession(std::unique_ptr<IErrorHandler> &&handler, const cstring &,
                                 const cstring &gateway, uint32_t filterId, uint32_t filterMask,
                                 uint8_t canBus, uint8_t bitRate, bool standardIds)
    : CSession(this, std::move(handler), gateway, canBus, bitRate), m_filterId(filterId),
      m_filterMask(filterMask), m_standardIds(standardIds)
{
  aur::cdf::Bind(this);
}

CMsgModeSession::~CMsgModeSession()
{
  // Connect reads the filter members, so the worker has to end while they still exist.
  StopWorker();
}

CLocation CMsgModeSession::FindLocation()
{
  return GatewayLocation(Impl()->GetGateway());
}

tstring CMsgModeSession::DescribeGateway()
{
  return Describe(Wide(Impl()->GetGateway()), tstring());
}

void CMsgModeSession::Connect(const CLocation &location)
{
  Impl()->GetConnection()->Open(Impl()->GetErrorMgr(), location, m_filterId, m_filterMask,
                                Impl()->GetCanBus(), Impl()->GetBitRate(), m_standardIds);
}

// --- Message stream

CMsgStreamModeSession::CMsgStreamModeSession(const tstring &programName, const cstring &gateway,
                                             uint32_t filterId, uint32_t filterMask, uint8_t canBus,
                                             uint8_t bitRate, bool standardIds)
    : CSession(this, std::make_unique<CErrorHandlerNonInteractive>(CShowError()), gateway, canBus, bitRate),
      m_programName(programName), m_filterId(filterId), m_filterMask(filterMask), m_standardIds(standardIds)
{
  aur::cdf::Bind(this);
}

CMsgStreamModeSession::~CMsgStreamModeSession()
{
  StopWorker();
}

CLocation CMsgStreamModeSession::FindLocation()
{
  return GatewayLocation(Impl()->GetGateway());
}

tstring CMsgStreamModeSession::DescribeGateway()
{
  return Describe(Wide(Impl()->GetGateway()), tstring());
}

void CMsgStreamModeSession::Connect(const CLocation &location)
{
  Impl()->GetConnection()->Open(Impl()->GetErrorMgr(), location, m_programName, m_filterId, m_filterMask,
                                Impl()->GetCanBus(), Impl()->GetBitRate(), m_standardIds);
}

// --- Small device

namespace {

std::unique_ptr<IErrorHandler> SmallDeviceHandler(const cstring &gateway, bool interactive)
{
  if (interactive)
    return std::make_unique<CErrorHandler>(Wide(FormatDeviceName(gateway)));
  // Like the limit of the Tarn sessions, this gives up at the third error, but nothing appears in
  // the status bar.
  return std::make_unique<CErrorHandlerNonInteractive>(CErrorLimit<3, CNoOp>());
}

} // namespace

CSmallDeviceModeSession::CSmallDeviceModeSession(const cstring &gateway, uint8_t canBus, uint16_t baseId,
                                                 uint32_t transmitTag, uint8_t bitRate, bool interactive,
                                                 bool flag)
    : CSmallDeviceModeSession(SmallDeviceHandler(gateway, interactive), gateway, canBus, baseId, transmitTag,
                              bitRate, flag)
{
}

CSmallDeviceModeSession::CSmallDeviceModeSession(std::unique_ptr<IErrorHandler> &&handler,
                                                 const cstring &gateway, uint8_t canBus, uint16_t baseId,
                                                 uint32_t transmitTag, uint8_t bitRate, bool flag)
    : CSession(this, std::move(handler), gateway, canBus, bitRate), m_baseId(baseId),
      m_transmitTag(transmitTag), m_flag(flag)
{
  aur::cdf::Bind(this);
}

CSmallDeviceModeSession::~CSmallDeviceModeSession()
{
  StopWorker();
}

tstring CSmallDeviceModeSession::GetDescription()
{
  // Loaded once, so both numbers come from the same base even if SetBaseAddress runs meanwhile. A
  // base of 0x640 gives 0x642 and 0x643; a small one is padded, so 0x10 gives 0x012 and 0x013.
  const unsigned base = m_baseId.load();
  return fmt::format(L"CAN small device (0x{:03X}, 0x{:03X}) via {}", base + 2, base + 3,
                     static_cast<const std::wstring &>(DescribeGateway()));
}

void CSmallDeviceModeSession::SetBaseAddress(uint16_t baseId)
{
  // Only stores the value: the description shows it at once, but a connection gets it when Connect
  // next runs. The member is atomic, so this may be called while the worker reads it.
  m_baseId.store(baseId);
}

CLocation CSmallDeviceModeSession::FindLocation()
{
  return GatewayLocation(Impl()->GetGateway());
}

tstring CSmallDeviceModeSession::DescribeGateway()
{
  return Describe(Wide(Impl()->GetGateway()), tstring());
}

void CSmallDeviceModeSession::Connect(const CLocation &location)
{
  // The base is read at the time of connecting, not when the session was made, so a changed
  // address takes effect with the next connection.
  Impl()->GetConnection()->Open(Impl()->GetErrorMgr(), location, Impl()->GetCanBus(), m_baseId.load(),
                                m_transmitTag, Impl()->GetBitRate(), m_flag);
}

} // namespace aur::cdf
