// Processors, memory, the reported Windows version and the computer name.
#include "errhandlingapi.h"
#include "platform/kernel/reported_version.h"
#include "sysinfoapi.h"
#include "utf.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <limits.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// Programs whose manifest names no supported system are told 6.2, build 9200. Tests of code
// written for older systems may set another version (reported_version.h).
std::atomic<DWORD> kMajorVersion{6};
std::atomic<DWORD> kMinorVersion{2};
constexpr DWORD kBuildNumber = 9200;
// Shared by FillVersionInfo and VerifyVersionInfoW, so that what is reported and what is verified
// agree.
constexpr WORD kSuiteMask = VER_SUITE_SINGLEUSERTS;
constexpr BYTE kProductType = VER_NT_WORKSTATION;

// The first and last usable byte, both inclusive; GlobalMemoryStatusEx derives the size of the
// address space from them.
constexpr uintptr_t kLowestAddress = 0x10000;
constexpr uintptr_t kHighestAddress = 0x7FFFFFFEFFFF;
constexpr DWORD kAllocationGranularity = 0x10000;

// Only x86 builds fill in the level and revision, from CPUID leaf 1. Elsewhere, or when the leaf
// is missing, they keep the zeros of the caller's structure.
void FillProcessor(SYSTEM_INFO &info)
{
#if defined(__x86_64__)
  info.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  info.dwProcessorType = PROCESSOR_AMD_X8664;
#elif defined(__i386__)
  info.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
  info.dwProcessorType = PROCESSOR_INTEL_PENTIUM;
#elif defined(__aarch64__)
  info.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#elif defined(__arm__)
  info.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM;
#else
  info.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    // The extended family is added only to a base of 0xF, and the extended model forms the high
    // four bits for family 6 and from 0xF up. For example, eax 0x906EA gives family 6, model 0x9E
    // and stepping 0xA, so the level is 6 and the revision 0x9E0A.
    unsigned family = (eax >> 8) & 0xF;
    unsigned model = (eax >> 4) & 0xF;
    if (family == 0xF)
      family += (eax >> 20) & 0xFF;
    if (family == 0x6 || family >= 0xF)
      model += ((eax >> 16) & 0xF) << 4;
    info.wProcessorLevel = static_cast<WORD>(family);
    info.wProcessorRevision = static_cast<WORD>((model << 8) | (eax & 0xF));
  }
#endif
}

// The processors this process may run on.
void FillProcessors(SYSTEM_INFO &info)
{
  cpu_set_t set;
  CPU_ZERO(&set);
  DWORD count = 0;
  DWORD_PTR mask = 0;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &set)) {
        ++count;
        // Processors beyond the width of the mask are counted but have no bit in it, so the count
        // can exceed the number of bits set.
        if (cpu < static_cast<int>(sizeof(DWORD_PTR) * CHAR_BIT))
          mask |= DWORD_PTR(1) << cpu;
      }
    }
  }
  // Without a usable affinity set, the processors online are taken to be numbered from 0: 4 of
  // them give the mask 0xF. A count as large as the mask's width is handled apart, because a shift
  // by the full width is undefined.
  if (count == 0) {
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    count = online > 0 ? static_cast<DWORD>(online) : 1;
    mask = count >= sizeof(DWORD_PTR) * CHAR_BIT ? ~DWORD_PTR(0) : (DWORD_PTR(1) << count) - 1;
  }
  info.dwNumberOfProcessors = count;
  info.dwActiveProcessorMask = mask;
}

struct MemoryFigures
{
  uint64_t total{0};
  uint64_t available{0};
  uint64_t swapTotal{0};
  uint64_t swapFree{0};
};

