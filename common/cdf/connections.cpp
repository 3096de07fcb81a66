/*
 * Forwards the operations of each kind of connection to its adapter and turns a failed call into a
 * queued error. Nearly every operation first asks Idle; then the adapter is called, and a false
 * return goes to AddLastError with the text id of that operation. So a caller can issue a row of
 * calls and look at the error queue once at the end. Message mode differs: it holds one adapter
 * for receiving and one for sending, and an asynchronous Rx leaves its state in m_pending until
 * RxWait or Close takes it.
 */
#include "cdf/connections.h"

#include "framework/err_mgr.h"
#include "framework/string_resource.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace aur::cdf {
namespace {

// Each failure id serves twice: as the error number and as the string-table text that goes with
// it.
constexpr uint32_t kCommsFailedId = 10714;
constexpr uint32_t kWriteFailedId = 10716;
constexpr uint32_t kReadFailedId = 10717;
constexpr uint32_t kTransmitFailedId = 10718;
constexpr uint32_t kReceiveFailedId = 10719;
constexpr uint32_t kVerifyFailedId = 10720;
// Used only as text: it is loaded and inserted into the kVerifyFailedId message, and no error is
// queued under this number.
constexpr UINT kDataMismatchId = 10721;
constexpr uint32_t kEraseFailedId = 10722;
constexpr uint32_t kRebaseFailedId = 10723;
constexpr uint32_t kFlushFailedId = 10724;
constexpr int32_t kReceiveBusyId = 10732;

constexpr uint32_t kEraseTimeoutMs = 20000;

// A null error manager counts as not idle, so the operations behind this test do nothing without
// one and may use errors unchecked.
bool Idle(IErrorMgr *errors)
{
  return errors && !errors->HasErrors();
}

// Reads the memory back and compares; the memory adapters of both modes share it.
template <class Comms>
void VerifyWith(Comms *comms, IErrorMgr *errors, const uint8_t *expected, uint32_t length, uint32_t area,
                uint32_t address, uint32_t *done, gw::IGWProgress *progress)
{
  // Both tests come before the buffer is made, so a call that cannot run allocates nothing and
  // leaves done untouched.
  if (!Idle(errors) || !comms)
    return;
  std::vector<uint8_t> buffer(length, 0);
  // done and progress go to the read-back, so they tell how much was read, not how much compared
  // equal.
  if (comms->Read(buffer.data(), length, area, address, done, progress)) {
    // An empty vector may give a null pointer, which memcmp must not get even for zero bytes; a
    // length of 0 therefore passes once the read succeeds. However many bytes differ, one error is
    // queued.
    if (length != 0 && std::memcmp(buffer.data(), expected, length) != 0)
      errors->AddError(1, static_cast<int32_t>(kVerifyFailedId),
                       FormatResource(kVerifyFailedId, LoadString(kDataMismatchId)));
  } else {
    // A failed read-back is queued with level 1, like a difference, whereas Read reports its own
    // failure with level 0.
    AddLastError(*comms, errors, 1, kVerifyFailedId);
  }
}

} // namespace

// --- Tarn

void CConnectionImpl<CTarnComms>::Open(IErrorMgr *errors, const CLocation &location, bool rebase)
{
  // While an error is queued the assignment is skipped, so the adapter already held stays in
  // place.
  if (Idle(errors))
    m_adapter = OpenTarnComms(errors, location, rebase);
}

void CConnectionImpl<CTarnComms>::Write(IErrorMgr *errors, const uint8_t *data, uint32_t length,
                                        uint32_t area, uint32_t address, uint32_t *done,
                                        gw::IGWProgress *progress)
{
  // The order of the tests matters: the adapter is touched only when nothing is queued and one is
  // held, and only its false return reaches AddLastError. The other forwarding operations are
  // built the same way.
  if (Idle(errors) && m_adapter && !m_adapter->Write(data, length, area, address, done, progress))
    AddLastError(*m_adapter, errors, 0, kWriteFailedId);
}

void CConnectionImpl<CTarnComms>::Read(IErrorMgr *errors, uint8_t *data, uint32_t length, uint32_t area,
                                       uint32_t address, uint32_t *done, gw::IGWProgress *progress)
{
  if (Idle(errors) && m_adapter && !m_adapter->Read(data, length, area, address, done, progress))
    AddLastError(*m_adapter, errors, 0, kReadFailedId);
}

