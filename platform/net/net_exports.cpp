// The network modules as built-in modules, so that callers find their functions by name.
#include "icmpapi.h"
#include "iphlpapi.h"
#include "mswsock.h"
#include "platform/kernel/builtin_modules.h"
#include "winsock2.h"
#include "ws2tcpip.h"

// Each entry makes one function findable by its own name: GetProcAddress on the handle for
// "Iphlpapi.dll" gives the address of the linked NotifyIpInterfaceChange, while a name that has no
// entry gives null. A function that callers look up this way therefore needs an entry here. The
// ICMP calls belong to this module, as in Windows, though icmpapi.h declares them.
AUR_BUILTIN_EXPORTS(iphlpapi, "iphlpapi.dll", AUR_EXPORT(GetAdaptersAddresses), AUR_EXPORT(NotifyAddrChange),
                    AUR_EXPORT(CancelIPChangeNotify), AUR_EXPORT(NotifyIpInterfaceChange),
                    AUR_EXPORT(CancelMibChangeNotify2), AUR_EXPORT(IcmpCreateFile),
                    AUR_EXPORT(Icmp6CreateFile), AUR_EXPORT(IcmpCloseHandle), AUR_EXPORT(IcmpSendEcho2),
                    AUR_EXPORT(Icmp6SendEcho2), AUR_EXPORT(IcmpParseReplies), AUR_EXPORT(Icmp6ParseReplies))

AUR_BUILTIN_EXPORTS(ws2_32, "ws2_32.dll", AUR_EXPORT(WSAStartup), AUR_EXPORT(WSACleanup),
                    AUR_EXPORT(WSAGetLastError), AUR_EXPORT(WSASetLastError), AUR_EXPORT(WSAIoctl),
                    AUR_EXPORT(WSASendTo), AUR_EXPORT(WSACreateEvent), AUR_EXPORT(WSACloseEvent),
                    AUR_EXPORT(WSASetEvent), AUR_EXPORT(WSAResetEvent), AUR_EXPORT(WSAEventSelect),
                    AUR_EXPORT(WSAEnumNetworkEvents), AUR_EXPORT(closesocket), AUR_EXPORT(ioctlsocket))
