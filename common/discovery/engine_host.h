// Small services of the host for the engine's platform layer: error texts, UTF-8 conversions
// and the Windows version test.
#pragma once

#include <cwchar>

struct utsname;

namespace aur::discovery::engine {

// The system's text for the code, in a buffer of the calling thread (valid until its next call).
const char *ErrorText(unsigned long code);
// The same for WSAGetLastError.
const char *SocketErrorText();

// Allocated with the engine's allocator and owned by the caller; none for no input or an
// empty result.
char *Utf16ToUtf8(const wchar_t *text);
wchar_t *Utf8ToUtf16(const char *text);

// Windows Vista or later.
bool IsVistaOrLater();

// From now on the engine's messages (joining groups, packets it refuses, socket trouble) go to
// the application's log manager: errors and warnings at their level, notices and information
// as information, debugging lines nowhere; without a log manager they are dropped. Process-wide,
// as the engine's log function is.
void RouteLogToLogMgr();

// The engine's description of the host (its HINFO record, and the host name it falls back to
// when the computer is called "localhost") as the Windows system describes itself: system name
// "Windows XP" on every NT system from 5.1 on, the version as "6.02", "build n", the machine
// from the processor, the computer name. The engine's calls of uname come here; always 0.
int DescribeHost(struct utsname *host);

} // namespace aur::discovery::engine
