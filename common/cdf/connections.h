// Connections: what a session hands to every command. Each operation does nothing while an
// error is queued or no adapter is held, and queues an error with a string-table text when
// the adapter reports a failure; none returns a status.
#pragma once

#include "cdf/comms.h"
#include "gw/async_rx.h"

#include <cstdint>
#include <memory>

class IErrorMgr;

namespace aur::cdf {

template <class Comms> class CConnectionImpl;

// What every connection answers for the session engine.
template <class Comms> class CConnectionBase
{
public:
  // Open exactly while the adapter is held.
  bool IsOpen() const { return m_adapter != nullptr; }
  Comms *GetAdapter() { return m_adapter.get(); }
  // Closes the adapter, if any, then destroys it.
  void Close()
  {
    if (m_adapter)
      m_adapter->Close();
    m_adapter.reset();
  }

protected:
  ~CConnectionBase() { Close(); }
  std::unique_ptr<Comms> m_adapter;
};

template <> class CConnectionImpl<CTarnComms> : public CConnectionBase<CTarnComms>
{
public:
  // The adapter held before is replaced without being closed.
  void Open(IErrorMgr *errors, const CLocation &location, bool rebase);
  void Write(IErrorMgr *errors, const uint8_t *data, uint32_t length, uint32_t area, uint32_t address,
             uint32_t *done, gw::IGWProgress *progress);
  void Read(IErrorMgr *errors, uint8_t *data, uint32_t length, uint32_t area, uint32_t address,
            uint32_t *done, gw::IGWProgress *progress);
  // Reads back and compares: a difference is a warning (10720 with 10721).
  void Verify(IErrorMgr *errors, const uint8_t *expected, uint32_t length, uint32_t area, uint32_t address,
              uint32_t *done, gw::IGWProgress *progress);
  // Always with the 20 s erase time-out.
  void Erase(IErrorMgr *errors, uint32_t area, uint32_t address, uint32_t length, uint32_t *erased);
  void RebaseToWorkingBases(IErrorMgr *errors);
  void RebaseToDefaultBases(IErrorMgr *errors);
  void Flush(IErrorMgr *errors);
};

class CTarnModeConnection : public CConnectionImpl<CTarnComms>
{
public:
  virtual ~CTarnModeConnection();
};

template <> class CConnectionImpl<CMsgComms>
{
public:
  // Open while the receive adapter is held; the transmit adapter belongs to the same open.
  bool IsOpen() const { return m_receive != nullptr; }
  CMsgComms *GetAdapter() { return m_receive.get(); }
  CMsgComms *GetTransmitAdapter() { return m_transmit.get(); }
  // Waits for a running receive, then closes the receive and the transmit adapter.
  void Close();

  void Open(IErrorMgr *errors, const CLocation &location, uint32_t filterId, uint32_t filterMask,
            uint8_t canBus, uint8_t bitRate, bool standardIds);
  // count: capacity on entry, received on return. Asynchronously the receive runs on a task
  // and is collected by RxWait; the buffer and count must live until then.
  void Rx(IErrorMgr *errors, can_msg *records, uint32_t *count, uint8_t option, bool asynchronous);
  // Collects a pending receive, whatever is queued: at most the capacity given to Rx is copied.
  void RxWait(IErrorMgr *errors);
  void Tx(IErrorMgr *errors, const can_msg *records, uint32_t *count);
  bool IsReceivePending() const { return m_pending.receiver != nullptr; }

protected:
  ~CConnectionImpl() { Close(); }

private:
  struct PendingReceive
  {
    std::unique_ptr<gw::CAsyncRx<CMsgComms, bool>> receiver;
    uint32_t *count = nullptr;
    can_msg *records = nullptr;
    uint32_t capacity = 0;
  };
  PendingReceive m_pending;
  std::unique_ptr<CMsgComms> m_receive;
  std::unique_ptr<CMsgComms> m_transmit;
};

class CMsgModeConnection : public CConnectionImpl<CMsgComms>
{
public:
  virtual ~CMsgModeConnection();
};

template <> class CConnectionImpl<CMsgStreamComms> : public CConnectionBase<CMsgStreamComms>
{
public:
  void Open(IErrorMgr *errors, const CLocation &location, const tstring &programName, uint32_t filterId,
            uint32_t filterMask, uint8_t canBus, uint8_t bitRate, bool standardIds);
  // Returns when the stream ends.
  void StreamRx(IErrorMgr *errors, uint8_t option, gw::IRxControl *receiver, gw::IKeepAlive *keepAlive);
  ~CConnectionImpl();
};

template <> class CConnectionImpl<CSmallDeviceComms> : public CConnectionBase<CSmallDeviceComms>
{
public:
  void Open(IErrorMgr *errors, const CLocation &location, uint8_t canBus, uint16_t baseId,
            uint32_t transmitTag, uint8_t bitRate, bool flag);
  void Write(IErrorMgr *errors, const uint8_t *data, uint32_t length, uint32_t area, uint32_t address,
             uint32_t *done, gw::IGWProgress *progress);
  void Read(IErrorMgr *errors, uint8_t *data, uint32_t length, uint32_t area, uint32_t address,
            uint32_t *done, gw::IGWProgress *progress);
  void Verify(IErrorMgr *errors, const uint8_t *expected, uint32_t length, uint32_t area, uint32_t address,
              uint32_t *done, gw::IGWProgress *progress);
  ~CConnectionImpl();
};

} // namespace aur::cdf
