// The mode sessions an application creates: each supplies the engine with its error handler,
// how its gateway is found and described, and how its connection is opened.
#pragma once

#include "cdf/connections.h"
#include "cdf/session.h"

#include <cstdint>
#include <memory>

namespace aur::cdf {

using CTarnSession = CSession<ITarnModeCommand>;

class CTarnModeSessionBase : public CSession<ITarnModeCommand>
{
public:
  CTarnModeSessionBase(std::unique_ptr<IErrorHandler> &&handler, const cstring &gateway, uint8_t canBus,
                       uint8_t bitRate);
  ~CTarnModeSessionBase() override;

  // Asks the worker to close the connection at once and waits the settle delay on the calling
  // thread; commands call it after a request that restarts the device.
  void Settle() { OnSettle(); }

protected:
  virtual void OnSettle();
};

class CTarnModeSession : public CTarnModeSessionBase
{
public:
  // A Tarn device behind a named gateway, interactive, opened without rebase.
  CTarnModeSession(const cstring &gateway, const cstring &name, uint8_t canBus, uint8_t bitRate);
  // A device found by its own service type and instance name.
  CTarnModeSession(const cstring &serviceType, const cstring &instanceName, uint8_t bitRate, bool interactive,
                   bool rebase);
  ~CTarnModeSession() override;

  discovery::comms::CLocation FindLocation();
  tstring DescribeGateway();
  void Connect(const discovery::comms::CLocation &location);

private:
  cstring m_serviceType;
  cstring m_instanceName;
  bool m_rebase = false;
};

class CMsgModeSession : public CSession<IMsgModeCommand>
{
public:
  CMsgModeSession(const cstring &name, const cstring &gateway, uint32_t filterId, uint32_t filterMask,
                  uint8_t canBus, uint8_t bitRate, bool standardIds);
  CMsgModeSession(std::unique_ptr<IErrorHandler> &&handler, const cstring &name, const cstring &gateway,
                  uint32_t filterId, uint32_t filterMask, uint8_t canBus, uint8_t bitRate, bool standardIds);
  ~CMsgModeSession() override;

  discovery::comms::CLocation FindLocation();
  tstring DescribeGateway();
  void Connect(const discovery::comms::CLocation &location);

private:
  uint32_t m_filterId;
  uint32_t m_filterMask;
  bool m_standardIds;
};

// Streamed capture: every error goes to the status bar and the session retries until the
// command is cancelled.
class CMsgStreamModeSession : public CSession<IMsgStreamModeCommand>
{
public:
  CMsgStreamModeSession(const tstring &programName, const cstring &gateway, uint32_t filterId,
                        uint32_t filterMask, uint8_t canBus, uint8_t bitRate, bool standardIds);
  ~CMsgStreamModeSession() override;

  discovery::comms::CLocation FindLocation();
  tstring DescribeGateway();
  void Connect(const discovery::comms::CLocation &location);

private:
  tstring m_programName;
  uint32_t m_filterId;
  uint32_t m_filterMask;
  bool m_standardIds;
};

class CSmallDeviceModeSession : public CSession<ISmallDeviceModeCommand>
{
public:
  CSmallDeviceModeSession(const cstring &gateway, uint8_t canBus, uint16_t baseId, uint32_t transmitTag,
                          uint8_t bitRate, bool interactive, bool flag);
  CSmallDeviceModeSession(std::unique_ptr<IErrorHandler> &&handler, const cstring &gateway, uint8_t canBus,
                          uint16_t baseId, uint32_t transmitTag, uint8_t bitRate, bool flag);
  ~CSmallDeviceModeSession() override;

  // "CAN small device (0x502, 0x503) via G" for base 0x500 behind gateway G.
  tstring GetDescription() override;
  // Only while nothing of the session is queued or running; an open connection keeps its ids.
  void SetBaseAddress(uint16_t baseId);

  discovery::comms::CLocation FindLocation();
  tstring DescribeGateway();
  void Connect(const discovery::comms::CLocation &location);

private:
  std::atomic<uint16_t> m_baseId;
  uint32_t m_transmitTag;
  bool m_flag;
};

} // namespace aur::cdf
