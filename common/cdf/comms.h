// Comms adapters: the one object through which a connection talks to a gateway. Each owns the
// transport(s) and the protocol object of one mode, remembers the location it was last opened
// at and the status of its last protocol call, and turns that status into text.
#pragma once

#include "gw/logging_transport.h"
#include "discovery/location.h"
#include "framework/tstring.h"
#include "gw/can_msg.h"
#include "gw/msg_protocol.h"
#include "gw/msg_stream_protocol.h"
#include "gw/progress.h"
#include "gw/rx_control.h"
#include "gw/small_device_protocol.h"
#include "gw/tarn_protocol.h"
#include "gw/udp_transport_basic.h"

#include <cstdint>
#include <memory>

class IErrorMgr;

namespace aur::cdf {

using discovery::comms::CLocation;

// Every adapter opens with this session time-out (seconds).
inline constexpr uint8_t kSessionTimeout = 5;
// Where an untouched Tarn device answers, and where Open may move it.
inline constexpr uint16_t kDefaultRequestBase = 0x3F0;
inline constexpr uint16_t kDefaultResponseBase = 0x3E0;
inline constexpr uint16_t kWorkingRequestBase = 0x370;
inline constexpr uint16_t kWorkingResponseBase = 0x360;

// The UDP transport of one gateway conversation; the one place that chooses its class.
// Every connection's transport: UDP, copied into the traffic log when the user switched it on.
using CTransport = aur::gw::CTransport;
std::shared_ptr<CTransport> MakeTransport();

template <class P> class CGetLastErrorSupport
{
public:
  // Empty after a success; the program's message-table text (without the entry's line end) for
  // a status it knows, else "GW/Protocol error: 0x.." with the status's low 16 bits.
  tstring GetLastErrorText() const;
  int32_t GetLastStatus() const { return m_status; }

protected:
  int32_t m_status = 0;
};

tstring StatusText(int32_t status);

template <class P> class CCommsImpl : public CGetLastErrorSupport<P>
{
public:
  CCommsImpl();
  virtual ~CCommsImpl();
  CCommsImpl(const CCommsImpl &) = delete;
  CCommsImpl &operator=(const CCommsImpl &) = delete;

  virtual bool Close();
  const CLocation &GetLocation() const { return m_location; }
  P *GetProtocol() { return m_protocol.get(); }

protected:
  // Keeps the location; a transport whose address changes is closed, so the protocol's open
  // reopens it there.
  void UpdateAddress(const CLocation &location);
  bool Keep(int32_t status)
  {
    this->m_status = status;
    return status >= 0;
  }

  std::shared_ptr<CTransport> m_transport;
  std::unique_ptr<P> m_protocol;
  CLocation m_location;
};

template <> class CCommsImpl<gw::CSmallDeviceProtocol> : public CGetLastErrorSupport<gw::CSmallDeviceProtocol>
{
public:
  CCommsImpl();
  virtual ~CCommsImpl();
  CCommsImpl(const CCommsImpl &) = delete;
  CCommsImpl &operator=(const CCommsImpl &) = delete;

  virtual bool Close();
  const CLocation &GetLocation() const { return m_location; }

protected:
  void UpdateAddress(const CLocation &location);
  bool Keep(int32_t status)
  {
    m_status = status;
    return status >= 0;
  }

  std::shared_ptr<CTransport> m_first;
  std::shared_ptr<CTransport> m_second;
  std::unique_ptr<gw::CSmallDeviceProtocol> m_protocol;
  CLocation m_location;
};

class CTarnComms : public CCommsImpl<gw::CTarnProtocol>
{
public:
  ~CTarnComms() override;
  // Moves a device that Open moved back to the default bases first (result ignored).
  bool Close() override;
  // Tries the default bases, then the working ones, then the announced ones; with rebase the
  // device is moved to the working bases. The last status.
  virtual int32_t Open(const CLocation &location, bool rebase);
  virtual bool Write(const uint8_t *data, uint32_t length, uint32_t area, uint32_t address, uint32_t *done,
                     gw::IGWProgress *progress);
  virtual bool Read(uint8_t *data, uint32_t length, uint32_t area, uint32_t address, uint32_t *done,
                    gw::IGWProgress *progress);
  virtual bool Erase(uint32_t area, uint32_t address, uint32_t length, uint32_t timeoutMs, uint32_t *erased);
  virtual void SetBases(uint16_t request, uint16_t response);
  // True only for status 0.
  virtual bool Rebase(uint16_t request, uint16_t response, uint32_t timeoutMs, uint32_t tries);
  virtual bool RebaseToWorkingBases();
  virtual bool RebaseToDefaultBases();
  virtual bool Flush(uint32_t timeoutMs, uint32_t tries);