// Reads the figures in bytes from /proc/meminfo, and replaces all four with those of sysinfo when
// the total or the available memory is lacking there. If both sources fail, they remain zero.
MemoryFigures ReadMemory()
{
  MemoryFigures figures;
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  uint64_t kilobytes = 0;
  bool haveAvailable = false;
  // A key is read with its colon, as in "MemTotal: 2048 kB", which gives 2097152 bytes. The loop
  // ends at the end of the file or at the first line that does not have this form.
  while (meminfo >> key >> kilobytes) {
    if (key == "MemTotal:")
      figures.total = kilobytes * 1024;
    else if (key == "MemAvailable:") {
      figures.available = kilobytes * 1024;
      haveAvailable = true;
    } else if (key == "SwapTotal:")
      figures.swapTotal = kilobytes * 1024;
    else if (key == "SwapFree:")
      figures.swapFree = kilobytes * 1024;
    // Drops the rest of the line, such as the unit, so that the next read starts at a key.
    meminfo.ignore(256, '\n');
  }
  if (figures.total == 0 || !haveAvailable) {
    struct sysinfo system
    {
    };
    if (sysinfo(&system) == 0) {
      // sysinfo counts in units of mem_unit bytes; widening before the multiplication keeps large
      // totals from overflowing where long has 32 bits.
      figures.total = uint64_t(system.totalram) * system.mem_unit;
      figures.available = uint64_t(system.freeram + system.bufferram) * system.mem_unit;
      figures.swapTotal = uint64_t(system.totalswap) * system.mem_unit;
      figures.swapFree = uint64_t(system.freeswap) * system.mem_unit;
    }
  }
  // GlobalMemoryStatusEx subtracts available from total without a sign, so available must never be
  // the larger.
  figures.available = std::min(figures.available, figures.total);
  return figures;
}

// The first field of statm is the whole virtual size in pages. If it can't be read, the result is
// 0 and the address space counts as unused.
uint64_t ProcessVirtualSize()
{
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// The reported value stands on the left: VER_GREATER_EQUAL holds when ours is at least theirs. A
// condition of 0, VER_AND or VER_OR is never met here; the suite test handles the last two itself.
bool Compare(BYTE condition, uint64_t ours, uint64_t theirs)
{
  switch (condition) {
  case VER_EQUAL:
    return ours == theirs;
  case VER_GREATER:
    return ours > theirs;
  case VER_GREATER_EQUAL:
    return ours >= theirs;
  case VER_LESS:
    return ours < theirs;
  case VER_LESS_EQUAL:
    return ours <= theirs;
  default:
    return false;
  }
}

// Reads back the three bits that VerSetConditionMask stored for a type. VER_BUILDNUMBER is 4, so
// its index is 2 and its condition lies in bits 6 to 8. typeBit must not be 0, for which
// __builtin_ctz is undefined.
BYTE ConditionFor(DWORDLONG conditionMask, DWORD typeBit)
{
  unsigned index = static_cast<unsigned>(__builtin_ctz(typeBit));
  return static_cast<BYTE>((conditionMask >> (3 * index)) & 7);
}

// The host name as Windows gives a NetBIOS name: the first label, upper case, at most 15.
std::wstring ComputerName()
{
  // One byte is kept back from gethostname and stays zero, so the name is terminated even when it
  // is cut off.
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof(host) - 1) != 0)
    return {};
  std::string name(host);
  // "build-07.example.net" becomes "build-07"; without a dot, find gives npos and substr keeps the
  // whole name.
  name = name.substr(0, name.find('.'));
  std::wstring wide = aur::platform::Upcase(aur::platform::Utf8ToUtf16(name));
  if (wide.size() > MAX_COMPUTERNAME_LENGTH)
    wide.resize(MAX_COMPUTERNAME_LENGTH);
  return wide;
}

// Copies the name when the buffer (in characters, the terminator included) holds it; else
// reports the size it needs.
template <class Char> BOOL CopyName(const std::basic_string<Char> &name, Char *buffer, LPDWORD size)
{
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The size means two things on return: for "BUILD-07" a failure reports 9, with the terminator,
  // and a success 8, without it. A null buffer is thus a way to ask for the size.
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  *size = needed - 1;
  return TRUE;
}

