// A client of the discovery service in a process of its own, for the tests that end it
// (SIGKILL): it activates the service, sets the adapter bit rate given, enables adapter
// discovery and adds a service type, releases the service when asked ("release"), says
// "ready" and waits to be killed.
#include "discovery/discovery_service.h"

#include <combaseapi.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char **argv)
{
  if (argc != 2 && argc != 3)
    return 2;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IAurDiscoveryService2 *service = nullptr;
  if (FAILED(CoCreateInstance(__uuidof(AurDiscoveryService), nullptr, CLSCTX_ALL,
                              __uuidof(IAurDiscoveryService2), reinterpret_cast<void **>(&service))))
    return 3;
  BSTR type = SysAllocString(L"_aurik-gw-can._udp");
  if (FAILED(service->put_HeskBitrate(static_cast<BYTE>(std::atoi(argv[1])))) ||
      FAILED(service->EnableHeskDiscovery(1)) || FAILED(service->AddServiceType(type)))
    return 4;
  SysFreeString(type);
  if (argc == 3)
    service->Release();
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;)
    pause();
}