void CConnectionImpl<CTarnComms>::Verify(IErrorMgr *errors, const uint8_t *expected, uint32_t length,
                                         uint32_t area, uint32_t address, uint32_t *done,
                                         gw::IGWProgress *progress)
{
  VerifyWith(m_adapter.get(), errors, expected, length, area, address, done, progress);
}

void CConnectionImpl<CTarnComms>::Erase(IErrorMgr *errors, uint32_t area, uint32_t address, uint32_t length,
                                        uint32_t *erased)
{
  if (Idle(errors) && m_adapter && !m_adapter->Erase(area, address, length, kEraseTimeoutMs, erased))
    AddLastError(*m_adapter, errors, 0, kEraseFailedId);
}

// The target bases are asked of the adapter at the time of the call. RebaseToDefaultBases goes to
// the fixed default pair instead; both report a failure as kRebaseFailedId.
void CConnectionImpl<CTarnComms>::RebaseToWorkingBases(IErrorMgr *errors)
{
  if (Idle(errors) && m_adapter &&
      !m_adapter->Rebase(m_adapter->GetWorkingRequestBase(), m_adapter->GetWorkingResponseBase(), 200, 1))
    AddLastError(*m_adapter, errors, 0, kRebaseFailedId);
}

void CConnectionImpl<CTarnComms>::RebaseToDefaultBases(IErrorMgr *errors)
{
  if (Idle(errors) && m_adapter && !m_adapter->Rebase(kDefaultRequestBase, kDefaultResponseBase, 200, 1))
    AddLastError(*m_adapter, errors, 0, kRebaseFailedId);
}

void CConnectionImpl<CTarnComms>::Flush(IErrorMgr *errors)
{
  if (Idle(errors) && m_adapter && !m_adapter->Flush(1000, 3))
    AddLastError(*m_adapter, errors, 0, kFlushFailedId);
}

// Nothing is closed here: the base class destructor calls Close, which also copes with a
// connection closed earlier.
CTarnModeConnection::~CTarnModeConnection() = default;

// --- Message mode

void CConnectionImpl<CMsgComms>::Close()
{
  // Waits for a receive still running on its task.
  m_pending = PendingReceive{};
  // The receiver was given a bare pointer to this adapter, so the adapter may be closed only after
  // m_pending has been emptied. A result not yet collected is dropped, and the caller's buffer and
  // count are not written. The null tests allow a second Close, as when the destructor follows an
  // explicit one.
  if (m_receive)
    m_receive->Close();
  if (m_transmit)
    m_transmit->Close();
  m_receive.reset();
  m_transmit.reset();
}

void CConnectionImpl<CMsgComms>::Open(IErrorMgr *errors, const CLocation &location, uint32_t filterId,
                                      uint32_t filterMask, uint8_t canBus, uint8_t bitRate, bool standardIds)
{
  if (!Idle(errors))
    return;
  // Both adapters go to the same location with the same bus settings, but only this one gets the
  // caller's filter; the transmit adapter is opened with 0 for both filter values. An error from
  // the first open prevents the second.
  m_receive = OpenMsgComms(errors, location, filterId, filterMask, canBus, bitRate, standardIds);
  if (Idle(errors))
    m_transmit = OpenMsgComms(errors, location, 0, 0, canBus, bitRate, standardIds);
}

void CConnectionImpl<CMsgComms>::Rx(IErrorMgr *errors, can_msg *records, uint32_t *count, uint8_t option,
                                    bool asynchronous)
{
  if (!m_receive || !Idle(errors) || !count)
    return;
  if (!asynchronous) {
    if (!m_receive->Rx(records, count, option))
      AddLastError(*m_receive, errors, 0, kReceiveFailedId);
    return;
  }
  // One asynchronous receive at a time: a second one queues the busy error and leaves the first,
  // with its buffer and count, as it was.
  if (m_pending.receiver) {
    errors->AddErrorById(1, kReceiveBusyId);
    return;
  }
  // A receive of nothing would send no request, and nothing would ever say it started.
  if (*count == 0)
    return;
  // Kept in a local until Run has returned, so m_pending never describes a receive that was not
  // started.
  auto receiver = std::make_unique<gw::CAsyncRx<CMsgComms, bool>>(m_receive.get());
  receiver->Run(*count, option);
  m_pending.receiver = std::move(receiver);
  m_pending.count = count;
  m_pending.records = records;
  // The capacity is copied now because RxWait overwrites the caller's count and must not depend on
  // what it holds by then.
  m_pending.capacity = *count;
}

