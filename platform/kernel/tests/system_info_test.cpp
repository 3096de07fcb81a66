// The reported version, processors, memory and computer name.
#include <cctype>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <windows.h>

namespace {

// Checks the Win32 calls that report version, processors, memory and computer name, either against
// fixed values or against what the host's POSIX calls return. The version is expected to be the
// constant 6.2.9200 on every machine, while page size and computer name are compared with sysconf
// and gethostname. The tests share no state: each fills its own structures, and a size or length
// field has to be set before a call is expected to succeed. Where a refusal is expected, the last
// error is read straight afterwards, before another call can replace it.
TEST(Version, ReportsWindows8WhateverTheStructure)
{
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwMajorVersion, 6u);
  EXPECT_EQ(info.dwMinorVersion, 2u);
  EXPECT_EQ(info.dwBuildNumber, 9200u);
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(info.szCSDVersion[0], L'\0');

  OSVERSIONINFOEXW extended{};
  extended.dwOSVersionInfoSize = sizeof(extended);
  // A non-zero value is planted so that the zero expected below proves the call wrote the extended
  // part. In a zeroed structure the check would pass even if that part were left untouched.
  extended.wServicePackMajor = 99;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&extended)));
  EXPECT_EQ(extended.dwMajorVersion, 6u);
  EXPECT_EQ(extended.wServicePackMajor, 0);
  EXPECT_EQ(extended.wProductType, VER_NT_WORKSTATION);

  OSVERSIONINFOA narrow{};
  narrow.dwOSVersionInfoSize = sizeof(narrow);
  ASSERT_TRUE(GetVersionExA(&narrow));
  EXPECT_EQ(narrow.dwMinorVersion, 2u);
  OSVERSIONINFOEXA narrowExtended{};
  narrowExtended.dwOSVersionInfoSize = sizeof(narrowExtended);
  narrowExtended.wServicePackMajor = 99;
  narrowExtended.szCSDVersion[0] = 'x';
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&narrowExtended)));
  EXPECT_EQ(narrowExtended.dwBuildNumber, 9200u);
  EXPECT_EQ(narrowExtended.szCSDVersion[0], '\0');
  EXPECT_EQ(narrowExtended.wServicePackMajor, 0);
  EXPECT_EQ(narrowExtended.wProductType, VER_NT_WORKSTATION);
  OSVERSIONINFOA wideSized{};
  // The wide structure holds its service pack text in wide characters, so its size matches neither
  // narrow form.
  wideSized.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  EXPECT_FALSE(GetVersionExA(&wideSized)) << "the narrow form takes only the narrow sizes";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  OSVERSIONINFOW unsized{};
  EXPECT_FALSE(GetVersionExW(&unsized)) << "a structure whose size is not set is refused";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // The low byte is the major version, the next byte the minor and the high word the build, so
  // 6.2.9200 packs to 0x23F00206.
  const DWORD packed = GetVersion();
  EXPECT_EQ(LOBYTE(LOWORD(packed)), 6);
  EXPECT_EQ(HIBYTE(LOWORD(packed)), 2);
  EXPECT_EQ(HIWORD(packed), 9200);
}

// VerifyVersionInfoW compares major, minor and service pack as one version.
TEST(Version, VerifyComparesHierarchically)
{
  struct Case
  {
    DWORD major, minor;
    WORD servicePack;
    BYTE condition;
    bool expected;
  };
  // The first field that differs decides. 5.9 sp3 passes "greater or equal" because 6 beats 5
  // before the 9 and the 3 count, while comparing each field alone would fail on 2 against 9. For
  // 6.2 sp1 the first two fields tie, which leaves 0 against 1 and a refusal.
  const Case cases[] = {
      {6, 0, 0, VER_GREATER_EQUAL, true},
      {6, 2, 0, VER_GREATER_EQUAL, true},
      {6, 3, 0, VER_GREATER_EQUAL, false},
      {5, 9, 3, VER_GREATER_EQUAL, true},
      {10, 0, 0, VER_GREATER_EQUAL, false},
      {6, 2, 1, VER_GREATER_EQUAL, false},
      {6, 2, 0, VER_EQUAL, true},
      {6, 1, 0, VER_EQUAL, false},
      {6, 3, 0, VER_LESS, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + " sp" +
                 std::to_string(c.servicePack));
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof(wanted);
    wanted.dwMajorVersion = c.major;
    wanted.dwMinorVersion = c.minor;
    wanted.wServicePackMajor = c.servicePack;
    // Each call folds the condition for one field into the mask built so far, so the result must
    // be passed on to the next call.
    DWORDLONG mask = 0;
    mask = VerSetConditionMask(mask, VER_MAJORVERSION, c.condition);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, c.condition);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, c.condition);
    SetLastError(0);
    EXPECT_EQ(VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) !=
                  FALSE,
              c.expected);
    if (!c.expected) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OLD_WIN_VERSION));
    }
  }
  OSVERSIONINFOEXW wanted{};
  wanted.dwOSVersionInfoSize = sizeof(wanted);
  wanted.dwPlatformId = VER_PLATFORM_WIN32_NT;
  EXPECT_TRUE(VerifyVersionInfoW(&wanted, VER_PLATFORMID, VerSetConditionMask(0, VER_PLATFORMID, VER_EQUAL)));
  // An empty set of fields is an argument error, not a comparison that trivially succeeds.
  EXPECT_FALSE(VerifyVersionInfoW(&wanted, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_ARGUMENTS));
}

