// MiniDumpWriteDump as a text report (see dbghelp.h): it runs on the dump-writer thread, not
// in the signal handler, so it may allocate and read /proc freely.
#include "dbghelp.h"
#include "platform/kernel/crash_signals.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <fstream>
#include <signal.h>
#include <string>
#include <unistd.h>

namespace aur::platform {
namespace {

void Append(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a fixed buffer, so one call adds at most 1023 characters and longer text is cut.
// vsnprintf returns the length the full text would have had, which is why the appended length is
// clamped; a negative result adds nothing.
void Append(std::string &out, const char *format, ...)
{
  char line[1024];
  va_list args;
  va_start(args, format);
  const int length = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length > 0)
    out.append(line, std::min<size_t>(static_cast<size_t>(length), sizeof line - 1));
}

// Returns an empty string when the file cannot be opened, as happens when a thread ends before its
// /proc entry is read. The report then shows a blank name and goes on.
std::string ReadLine(const std::string &path)
{
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

const char *SignalName(int signal)
{
  switch (signal) {
  case SIGSEGV:
    return "SIGSEGV";
  case SIGBUS:
    return "SIGBUS";
  case SIGILL:
    return "SIGILL";
  case SIGFPE:
    return "SIGFPE";
  case SIGABRT:
    return "SIGABRT";
  default:
    return "signal";
  }
}

// The switch takes exact codes first, because integer divide by zero (0xC0000094) and integer
// overflow (0xC0000095) lie inside the ranges that the default case calls floating-point.
const char *ExceptionName(DWORD code)
{
  switch (code) {
  case EXCEPTION_ACCESS_VIOLATION:
    return "access violation";
  case EXCEPTION_STACK_OVERFLOW:
    return "stack overflow";
  case EXCEPTION_IN_PAGE_ERROR:
    return "in-page error";
  case EXCEPTION_DATATYPE_MISALIGNMENT:
    return "misaligned data";
  case EXCEPTION_ILLEGAL_INSTRUCTION:
    return "illegal instruction";
  case EXCEPTION_PRIV_INSTRUCTION:
    return "privileged instruction";
  case EXCEPTION_INT_DIVIDE_BY_ZERO:
    return "integer divide by zero";
  case EXCEPTION_INT_OVERFLOW:
    return "integer overflow";
  // The signal handler gives this code to SIGABRT, hence the wording.
  case STATUS_STACK_BUFFER_OVERRUN:
    return "abort";
  default:
    // Clearing the low four bits tests for 0xC0000080 to 0xC000009F in two steps: 0xC000008E, a
    // floating-point divide by zero, becomes 0xC0000080 and matches.
    return (code & 0xFFFFFFF0u) == 0xC0000080u || (code & 0xFFFFFFF0u) == 0xC0000090u
               ? "floating-point exception"
               : "exception";
  }
}

// Prints the address with its offset from the module's load base, since the offset stays the same
// between runs while the address moves. With a base of 0x7f0000000000, address 0x7f0000001234
// prints as +0x1234. An address that dladdr cannot place in a module is printed alone.
void AppendFrame(std::string &out, int index, void *address)
{
  Dl_info info{};
  if (dladdr(address, &info) && info.dli_fname) {
    const uintptr_t offset =
        reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase);
    Append(out, "  #%-2d 0x%016" PRIxPTR " %s+0x%" PRIxPTR, index, reinterpret_cast<uintptr_t>(address),
           info.dli_fname, offset);
    // A module can be known without a symbol that covers the address; the name is then left out.
    if (info.dli_sname)
      Append(out, " (%s+0x%" PRIxPTR ")", info.dli_sname,
             reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_saddr));
    out += '\n';
  } else {
    Append(out, "  #%-2d 0x%016" PRIxPTR "\n", index, reinterpret_cast<uintptr_t>(address));
  }
}

// The caller must have checked that param.ExceptionPointers is not null. The record and the
// context may each be null, and their sections are then skipped.
void AppendException(std::string &out, const MINIDUMP_EXCEPTION_INFORMATION &param)
{
  const EXCEPTION_RECORD *record = param.ExceptionPointers->ExceptionRecord;
  const CONTEXT *context = param.ExceptionPointers->ContextRecord;
  Append(out, "Thread: %u (%s)\n", param.ThreadId,
         ReadLine("/proc/self/task/" + std::to_string(param.ThreadId) + "/comm").c_str());
  if (record) {
    Append(out, "Exception: 0x%08X (%s) at 0x%016" PRIxPTR "\n", record->ExceptionCode,
           ExceptionName(record->ExceptionCode), reinterpret_cast<uintptr_t>(record->ExceptionAddress));
    // The signal handler fills in two parameters only for SIGSEGV and SIGBUS, with the fault
    // address in the second; other signals leave the count at 0 and print no address.
    if (record->NumberParameters >= 2)
      Append(out, "Fault address: 0x%016" PRIxPTR "\n",
             static_cast<uintptr_t>(record->ExceptionInformation[1]));
  }
  if (context) {
    Append(out, "Signal: %d (%s), code %d\n", context->SignalNumber, SignalName(context->SignalNumber),
           context->SignalCode);
    const std::pair<const char *, DWORD64> registers[] = {
        {"rax", context->Rax}, {"rbx", context->Rbx}, {"rcx", context->Rcx}, {"rdx", context->Rdx},
        {"rsi", context->Rsi}, {"rdi", context->Rdi}, {"rbp", context->Rbp}, {"rsp", context->Rsp},
        {"r8", context->R8},   {"r9", context->R9},   {"r10", context->R10}, {"r11", context->R11},
        {"r12", context->R12}, {"r13", context->R13}, {"r14", context->R14}, {"r15", context->R15},
        {"rip", context->Rip}};
    out += "Registers:\n";
    int column = 0;
    for (const auto &[name, value] : registers) {
      Append(out, "  %-3s 0x%016" PRIx64, name, static_cast<uint64_t>(value));
      if (++column % 4 == 0)
        out += '\n';
    }
    // The 17 registers go four to a line, so the last line holds only rip (17 % 4 = 1) and needs a
    // newline before the flags. With a multiple of four the loop has already ended the line.
    Append(out, "%seflags 0x%08X mxcsr 0x%08X\n", column % 4 ? "\n  " : "  ", context->EFlags,
           context->MxCsr);
  }
  // Frames exist only for the thread that crashed first. For another thread the look-up gives null
  // and the report has no frame list. The frames were taken inside the signal handler, so the list
  // begins with the handler's own.
  const CrashCapture *capture = FindCrashCapture(param.ThreadId);
  if (capture && capture->frameCount > 0) {
    out += "Frames:\n";
    for (int i = 0; i < capture->frameCount; ++i)
      AppendFrame(out, i, capture->frames[i]);
  }
}

void AppendThreads(std::string &out)
{
  out += "Threads:\n";
  DIR *tasks = opendir("/proc/self/task");
  if (!tasks)
    return;
  while (dirent *entry = readdir(tasks)) {
    // Skips "." and ".."; the other entries are named by thread id.
    if (entry->d_name[0] == '.')
      continue;
    Append(out, "  %s %s\n", entry->d_name,
           ReadLine(std::string("/proc/self/task/") + entry->d_name + "/comm").c_str());
  }
  closedir(tasks);
}

void AppendModules(std::string &out)
{
  out += "Modules:\n";
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // start-end perms offset dev inode path: list each file once, at its first mapping.
    unsigned long long start = 0, end = 0, offset = 0;
    char perms[8] = {};
    int pathAt = 0;
    // Only the four stored fields count towards sscanf's result; the skipped ones and %n do not.
    // pathAt stays 0 when the line ends too early. A nonzero offset marks a later mapping of a
    // file, and the '/' test drops anonymous memory and names such as [heap] and [stack].
    if (sscanf(line.c_str(), "%llx-%llx %7s %llx %*s %*s %n", &start, &end, perms, &offset, &pathAt) < 4 ||
        pathAt <= 0 || offset != 0 || line[static_cast<size_t>(pathAt)] != '/')
      continue;
    Append(out, "  0x%016llx %s\n", start, line.c_str() + pathAt);
  }
}

} // namespace
} // namespace aur::platform

