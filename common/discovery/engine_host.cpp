/*
 * Answers the engine's platform layer from the Windows API and routes the engine's messages into
 * the application's log. Both text conversions measure first, allocate with avahi_malloc and treat
 * an empty result like a failure, so callers have one null to test. Error texts share one string
 * per thread, whichever of the two functions produced them. Calls of uname enter at the wrapper at
 * the end and are answered by DescribeHost, which reads the version and processor once and passes
 * them to the helpers that name the system and the machine.
 */
#include "discovery/engine_host.h"

#include "framework/app_context.h"
#include "framework/log_mgr.h"
#include "framework/string_resource.h"
#include "framework/text.h"
#include "windows.h"
#include "winsock2.h"

#include <avahi-common/malloc.h>
#include <avahi-core/log.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/utsname.h>

namespace aur::discovery::engine {

const char *ErrorText(unsigned long code)
{
  // The engine puts the text inside its own log lines: without the message table's line end.
  thread_local std::string text;
  // Assigning replaces the string that an earlier result points into, so two error texts must not
  // be used in one log line. SocketErrorText goes through the same string.
  text = WideToUtf8String(WithoutLineEnd(FormatWin32Error(static_cast<DWORD>(code))));
  return text.c_str();
}

const char *SocketErrorText()
{
  // The socket error is read before anything else runs, since later calls could replace it.
  return ErrorText(static_cast<unsigned long>(WSAGetLastError()));
}

char *Utf16ToUtf8(const wchar_t *text)
{
  if (text == nullptr)
    return nullptr;
  // With length -1 the size includes the terminator: "Ü" gives 3, two bytes and the zero. Even
  // empty text gives 1, so a size below 1 is a failed conversion.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size < 1)
    return nullptr;
  char *out = static_cast<char *>(avahi_malloc(static_cast<size_t>(size)));
  if (out == nullptr)
    return nullptr;
  // Empty input passes the size test with 1 and is caught here by its first byte; the buffer goes
  // back to the allocator it came from.
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, out, size, nullptr, nullptr) < 1 || out[0] == '\0') {
    avahi_free(out);
    return nullptr;
  }
  return out;
}

wchar_t *Utf8ToUtf16(const char *text)
{
  if (text == nullptr)
    return nullptr;
  const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (size < 1)
    return nullptr;
  // The size counts wide units with the terminator, not bytes, hence the multiplication.
  auto *out = static_cast<wchar_t *>(avahi_malloc(static_cast<size_t>(size) * sizeof(wchar_t)));
  if (out == nullptr)
    return nullptr;
  if (MultiByteToWideChar(CP_UTF8, 0, text, -1, out, size) < 1 || out[0] == L'\0') {
    avahi_free(out);
    return nullptr;
  }
  return out;
}

bool IsVistaOrLater()
{
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // 5.1 fails the test and 6.0 passes. A failed query counts as the older system, which leads
  // callers to the older way of working.
  return GetVersionExW(&info) && info.dwMajorVersion >= 6;
}