void CConnectionImpl<CMsgComms>::RxWait(IErrorMgr *errors)
{
  // The state is taken out first, so every way out of this method leaves no receive pending and a
  // new Rx can start.
  PendingReceive pending = std::move(m_pending);
  // Moving empties only the unique_ptr; the bare pointers and the capacity need this reset.
  m_pending = PendingReceive{};
  if (!pending.receiver || !pending.count || !pending.records)
    return;
  if (pending.receiver->Result()) {
    const std::vector<can_msg> received = pending.receiver->Messages();
    // With room for 8 records and 10 received, n is 8 and the last two are dropped; with 3
    // received, n is 3.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(received.size(), pending.capacity));
    *pending.count = n;
    if (n != 0)
      std::memcpy(pending.records, received.data(), n * sizeof(can_msg));
  } else {
    // m_receive is still held here, because Close empties m_pending before it lets the adapter go.
    AddLastError(*m_receive, errors, 0, kReceiveFailedId);
  }
}

void CConnectionImpl<CMsgComms>::Tx(IErrorMgr *errors, const can_msg *records, uint32_t *count)
{
  if (m_transmit && Idle(errors) && count && !m_transmit->Tx(records, count))
    AddLastError(*m_transmit, errors, 0, kTransmitFailedId);
}

CMsgModeConnection::~CMsgModeConnection() = default;

// --- Message stream

void CConnectionImpl<CMsgStreamComms>::Open(IErrorMgr *errors, const CLocation &location,
                                            const tstring &programName, uint32_t filterId,
                                            uint32_t filterMask, uint8_t canBus, uint8_t bitRate,
                                            bool standardIds)
{
  if (Idle(errors))
    m_adapter =
        OpenMsgStreamComms(errors, location, programName, filterId, filterMask, canBus, bitRate, standardIds);
}

void CConnectionImpl<CMsgStreamComms>::StreamRx(IErrorMgr *errors, uint8_t option, gw::IRxControl *receiver,
                                                gw::IKeepAlive *keepAlive)
{
  // Control stays in this call for as long as the stream runs; a false return is queued with the
  // general communications text.
  if (Idle(errors) && m_adapter && !m_adapter->StreamRx(option, receiver, keepAlive))
    AddLastError(*m_adapter, errors, 0, kCommsFailedId);
}

CConnectionImpl<CMsgStreamComms>::~CConnectionImpl() = default;

// --- Small device

void CConnectionImpl<CSmallDeviceComms>::Open(IErrorMgr *errors, const CLocation &location, uint8_t canBus,
                                              uint16_t baseId, uint32_t transmitTag, uint8_t bitRate,
                                              bool flag)
{
  if (Idle(errors))
    m_adapter = OpenSmallDeviceComms(errors, location, canBus, baseId, transmitTag, bitRate, flag);
}

void CConnectionImpl<CSmallDeviceComms>::Write(IErrorMgr *errors, const uint8_t *data, uint32_t length,
                                               uint32_t area, uint32_t address, uint32_t *done,
                                               gw::IGWProgress *progress)
{
  if (Idle(errors) && m_adapter && !m_adapter->Write(data, length, area, address, done, progress))
    AddLastError(*m_adapter, errors, 0, kWriteFailedId);
}

void CConnectionImpl<CSmallDeviceComms>::Read(IErrorMgr *errors, uint8_t *data, uint32_t length,
                                              uint32_t area, uint32_t address, uint32_t *done,
                                              gw::IGWProgress *progress)
{
  if (Idle(errors) && m_adapter && !m_adapter->Read(data, length, area, address, done, progress))
    AddLastError(*m_adapter, errors, 0, kReadFailedId);
}

void CConnectionImpl<CSmallDeviceComms>::Verify(IErrorMgr *errors, const uint8_t *expected, uint32_t length,
                                                uint32_t area, uint32_t address, uint32_t *done,
                                                gw::IGWProgress *progress)
{
  VerifyWith(m_adapter.get(), errors, expected, length, area, address, done, progress);
}

CConnectionImpl<CSmallDeviceComms>::~CConnectionImpl() = default;

} // namespace aur::cdf
