/*
 * Joins a gateway location, its transport and a protocol object into one adapter per mode, and
 * turns protocol statuses into results and error texts. An open first stores the location and
 * readdresses the transport, then calls the protocol. Most later calls go through Keep, which
 * stores the status and reports success for zero or above. The error text is built from that one
 * stored status, so it must be fetched before the next call overwrites it. The free open functions
 * hand an adapter out only after a successful open. The Tarn adapter also searches for the device
 * on several id bases and can move it.
 */
#include "cdf/comms.h"

#include "cdf/messages_impl.h"
#include "cdf/session.h"
#include "framework/app_context.h"
#include "framework/err_mgr.h"
#include "framework/string_resource.h"
#include "gw/status.h"

#include <fmt/xchar.h>

namespace aur::cdf {
namespace {

constexpr uint32_t kOpenFailedId = 10715;
constexpr UINT kVersionCaptionId = 10725;
constexpr UINT kOldGatewayId = 10726;
constexpr UINT kIncompatibleGatewayId = 10727;

// How every adapter opens a conversation: header flag 0, mode 1, no payload CRC.
constexpr uint8_t kHeaderFlag = 0;
constexpr uint8_t kMode = 1;
constexpr bool kPayloadCrc = false;

void UpdateTransport(CTransport &transport, const CLocation &location)
{
  if (transport.SetAddress(location.GetAddress()))
    transport.Close();
}

} // namespace

std::shared_ptr<CTransport> MakeTransport()
{
  return std::make_shared<CTransport>();
}

tstring StatusText(int32_t status)
{
  // Positive statuses are successes that carry information, so they give no text, just like zero.
  if (status >= 0)
    return tstring();
  // Every user puts the text into a sentence ("Could not open connection: {0}.") or on one
  // line, where the entry's closing line break would put the full stop on a line of its own.
  tstring text =
      WithoutLineEnd(FormatMessageText(FORMAT_MESSAGE_FROM_HMODULE, static_cast<DWORD>(status), 0));
  if (!text.empty())
    return text;
  // A status the message table lacks still gets a number: 0x80041234 is cut to its low word and
  // shown as 0x1234.
  return fmt::format(L"GW/Protocol error: {:#02x}", static_cast<uint32_t>(status) & 0xFFFF);
}

template <class P> tstring CGetLastErrorSupport<P>::GetLastErrorText() const
{
  return StatusText(m_status);
}

template <class P>
void AddLastError(const CGetLastErrorSupport<P> &comms, IErrorMgr *errors, int32_t severity, uint32_t id)
{
  // The first queued error stays the reported cause; failures that follow from it add nothing.
  if (!errors || errors->HasErrors())
    return;
  errors->AddError(severity, static_cast<int32_t>(id), FormatResource(id, comms.GetLastErrorText()));
}

// The protocol's initializer reads m_transport, so m_transport must stay declared before
// m_protocol. Both work on the same transport, which is how a new address reaches the protocol.
template <class P>
CCommsImpl<P>::CCommsImpl() : m_transport(MakeTransport()), m_protocol(std::make_unique<P>(m_transport))
{
}

// Destruction does not call the adapter's Close. An owner that needs a moved Tarn device back on
// its default bases must call Close first.
template <class P> CCommsImpl<P>::~CCommsImpl() = default;

template <class P> bool CCommsImpl<P>::Close()
{
  // Closing stores its own status, so the text of an earlier failure has to be fetched before
  // this.
  return Keep(m_protocol->Close());
}

template <class P> void CCommsImpl<P>::UpdateAddress(const CLocation &location)
{
  m_location = location;
  UpdateTransport(*m_transport, location);
}

CCommsImpl<gw::CSmallDeviceProtocol>::CCommsImpl()
    : m_first(MakeTransport()), m_second(MakeTransport()),
      m_protocol(std::make_unique<gw::CSmallDeviceProtocol>(m_first, m_second))
{
}

CCommsImpl<gw::CSmallDeviceProtocol>::~CCommsImpl() = default;

bool CCommsImpl<gw::CSmallDeviceProtocol>::Close()
{
  return Keep(m_protocol->Close());
}

void CCommsImpl<gw::CSmallDeviceProtocol>::UpdateAddress(const CLocation &location)
{
  m_location = location;
  // Both transports follow the location; with one left behind, the protocol would hold transports
  // for two different gateways.
  UpdateTransport(*m_first, location);
  UpdateTransport(*m_second, location);
}

// The template bodies are in this source file, so other sources can link only to the protocol
// types instantiated here; a new mode needs its own lines. The small device has no CCommsImpl line
// because its full specialization has ordinary members, defined above.
template class CGetLastErrorSupport<gw::CTarnProtocol>;
template class CGetLastErrorSupport<gw::CMsgProtocol>;
template class CGetLastErrorSupport<gw::CMsgStreamProtocol>;
template class CGetLastErrorSupport<gw::CSmallDeviceProtocol>;
template class CCommsImpl<gw::CTarnProtocol>;
template class CCommsImpl<gw::CMsgProtocol>;
template class CCommsImpl<gw::CMsgStreamProtocol>;
template void AddLastError(const CGetLastErrorSupport<gw::CTarnProtocol> &, IErrorMgr *, int32_t, uint32_t);
template void AddLastError(const CGetLastErrorSupport<gw::CMsgProtocol> &, IErrorMgr *, int32_t, uint32_t);
template void AddLastError(const CGetLastErrorSupport<gw::CMsgStreamProtocol> &, IErrorMgr *, int32_t,
                           uint32_t);
template void AddLastError(const CGetLastErrorSupport<gw::CSmallDeviceProtocol> &, IErrorMgr *, int32_t,
                           uint32_t);

// --- Tarn

CTarnComms::~CTarnComms() = default;

bool CTarnComms::Close()
{
  // The move back needs the conversation that the base Close ends, so it comes first. The base
  // Close then stores its status over that of the move.
  if (m_rebased)
    Rebase(kDefaultRequestBase, kDefaultResponseBase, 200, 3);
  return CCommsImpl::Close();
}

bool CTarnComms::Attempt(uint16_t request, uint16_t response, bool closeFirst, bool rebase)
{
  // An earlier attempt may have opened the conversation and failed only at the move, so it is
  // closed before other bases are tried. A failed close ends this attempt with the close's status.
  if (closeFirst && !Close())
    return false;
  const CLocation &l = m_location;
  if (!Keep(m_protocol->Open(request, response, l.GetCANInterface(), l.GetSetSize(), l.GetExamineSize(),
                             l.GetOverlap(), l.GetBitrateIndex(), kHeaderFlag, kSessionTimeout, kMode,
                             kPayloadCrc)))
    return false;
  if (!rebase)
    return true;
  // One short try is enough here, because a failure lets Open go on to the next pair of bases.
  if (Rebase(m_workingRequest, m_workingResponse, 200, 1)) {
    m_status = 0;
    return true;
  }
  // Rebase also fails on a positive status. Without this replacement Open would return that
  // status, and its callers would take the failed attempt for a success.
  m_status = gw::GW_E_NO_RESPONSE;
  return false;
}

int32_t CTarnComms::Open(const CLocation &location, bool rebase)
{
  // This comes before the attempts because they read their CAN settings, and the device type and
  // serial number for a move, from the stored location.
  UpdateAddress(location);
  const uint16_t request = location.GetRequestBase();
  const uint16_t response = location.GetResponseBase();
  // Both bases must match for a pair to count as tried. With the preset working bases, an
  // announced 0x370/0x360 skips the third attempt, while a mixed 0x3F0/0x360 gets one.
  const bool tried = (request == kDefaultRequestBase && response == kDefaultResponseBase) ||
                     (request == m_workingRequest && response == m_workingResponse);
  // Each attempt at a silent gateway takes seconds; a stopping session's owner waits for them.
  bool opened = Attempt(kDefaultRequestBase, kDefaultResponseBase, false, rebase);
  // A device that an earlier conversation moved and did not move back answers here rather than on
  // the default bases.
  if (!opened && !IsSessionStopping())
    opened = Attempt(m_workingRequest, m_workingResponse, true, rebase);
  if (!opened && !tried && !IsSessionStopping())
    opened = Attempt(request, response, true, rebase);
  // Only a successful open with rebase makes Close move the device. One that was found on the
  // working bases without rebase is left there.
  m_rebased = opened && rebase;
  // If no attempt succeeded, this is the error of the last one made, since a failed Attempt leaves
  // an error status behind.
  return m_status;
}

// The protocol takes the area as a single byte, here and in Read and Erase, so callers must keep
// it within 0 to 255.
bool CTarnComms::Write(const uint8_t *data, uint32_t length, uint32_t area, uint32_t address, uint32_t *done,
                       gw::IGWProgress *progress)
{
  return Keep(m_protocol->Set(data, length, static_cast<uint8_t>(area), address, done, progress));
}

bool CTarnComms::Read(uint8_t *data, uint32_t length, uint32_t area, uint32_t address, uint32_t *done,
                      gw::IGWProgress *progress)
{
  return Keep(m_protocol->Examine(data, length, static_cast<uint8_t>(area), address, done, progress));
}

bool CTarnComms::Erase(uint32_t area, uint32_t address, uint32_t length, uint32_t timeoutMs, uint32_t *erased)
{
  return Keep(m_protocol->Erase(static_cast<uint8_t>(area), address, length, timeoutMs, erased));
}

// Sends nothing. The new bases count from the next Open or RebaseToWorkingBases, so set them
// before opening.
void CTarnComms::SetBases(uint16_t request, uint16_t response)
{
  m_workingRequest = request;
  m_workingResponse = response;
}

bool CTarnComms::Rebase(uint16_t request, uint16_t response, uint32_t timeoutMs, uint32_t tries)
{
  // Each base travels as one byte without its low four bits: 0x370 is sent as 0x37 and 0x3E0 as
  // 0x3E. Bases must therefore be multiples of 16 below 0x1000. Type and serial number say which
  // device is to move.
  m_status = m_protocol->Rebase(m_location.GetDeviceType(), m_location.GetSerialNumber(),
                                static_cast<uint8_t>(request >> 4), static_cast<uint8_t>(response >> 4),
                                timeoutMs, tries);
  return m_status == 0;
}

// Leaves m_rebased alone, so Close does not undo this move by itself; the caller pairs it with
// RebaseToDefaultBases.
bool CTarnComms::RebaseToWorkingBases()
{
  return Rebase(m_workingRequest, m_workingResponse, 1000, 3);
}

bool CTarnComms::RebaseToDefaultBases()
{
  return Rebase(kDefaultRequestBase, kDefaultResponseBase, 1000, 3);
}

bool CTarnComms::Flush(uint32_t timeoutMs, uint32_t tries)
{
  return Keep(m_protocol->Flush(timeoutMs, tries));
}

// --- Message mode

CMsgComms::~CMsgComms() = default;

int32_t CMsgComms::Open(const CLocation &location, uint32_t filterId, uint32_t filterMask, uint8_t canBus,
                        uint8_t bitRate, bool standardIds, uint8_t sessionTimeout)
{
  UpdateAddress(location);
  // The result of Keep is dropped because callers get the full status, in which a positive value
  // can carry information.
  Keep(m_protocol->Open(filterId, filterMask, canBus, location.GetSetSize(), location.GetExamineSize(),
                        location.GetOverlap(), bitRate, standardIds, kHeaderFlag, sessionTimeout, kMode,
                        kPayloadCrc));
  return m_status;
}

bool CMsgComms::Rx(can_msg *records, uint32_t *count, uint8_t option)
{
  // An empty buffer succeeds without a protocol call, and the last status stays that of the call
  // before.
  if (*count == 0)
    return true;
  unsigned int received = 0;
  const bool ok = Rx(records, *count, option, &received);
  // A receive on this thread leaves the started signal set; take it, so that the next
  // background receive waits for its own.
  m_protocol->WaitRxStarted();
  *count = ok ? received : 0;
  return ok;
}

// When this runs on a background thread, it writes the plain status member from there. Read the
// last status or error text only after that receive has ended.
bool CMsgComms::Rx(can_msg *records, unsigned int capacity, unsigned char option, unsigned int *received)
{
  return Keep(m_protocol->Rx(records, capacity, option, received));
}

bool CMsgComms::Tx(const can_msg *records, uint32_t *count)
{
  // The number to send is taken from count before the call, so the same variable can also serve as
  // the protocol's output.
  return Keep(m_protocol->Tx(records, *count, count));
}

// A wait uses up the started signal, so call this once for each background receive.
void CMsgComms::WaitRxStarted()
{
  m_protocol->WaitRxStarted();
}

// --- Message stream

CMsgStreamComms::~CMsgStreamComms() = default;

int32_t CMsgStreamComms::Open(const CLocation &location, uint32_t filterId, uint32_t filterMask,
                              uint8_t canBus, uint8_t bitRate, bool standardIds, uint8_t sessionTimeout)
{
  UpdateAddress(location);
  Keep(m_protocol->Open(filterId, filterMask, canBus, bitRate, standardIds, kHeaderFlag, sessionTimeout,
                        kMode, kPayloadCrc));
  return m_status;
}

bool CMsgStreamComms::StreamRx(uint8_t option, gw::IRxControl *receiver, gw::IKeepAlive *keepAlive)
{
  // The status is stored only when the stream has ended; until then GetLastStatus still gives that
  // of the call before.
  return Keep(m_protocol->StreamRx(option, receiver, keepAlive));
}

// --- Small device

CSmallDeviceComms::~CSmallDeviceComms() = default;

int32_t CSmallDeviceComms::Open(const CLocation &location, uint8_t canBus, uint16_t baseId,
                                uint32_t transmitTag, uint8_t bitRate, uint8_t sessionTimeout, bool flag)
{
  UpdateAddress(location);
  Keep(m_protocol->Open(canBus, location.GetSetSize(), location.GetExamineSize(), location.GetOverlap(),
                        baseId, transmitTag, bitRate, sessionTimeout, flag));
  return m_status;
}

bool CSmallDeviceComms::Write(const uint8_t *data, uint32_t length, uint32_t area, uint32_t address,
                              uint32_t *done, gw::IGWProgress *progress)
{
  return Keep(m_protocol->Write(data, length, static_cast<uint8_t>(area), address, done, progress));
}

bool CSmallDeviceComms::Read(uint8_t *data, uint32_t length, uint32_t area, uint32_t address, uint32_t *done,
                             gw::IGWProgress *progress)
{
  return Keep(m_protocol->Read(data, length, static_cast<uint8_t>(area), address, done, progress, length));
}

// --- Open functions

namespace {

// Takes the adapter over, so a failed one is destroyed on return; its error text is therefore
// fetched first. If an error was queued already, the caller gets null and no new error.
template <class Comms>
std::unique_ptr<Comms> Opened(std::unique_ptr<Comms> comms, IErrorMgr *errors, int32_t status)
{
  if (status >= 0)
    return comms;
  AddLastError(*comms, errors, 0, kOpenFailedId);
  return nullptr;
}

} // namespace

std::unique_ptr<CTarnComms> OpenTarnComms(IErrorMgr *errors, const CLocation &location, bool rebase)
{
  auto comms = std::make_unique<CTarnComms>();
  // The open is a statement of its own because argument order is not fixed: inside the call below,
  // comms could already have been moved from when Open is called.
  const int32_t status = comms->Open(location, rebase);
  return Opened(std::move(comms), errors, status);
}

std::unique_ptr<CMsgComms> OpenMsgComms(IErrorMgr *errors, const CLocation &location, uint32_t filterId,
                                        uint32_t filterMask, uint8_t canBus, uint8_t bitRate,
                                        bool standardIds)
{
  auto comms = std::make_unique<CMsgComms>();
  const int32_t status =
      comms->Open(location, filterId, filterMask, canBus, bitRate, standardIds, kSessionTimeout);
  return Opened(std::move(comms), errors, status);
}

std::unique_ptr<CMsgStreamComms> OpenMsgStreamComms(IErrorMgr *errors, const CLocation &location,
                                                    const tstring &programName, uint32_t filterId,
                                                    uint32_t filterMask, uint8_t canBus, uint8_t bitRate,
                                                    bool standardIds)
{
  auto comms = std::make_unique<CMsgStreamComms>();
  const int32_t status =
      comms->Open(location, filterId, filterMask, canBus, bitRate, standardIds, kSessionTimeout);
  const HWND owner = GetAppContext()->GetMainWindow();
  // This is tested before the general failure, which would queue an error as well. Callers must
  // check the returned pointer, since an empty error queue does not prove that the open succeeded.
  if (status == gw::GW_E_INVALID_VERSION) {
    ShowMessageBox(owner, FormatResource(kIncompatibleGatewayId, programName).c_str(),
                   LoadString(kVersionCaptionId).c_str(), nullptr, MB_ICONERROR);
    return nullptr;
  }
  if (status < 0)
    return Opened(std::move(comms), errors, status);
  // An old gateway is only a notice: the conversation is already open when the box appears, and
  // the adapter is still returned.
  if (status == gw::GW_S_OLD_GATEWAY)
    ShowMessageBox(owner, FormatResource(kOldGatewayId, programName).c_str(),
                   LoadString(kVersionCaptionId).c_str(), nullptr, MB_ICONINFORMATION);
  return comms;
}

std::unique_ptr<CSmallDeviceComms> OpenSmallDeviceComms(IErrorMgr *errors, const CLocation &location,
                                                        uint8_t canBus, uint16_t baseId, uint32_t transmitTag,
                                                        uint8_t bitRate, bool flag)
{
  auto comms = std::make_unique<CSmallDeviceComms>();
  const int32_t status = comms->Open(location, canBus, baseId, transmitTag, bitRate, kSessionTimeout, flag);
  // A positive status counts as opened here and is not passed on; a caller that needs it asks the
  // adapter's GetLastStatus before making another call.
  return Opened(std::move(comms), errors, status);
}

} // namespace aur::cdf