// GetVersionEx for either width: Info is the structure the caller may pass, InfoEx the
// extended one that starts with it.
template <class Info, class InfoEx> BOOL FillVersionInfo(Info *info)
{
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The size set by the caller tells which structure it passed, so it must be filled in before the
  // call. The extended fields are written only for the larger size, as they would lie past the end
  // of the smaller one.
  const DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof(Info) && size != sizeof(InfoEx)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  info->dwMajorVersion = kMajorVersion;
  info->dwMinorVersion = kMinorVersion;
  info->dwBuildNumber = kBuildNumber;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::fill(std::begin(info->szCSDVersion), std::end(info->szCSDVersion), 0);
  if (size == sizeof(InfoEx)) {
    auto *extended = reinterpret_cast<InfoEx *>(info);
    extended->wServicePackMajor = 0;
    extended->wServicePackMinor = 0;
    extended->wSuiteMask = kSuiteMask;
    extended->wProductType = kProductType;
    extended->wReserved = 0;
  }
  return TRUE;
}

} // namespace

// Changes what GetVersion, GetVersionEx and VerifyVersionInfoW answer from now on. Keep both
// numbers below 256, as GetVersion gives each one byte without masking. They are stored one after
// the other, so set them before other threads ask for the version.
void aur::platform::SetReportedVersion(DWORD major, DWORD minor)
{
  kMajorVersion = major;
  kMinorVersion = minor;
}

extern "C" {

VOID WINAPI GetSystemInfo(LPSYSTEM_INFO lpSystemInfo)
{
  // Starts zeroed, so that fields which the helpers don't set for this processor read as 0.
  SYSTEM_INFO info{};
  FillProcessor(info);
  FillProcessors(info);
  info.dwPageSize = static_cast<DWORD>(sysconf(_SC_PAGESIZE));
  info.lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(kLowestAddress);
  info.lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(kHighestAddress);
  info.dwAllocationGranularity = kAllocationGranularity;
  *lpSystemInfo = info;
}

VOID WINAPI GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo)
{
  // Programs run as the machine's own architecture as far as this call tells: both functions give
  // the same answer.
  GetSystemInfo(lpSystemInfo);
}

BOOL WINAPI GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer)
{
  if (!lpBuffer || lpBuffer->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const MemoryFigures memory = ReadMemory();
  // The share in use, rounded down: 16 GiB in total with 4 GiB available gives 75. A total of 0
  // would otherwise divide by zero.
  lpBuffer->dwMemoryLoad =
      memory.total ? static_cast<DWORD>((memory.total - memory.available) * 100 / memory.total) : 0;
  lpBuffer->ullTotalPhys = memory.total;
  lpBuffer->ullAvailPhys = memory.available;
  // The page file figures are the commit limit as Windows defines it, memory and swap together,
  // not swap alone.
  lpBuffer->ullTotalPageFile = memory.total + memory.swapTotal;
  lpBuffer->ullAvailPageFile = memory.available + memory.swapFree;
  uint64_t totalVirtual = kHighestAddress - kLowestAddress + 1;
  struct rlimit limit
  {
  };
  // A limit on the address space lowers the total, and with it the available part below.
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    totalVirtual = std::min<uint64_t>(totalVirtual, limit.rlim_cur);
  lpBuffer->ullTotalVirtual = totalVirtual;
  const uint64_t used = ProcessVirtualSize();
  // The size in use can exceed the total, for instance when the limit was lowered later; the
  // unsigned difference would then wrap round.
  lpBuffer->ullAvailVirtual = used < totalVirtual ? totalVirtual - used : 0;
  lpBuffer->ullAvailExtendedVirtual = 0;
  return TRUE;
}

DWORD WINAPI GetVersion(void)
{
  // The major version is in the low byte, the minor in the next and the build in the high word:
  // 6.2 with build 9200 gives 0x23F00206.
  return (kBuildNumber << 16) | (kMinorVersion.load() << 8) | kMajorVersion.load();
}

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation)
{
  return FillVersionInfo<OSVERSIONINFOW, OSVERSIONINFOEXW>(lpVersionInformation);
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation)
{
  return FillVersionInfo<OSVERSIONINFOA, OSVERSIONINFOEXA>(lpVersionInformation);
}

