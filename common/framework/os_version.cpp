#include "framework/system.h"

namespace aur {
namespace {

// The system refuses a structure whose size field is not set, so it is set after zeroing.
bool QueryVersion(DWORD &major, DWORD &minor)
{
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(&info))
    return false;
  major = info.dwMajorVersion;
  minor = info.dwMinorVersion;
  return true;
}

} // namespace

bool IsWindowsXP()
{
  DWORD major = 0, minor = 0;
  return QueryVersion(major, minor) && major == 5;
}

bool IsVistaOrLater()
{
  DWORD major = 0, minor = 0;
  return QueryVersion(major, minor) && major >= 6;
}

bool IsWindows7To81()
{
  DWORD major = 0, minor = 0;
  return QueryVersion(major, minor) && major == 6 && minor != 0;
}

bool IsWindows8()
{
  DWORD major = 0, minor = 0;
  return QueryVersion(major, minor) && major == 6 && minor >= 2;
}

bool IsWindows10()
{
  DWORD major = 0, minor = 0;
  return QueryVersion(major, minor) && major == 10;
}

} // namespace aur
