/*
 * Wraps the UDP transport and copies its traffic into the process-wide log when there is one. The
 * log is looked up on each transfer, so a transport also writes to a log that a later one created.
 */
#include "gw/logging_transport.h"

#include "framework/app_context.h"
#include "framework/prefs_mgr.h"
#include "gw/traffic_log.h"

namespace aur::gw {

CTransport::CTransport()
{
  IPrefsMgr *prefs = GetAppContext()->GetPrefsMgr();
  if (!prefs)
    return;
  const cstring name = prefs->MakeAppName("GWTransportLoggingEnabled");
  if (prefs->GetIntValue(name.c_str(), 0) != 0)
    CTrafficLog::MakeOnce("Aurik.Comms");
}

CTransport::~CTransport() = default;

bool CTransport::Open()
{
  return m_udp.Open();
}

bool CTransport::Close()
{
  return m_udp.Close();
}

bool CTransport::Recv(uint8_t *buffer, int32_t capacity, uint32_t *received)
{
  const bool ok = m_udp.Recv(buffer, capacity, received);
  // Runs whether or not the receive succeeded; the length comes from received, so a null pointer
  // means no entry.
  if (CTrafficLog *log = CTrafficLog::Get(); log && received)
    log->Write("r", buffer, *received);
  return ok;
}

bool CTransport::Send(const uint8_t *data, uint32_t length)
{
  // Written before the send, so a datagram whose send fails is logged too.
  if (CTrafficLog *log = CTrafficLog::Get())
    log->Write("w", data, length);
  return m_udp.Send(data, length);
}

bool CTransport::WaitReadable(uint32_t milliseconds)
{
  return m_udp.WaitReadable(milliseconds);
}

bool CTransport::SetAddress(const CIPAddress &address)
{
  return m_udp.SetAddress(address);
}

} // namespace aur::gw