namespace {

const char *SystemName(const OSVERSIONINFOA &v)
{
  // A failed version query leaves the platform at 0, which is VER_PLATFORM_WIN32s, and so ends as
  // plain "Windows".
  switch (v.dwPlatformId) {
  case VER_PLATFORM_WIN32s:
    return "Windows";
  case VER_PLATFORM_WIN32_WINDOWS:
    // Among the 4.x versions the minor number decides: 4.0 is 95, 4.10 is 98 and 4.90 is ME.
    if (v.dwMajorVersion < 4 || (v.dwMajorVersion == 4 && v.dwMinorVersion == 0))
      return "Windows 95";
    return v.dwMinorVersion >= 90 ? "Windows ME" : "Windows 98";
  case VER_PLATFORM_WIN32_NT:
    if (v.dwMajorVersion <= 3)
      return "Windows NT3x";
    if (v.dwMajorVersion == 4)
      return "Windows NT4x";
    if (v.dwMajorVersion == 5 && v.dwMinorVersion == 0)
      return "Windows 2000";
    return "Windows XP";
  default:
    return "";
  }
}

void Machine(const OSVERSIONINFOA &v, const SYSTEM_INFO &s, char *out, size_t size)
{
  switch (s.wProcessorArchitecture) {
  case PROCESSOR_ARCHITECTURE_INTEL:
    // On NT the processor level is the middle digit: level 6 gives "i686". On the 9x systems the
    // processor type is the number itself, with 386 for types not listed. Architectures without a
    // case, AMD64 among them, end as "unknown".
    if (v.dwPlatformId == VER_PLATFORM_WIN32_NT)
      std::snprintf(out, size, "i%d86", static_cast<int>(s.wProcessorLevel));
    else if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
      std::snprintf(out, size, "i%ld",
                    s.dwProcessorType == 386 || s.dwProcessorType == 486 || s.dwProcessorType == 586
                        ? static_cast<long>(s.dwProcessorType)
                        : 386L);
    else
      std::snprintf(out, size, "unknown");
    break;
  case PROCESSOR_ARCHITECTURE_MIPS:
    std::snprintf(out, size, "mips");
    break;
  case PROCESSOR_ARCHITECTURE_ALPHA:
    std::snprintf(out, size, "alpha");
    break;
  case PROCESSOR_ARCHITECTURE_PPC:
    std::snprintf(out, size, "ppc");
    break;
  default:
    std::snprintf(out, size, "unknown");
  }
}

} // namespace

namespace {

void LogToLogMgr(AvahiLogLevel level, const char *text)
{
  if (level == AVAHI_LOG_DEBUG || text == nullptr)
    return;
  // Looked up for each message, because the engine's log function is process-wide and may be
  // called while no application context exists.
  IAppContext *context = FindAppContext();
  ILogMgr *log = context ? context->GetLogMgr() : nullptr;
  if (log == nullptr)
    return;
  const int32_t ours = level == AVAHI_LOG_ERROR ? 0 : level == AVAHI_LOG_WARN ? 1 : 2;
  log->Log(ours, aur::Utf8ToWideString(text));
}

} // namespace

void RouteLogToLogMgr()
{
  avahi_set_log_function(&LogToLogMgr);
}

int DescribeHost(struct utsname *host)
{
  // Zeroed first, so a field that a later call fails to fill, such as the computer name, reads as
  // an empty string.
  std::memset(host, 0, sizeof *host);
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  std::snprintf(host->sysname, sizeof host->sysname, "%s", SystemName(version));
  std::snprintf(host->version, sizeof host->version, "%ld.%02ld", static_cast<long>(version.dwMajorVersion),
                static_cast<long>(version.dwMinorVersion));
  // The service pack is added whole or not at all. "6.01" and "Service Pack 1" need 4 + 1 + 14 =
  // 19 characters, and the strict comparison keeps a byte for the terminator.
  if (version.szCSDVersion[0] != '\0' &&
      std::strlen(host->version) + 1 + std::strlen(version.szCSDVersion) < sizeof host->version) {
    std::strcat(host->version, " ");
    std::strcat(host->version, version.szCSDVersion);
  }
  // The 9x systems keep the version in the high word of the build number: 0x040A08AE becomes
  // "build 2222".
  std::snprintf(host->release, sizeof host->release, "build %ld",
                static_cast<long>(version.dwBuildNumber & 0xFFFF));
  Machine(version, system, host->machine, sizeof host->machine);
  DWORD size = 64;
  GetComputerNameA(host->nodename, &size);
  return 0;
}

} // namespace aur::discovery::engine

// The engine's references to uname are linked here (--wrap=uname, set with the engine's
// archive); the C library's stays the system's own for everything else.
extern "C" int __wrap_uname(struct utsname *host)
{
  return aur::discovery::engine::DescribeHost(host);
}