  uint16_t GetWorkingRequestBase() const { return m_workingRequest; }
  uint16_t GetWorkingResponseBase() const { return m_workingResponse; }
  bool IsRebased() const { return m_rebased; }

private:
  bool Attempt(uint16_t request, uint16_t response, bool closeFirst, bool rebase);

  uint16_t m_workingRequest = kWorkingRequestBase;
  uint16_t m_workingResponse = kWorkingResponseBase;
  bool m_rebased = false;
};

class CMsgComms : public CCommsImpl<gw::CMsgProtocol>
{
public:
  ~CMsgComms() override;
  virtual int32_t Open(const CLocation &location, uint32_t filterId, uint32_t filterMask, uint8_t canBus,
                       uint8_t bitRate, bool standardIds, uint8_t sessionTimeout);
  // count: the buffer's capacity in records on entry, the number received on return.
  virtual bool Rx(can_msg *records, uint32_t *count, uint8_t option);
  virtual bool Tx(const can_msg *records, uint32_t *count);
  // The form a background receive (gw::CAsyncRx) runs.
  bool Rx(can_msg *records, unsigned int capacity, unsigned char option, unsigned int *received);
  void WaitRxStarted();
};

class CMsgStreamComms : public CCommsImpl<gw::CMsgStreamProtocol>
{
public:
  ~CMsgStreamComms() override;
  virtual int32_t Open(const CLocation &location, uint32_t filterId, uint32_t filterMask, uint8_t canBus,
                       uint8_t bitRate, bool standardIds, uint8_t sessionTimeout);
  // Returns when the receiver ends the stream or the stream fails.
  virtual bool StreamRx(uint8_t option, gw::IRxControl *receiver, gw::IKeepAlive *keepAlive);
};

class CSmallDeviceComms : public CCommsImpl<gw::CSmallDeviceProtocol>
{
public:
  ~CSmallDeviceComms() override;
  virtual int32_t Open(const CLocation &location, uint8_t canBus, uint16_t baseId, uint32_t transmitTag,
                       uint8_t bitRate, uint8_t sessionTimeout, bool flag);
  virtual bool Write(const uint8_t *data, uint32_t length, uint32_t area, uint32_t address, uint32_t *done,
                     gw::IGWProgress *progress);
  virtual bool Read(uint8_t *data, uint32_t length, uint32_t area, uint32_t address, uint32_t *done,
                    gw::IGWProgress *progress);
};

// Open functions: a new adapter, opened; empty when the open failed, which queues error 10715
// (the message-stream open shows a box for an incompatible gateway and queues nothing).
std::unique_ptr<CTarnComms> OpenTarnComms(IErrorMgr *errors, const CLocation &location, bool rebase);
std::unique_ptr<CMsgComms> OpenMsgComms(IErrorMgr *errors, const CLocation &location, uint32_t filterId,
                                        uint32_t filterMask, uint8_t canBus, uint8_t bitRate,
                                        bool standardIds);
std::unique_ptr<CMsgStreamComms> OpenMsgStreamComms(IErrorMgr *errors, const CLocation &location,
                                                    const tstring &programName, uint32_t filterId,
                                                    uint32_t filterMask, uint8_t canBus, uint8_t bitRate,
                                                    bool standardIds);
std::unique_ptr<CSmallDeviceComms> OpenSmallDeviceComms(IErrorMgr *errors, const CLocation &location,
                                                        uint8_t canBus, uint16_t baseId, uint32_t transmitTag,
                                                        uint8_t bitRate, bool flag);

// Unless an error is queued already, queues string id formatted with the adapter's last error
// text as {0}, with that id as the code. ReportCommsError is the same function.
template <class P>
void AddLastError(const CGetLastErrorSupport<P> &comms, IErrorMgr *errors, int32_t severity, uint32_t id);
template <class P>
void ReportCommsError(const CGetLastErrorSupport<P> &comms, IErrorMgr *errors, int32_t severity, uint32_t id)
{
  AddLastError(comms, errors, severity, id);
}

} // namespace aur::cdf
