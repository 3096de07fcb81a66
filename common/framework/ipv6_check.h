// The start-up check that the system can send IPv6 packets: systems before Vista had IPv6 as
// an optional part, and without it the programs reach no gateway. On older systems the user is
// offered the system's installer.
#pragma once

#include "framework/tstring.h"

#include <windows.h>

namespace aur {

// True when the program may go on; title names the program in the question.
bool CheckIPv6Support(const tstring &title);
// One echo to ::1 answered with success.
bool PingIPv6Loopback(HANDLE icmp);
// count echoes answered in a row (true for 0).
bool PingIPv6LoopbackRepeatedly(HANDLE icmp, unsigned count);
// Runs the system's installer (never on Vista or later) and pings again afterwards.
bool InstallIPv6();

} // namespace aur