// Meant to be called repeatedly, each call adding to the mask that the last one returned.
// VER_GREATER_EQUAL (3) for VER_MAJORVERSION (2) gives 0x18, and the same for VER_MINORVERSION (1)
// then makes it 0x1B.
ULONGLONG WINAPI VerSetConditionMask(ULONGLONG ConditionMask, DWORD TypeMask, BYTE Condition)
{
  if (!TypeMask || !Condition)
    return ConditionMask;
  // Three bits of condition for each type bit, at its position.
  for (unsigned index = 0; index < 8; ++index) {
    if (TypeMask & (1u << index)) {
      // The old condition is cleared first, so a second call for the same type replaces it instead
      // of mixing the bits.
      ConditionMask &= ~(ULONGLONG(7) << (3 * index));
      ConditionMask |= ULONGLONG(Condition & 7) << (3 * index);
    }
  }
  return ConditionMask;
}

BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW lpVersionInformation, DWORD dwTypeMask,
                               DWORDLONG dwlConditionMask)
{
  if (!lpVersionInformation || !dwTypeMask || !dwlConditionMask) {
    SetLastError(ERROR_BAD_ARGUMENTS);
    return FALSE;
  }
  const OSVERSIONINFOEXW &wanted = *lpVersionInformation;
  bool met = true;

  // Major, minor and service-pack versions compare as one number, under the condition of the
  // most significant of them that is asked for.
  static const DWORD kParts[] = {VER_MAJORVERSION, VER_MINORVERSION, VER_SERVICEPACKMAJOR,
                                 VER_SERVICEPACKMINOR};
  const uint64_t ours[] = {kMajorVersion.load(), kMinorVersion.load(), 0, 0};
  const uint64_t theirs[] = {wanted.dwMajorVersion, wanted.dwMinorVersion, wanted.wServicePackMajor,
                             wanted.wServicePackMinor};
  BYTE condition = 0;
  uint64_t oursValue = 0, theirsValue = 0;
  // Each part takes 16 bits, the major version highest. Reported 6.2 thus passes "at least 5.3",
  // which a test of the minor versions alone, 2 against 3, would fail. Parts not asked for stay
  // zero on both sides and can't affect the result.
  for (size_t i = 0; i < 4; ++i) {
    oursValue <<= 16;
    theirsValue <<= 16;
    if (dwTypeMask & kParts[i]) {
      if (!condition)
        condition = ConditionFor(dwlConditionMask, kParts[i]);
      oursValue |= ours[i] & 0xFFFF;
      theirsValue |= theirs[i] & 0xFFFF;
    }
  }
  if (condition)
    met = met && Compare(condition, oursValue, theirsValue);
  if (dwTypeMask & VER_BUILDNUMBER)
    met = met && Compare(ConditionFor(dwlConditionMask, VER_BUILDNUMBER), kBuildNumber, wanted.dwBuildNumber);
  if (dwTypeMask & VER_PLATFORMID)
    met = met &&
          Compare(ConditionFor(dwlConditionMask, VER_PLATFORMID), VER_PLATFORM_WIN32_NT, wanted.dwPlatformId);
  if (dwTypeMask & VER_PRODUCT_TYPE)
    met = met && Compare(ConditionFor(dwlConditionMask, VER_PRODUCT_TYPE), kProductType, wanted.wProductType);
  if (dwTypeMask & VER_SUITENAME) {
    const BYTE suiteCondition = ConditionFor(dwlConditionMask, VER_SUITENAME);
    const WORD asked = wanted.wSuiteMask;
    // VER_AND needs all the suites asked for, VER_OR at least one; asking for none is met either
    // way. Other conditions fail.
    if (suiteCondition == VER_AND)
      met = met && (kSuiteMask & asked) == asked;
    else if (suiteCondition == VER_OR)
      met = met && (asked == 0 || (kSuiteMask & asked) != 0);
    else
      met = false;
  }
  if (!met) {
    // This code tells a version that doesn't match from a faulty call, which gives
    // ERROR_BAD_ARGUMENTS.
    SetLastError(ERROR_OLD_WIN_VERSION);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize)
{
  return CopyName(ComputerName(), lpBuffer, nSize);
}

BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize)
{
  // The cut to 15 is made before the conversion, so a name with letters outside ASCII can need
  // more than 16 bytes; the size reported counts bytes.
  return CopyName(aur::platform::Utf16ToUtf8(ComputerName()), lpBuffer, nSize);
}

} // extern "C"
