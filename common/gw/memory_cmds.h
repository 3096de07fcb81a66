// The memory commands of the memory-access protocol: chunked set (code 3) and examine
// (code 4), and the single-request erase (5), rebase (11) and set-response (10).
#pragma once

#include "gw/async_cmd.h"
#include "gw/progress.h"
#include "gw/sync_cmd.h"

namespace aur::gw {

class CMemReqCmd : public CAsyncCmd
{
public:
  CMemReqCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t code, uint8_t session,
             uint16_t chunkLimit, uint8_t window, uint32_t total);

  CMemReqCmd &SetProgress(CProgress *progress);
  CMemReqCmd &SetVersionMajor(uint8_t major);
  CMemReqCmd &SetMemorySpace(uint8_t space);
  CMemReqCmd &SetAddress(uint32_t address);
  CMemReqCmd &SetOptions(uint8_t options);
  CMemReqCmd &SetData(uint8_t *data);
  // Receives the completed byte count after every answered chunk; set to 0 here.
  CMemReqCmd &SetResult(uint32_t *result);

  bool HasDataCrc() const override;
  // Adds the data settings of one new request.
  virtual void AttachData(CPacket &packet) = 0;

protected:
  void BuildRequest(CPacket &packet, uint16_t chunk) override;
  void Report();

  CProgress *m_progress = nullptr;
  uint8_t m_major = 0;
  uint8_t m_space = 0;
  uint32_t m_address = 0;
  uint8_t m_options = 0;
  uint8_t *m_data = nullptr;
  uint32_t *m_result = nullptr;
};

class CSetCmd : public CMemReqCmd
{
public:
  CSetCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session, uint16_t chunkLimit,
          uint8_t window, uint32_t total);

  int32_t Decode(const CResponseHeader &header, const uint8_t *data, uint32_t dataLength) override;
  void AttachData(CPacket &packet) override;
};

class CExamineCmd : public CMemReqCmd
{
public:
  CExamineCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session,
              uint16_t chunkLimit, uint8_t window, uint32_t total);

  CExamineCmd &SetDestination(uint8_t *destination);
  // Copies at most what the request asked for; a longer answer is a bad packet, so the
  // caller's buffer is never overrun.
  int32_t Decode(const CResponseHeader &header, const uint8_t *data, uint32_t dataLength) override;
  void AttachData(CPacket &packet) override;

private:
  uint8_t *m_destination = nullptr;
};

class CEraseCmd : public CSyncCmd
{
public:
  CEraseCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session, uint32_t address,
            uint32_t length, uint8_t space, uint32_t timeoutMs);
  void Encode() override;

private:
  uint32_t m_address;
  uint32_t m_length;
  uint8_t m_space;
};

class CRebaseCmd : public CSyncCmd
{
public:
  CRebaseCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session,
             uint8_t versionMinor, uint8_t deviceType, uint16_t serial, uint8_t requestBase,
             uint8_t responseBase, uint32_t timeoutMs, uint32_t tries);
  void Encode() override;

private:
  uint8_t m_fields[6];
};

class CSetRespCmd : public CSyncCmd
{
public:
  CSetRespCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session,
              const uint8_t *data, uint8_t length);
  void Encode() override;

private:
  const uint8_t *m_data;
  uint8_t m_length;
};

} // namespace aur::gw
