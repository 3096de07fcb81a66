/*
 * Finds out whether IPv6 works by sending an echo to the loopback address, and on systems before
 * Vista offers to install it. CheckIPv6Support drives the rest: version test, ping, question to
 * the user, installer, second ping, message. The version test comes first, so later systems are
 * accepted without any ping.
 */
#include "framework/ipv6_check.h"

#include "framework/path.h"
#include "framework/string_resource.h"

#include <icmpapi.h>
#include <shlobj.h>
#include <vector>
#include <ws2tcpip.h>

namespace aur {
namespace {

// String-table ids; the question's text is a format that receives the program's title.
constexpr UINT kInstallQuestion = 10691;
constexpr UINT kCheckCaption = 10692;
constexpr UINT kInstalled = 10693;
constexpr UINT kNotInstalled = 10694;
constexpr DWORD kInstallerWaitMs = 300 * 1000;
constexpr DWORD kPingTimeoutMs = 10;

const char kPayload[] = "Aurik-PING";

bool IsVistaOrLater()
{
  OSVERSIONINFOEXW wanted{};
  wanted.dwOSVersionInfoSize = sizeof wanted;
  wanted.dwMajorVersion = 6;
  wanted.dwMinorVersion = 0;
  wanted.wServicePackMajor = 0;
  DWORDLONG conditions = 0;
  conditions = VerSetConditionMask(conditions, VER_MAJORVERSION, VER_GREATER_EQUAL);
  conditions = VerSetConditionMask(conditions, VER_MINORVERSION, VER_GREATER_EQUAL);
  conditions = VerSetConditionMask(conditions, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, conditions);
}

// Opens a handle of its own, so the ping after an installation does not depend on one opened
// before it. A failed open needs no test here, since the ping answers false for an invalid handle.
bool PingOnce()
{
  HANDLE icmp = Icmp6CreateFile();
  const bool answered = PingIPv6Loopback(icmp);
  if (icmp != INVALID_HANDLE_VALUE)
    IcmpCloseHandle(icmp);
  return answered;
}

} // namespace

bool PingIPv6Loopback(HANDLE icmp)
{
  if (icmp == INVALID_HANDLE_VALUE)
    return false;
  const DWORD requestSize = sizeof kPayload;
  // The payload is 11 bytes with its terminating null, which makes this buffer 71 bytes.
  std::vector<BYTE> reply(requestSize + 24 + 36, 0);
  sockaddr_in6 source{};
  source.sin6_family = AF_INET6;
  sockaddr_in6 destination{};
  destination.sin6_family = AF_INET6;
  // Setting the last of the 16 address bytes to 1 gives ::1; the source stays the unspecified
  // address.
  destination.sin6_addr.s6_addr[15] = 1;
  IP_OPTION_INFORMATION options{};
  options.Ttl = 255;
  // With no event and no completion routine the call blocks until a reply or the timeout.
  const DWORD replies = Icmp6SendEcho2(icmp, nullptr, nullptr, nullptr, &source, &destination,
                                       const_cast<char *>(kPayload), static_cast<WORD>(requestSize), &options,
                                       reply.data(), static_cast<DWORD>(reply.size()), kPingTimeoutMs);
  if (replies == 0)
    return false;
  // The raw buffer has to be parsed before it can be read as an ICMPV6_ECHO_REPLY. A reply may
  // still report a failure, hence the status test that follows.
  if (Icmp6ParseReplies(reply.data(), static_cast<DWORD>(reply.size())) == 0)
    return false;
  return reinterpret_cast<const ICMPV6_ECHO_REPLY *>(reply.data())->Status == IP_SUCCESS;
}

bool PingIPv6LoopbackRepeatedly(HANDLE icmp, unsigned count)
{
  // Stops at the first failure; with count 0 the handle is not even looked at.
  for (unsigned i = 0; i < count; ++i)
    if (!PingIPv6Loopback(icmp))
      return false;
  return true;
}

bool InstallIPv6()
{
  if (IsVistaOrLater())
    return false;
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_SYSTEM, nullptr, 0, folder)))
    return false;
  const CPath installer(tstring(folder), L"ipv6.exe");
  // The program is named on its own and quoted in the command line, so no folder name can
  // change which program runs or what it is told.
  tstring commandLine = installer.Quoted() + L" install";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own modifiable buffer.
  if (!CreateProcessW(installer.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return false;
  bool answered = false;
  // Success is judged by the ping, not by the installer's exit code. After five minutes the wait
  // ends with false, and the installer is left running.
  if (WaitForSingleObject(process.hProcess, kInstallerWaitMs) == WAIT_OBJECT_0)
    answered = PingOnce();
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return answered;
}

bool CheckIPv6Support(const tstring &title)
{
  if (IsVistaOrLater())
    return true;
  HANDLE icmp = Icmp6CreateFile();
  // Each way out after this point has to call close once, as nothing releases the handle
  // automatically.
  const auto close = [&icmp] {
    if (icmp != INVALID_HANDLE_VALUE)
      IcmpCloseHandle(icmp);
  };
  if (PingIPv6Loopback(icmp)) {
    close();
    return true;
  }
  const tstring caption = LoadString(kCheckCaption);
  if (MessageBoxW(nullptr, FormatString(LoadString(kInstallQuestion), title).c_str(), caption.c_str(),
                  MB_YESNO | MB_ICONQUESTION) != IDYES) {
    close();
    return false;
  }
  // The user's consent comes before this call, because InstallIPv6 itself asks nothing.
  const bool installed = InstallIPv6();
  MessageBoxW(nullptr, LoadString(installed ? kInstalled : kNotInstalled).c_str(), caption.c_str(),
              installed ? MB_ICONINFORMATION : MB_ICONERROR);
  close();
  return installed;
}

} // namespace aur
