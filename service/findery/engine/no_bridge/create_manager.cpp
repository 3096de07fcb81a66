// Without the USB adapter bridge in the build there is no adapter manager, as when the FTDI
// library is missing.
#include "service/findery/hesk_interfaces.h"

namespace Hesk::Manager {

USB::IManager *CreateManager(IDiscovery *, uint8_t)
{
  return nullptr;
}

} // namespace Hesk::Manager
