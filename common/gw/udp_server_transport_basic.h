// The server side of a UDP gateway conversation: a socket bound to the stored local address
// (port 0 takes one the system chooses) that receives from and answers any source.
#pragma once

#include "gw/udp_transport_basic.h"

namespace aur {

class CUDPServerTransportBasic : public CUDPTransportBasic
{
public:
  // Binds instead of connecting; afterwards GetAddress holds the bound port.
  bool Open() override;
  const CIPAddress &GetAddress() const { return m_address; }
  // Ends a receive blocked on the socket without closing it, so that another thread may still
  // be inside a call on it.
  void Shutdown();
};

} // namespace aur