TEST(SystemInfo, ProcessorsAndPages)
{
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  EXPECT_GE(info.dwNumberOfProcessors, 1u);
  // The mask has one bit per processor and no room beyond 64, so 8 processors give 8 set bits and
  // 96 give 64.
  EXPECT_EQ(static_cast<DWORD>(__builtin_popcountll(info.dwActiveProcessorMask)),
            std::min<DWORD>(info.dwNumberOfProcessors, 64));
  EXPECT_EQ(info.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
  EXPECT_LT(info.lpMinimumApplicationAddress, info.lpMaximumApplicationAddress);
#if defined(__x86_64__)
  EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
  EXPECT_GE(info.wProcessorLevel, 6);
#endif
  SYSTEM_INFO native{};
  GetNativeSystemInfo(&native);
  EXPECT_EQ(native.dwNumberOfProcessors, info.dwNumberOfProcessors);
}

TEST(SystemInfo, MemoryStatusChecksItsLength)
{
  MEMORYSTATUSEX status{};
  // The length is still zero here, which is the reason for the refusal; the same structure is
  // accepted once it is set.
  EXPECT_FALSE(GlobalMemoryStatusEx(&status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  status.dwLength = sizeof(status);
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  // Amounts differ between machines, so only loose bounds and the relations between the fields are
  // checked.
  EXPECT_GT(status.ullTotalPhys, 16ULL * 1024 * 1024);
  EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
  EXPECT_LE(status.dwMemoryLoad, 100u);
  EXPECT_GE(status.ullTotalPageFile, status.ullTotalPhys);
  EXPECT_GT(status.ullTotalVirtual, 0u);
  EXPECT_LT(status.ullAvailVirtual, status.ullTotalVirtual);
}

// Builds the expected name from the host name by cutting at the first dot, keeping at most 15
// characters and upper-casing them: "build-server-node01.lan" becomes "BUILD-SERVER-NO". Without a
// dot, find returns npos and substr keeps the whole name.
std::wstring ExpectedComputerName()
{
  char host[256] = {};
  // Passing one byte less than the array keeps a final zero even if a long name is truncated
  // without a terminator.
  gethostname(host, sizeof(host) - 1);
  std::string name(host);
  name = name.substr(0, name.find('.')).substr(0, MAX_COMPUTERNAME_LENGTH);
  std::wstring wide;
  for (char c : name)
    wide += static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(c)));
  return wide;
}

TEST(ComputerName, UpperCaseAndBufferRules)
{
  const std::wstring expected = ExpectedComputerName();
  ASSERT_FALSE(expected.empty());

  WCHAR buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  // On input the size is the capacity in characters, terminator included; on success it becomes
  // the length without it.
  DWORD size = ARRAYSIZE(buffer);
  ASSERT_TRUE(GetComputerNameW(buffer, &size));
  EXPECT_EQ(std::wstring(buffer), expected);
  EXPECT_EQ(size, expected.size()) << "the length without the terminator";

  // One character short: refused, with the size that is needed.
  WCHAR small[MAX_COMPUTERNAME_LENGTH + 1] = {L'?'};
  // For a six-character name this offers 6, which leaves no room for the terminator, and the call
  // must answer 7.
  size = static_cast<DWORD>(expected.size());
  EXPECT_FALSE(GetComputerNameW(small, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(size, expected.size() + 1);
  EXPECT_EQ(small[0], L'?') << "nothing written";

  char narrow[64] = {};
  size = sizeof(narrow);
  ASSERT_TRUE(GetComputerNameA(narrow, &size));
  EXPECT_EQ(std::string(narrow), std::string(expected.begin(), expected.end()));
  // A null buffer with size zero is the way to ask for the needed size.
  size = 0;
  EXPECT_FALSE(GetComputerNameA(nullptr, &size));
  EXPECT_EQ(size, expected.size() + 1);
}

} // namespace
