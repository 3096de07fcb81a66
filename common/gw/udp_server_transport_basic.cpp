/*
 * Open binds through the base class; Shutdown ends a blocked receive but keeps the handle.
 */
#include "gw/udp_server_transport_basic.h"

#include "winsock2.h"

namespace aur {

bool CUDPServerTransportBasic::Open()
{
  return OpenBound();
}

void CUDPServerTransportBasic::Shutdown()
{
  if (m_socket != INVALID_SOCKET)
    shutdown(m_socket, SD_BOTH);
}

} // namespace aur