using namespace aur::platform;

// Builds the whole report in memory and writes it with one WriteFile. The dump type, user streams
// and callback are ignored. Without exception information the report still lists threads and
// modules.
extern "C" BOOL WINAPI MiniDumpWriteDump(HANDLE hProcess, DWORD ProcessId, HANDLE hFile, MINIDUMP_TYPE,
                                         PMINIDUMP_EXCEPTION_INFORMATION ExceptionParam,
                                         PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION)
{
  // The request is refused only when neither the handle nor the id names the current process, as
  // everything below is read from /proc/self.
  if (hProcess != GetCurrentProcess() && ProcessId != GetCurrentProcessId()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!hFile || hFile == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::string report = "Crash report\n";
  char program[4096] = {};
  // readlink adds no terminator. The zeroed buffer, with its last byte held back from the call,
  // supplies one.
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  Append(report, "Program: %s\n", length > 0 ? program : "?");
  Append(report, "Process: %u\n", ProcessId);
  const time_t now = time(nullptr);
  tm utc{};
  gmtime_r(&now, &utc);
  char when[32];
  strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
  Append(report, "Time: %s\n", when);
  if (ExceptionParam && ExceptionParam->ExceptionPointers)
    AppendException(report, *ExceptionParam);
  AppendThreads(report);
  AppendModules(report);

  DWORD written = 0;
  if (!WriteFile(hFile, report.data(), static_cast<DWORD>(report.size()), &written, nullptr))
    return FALSE;
  // A short write counts as failure, so that a truncated report is not taken for a complete one.
  if (written != report.size()) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return TRUE;
}
