// The discovery log: one file per core in the user's temporary folder, and the log sinks.
#include "discovery.h"
#include "framework/path.h"
#include "framework/text.h"

#include <avahi-core/log.h>
#include <ctime>
#include <cwchar>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards the file across each line's write and flush, so that closing cannot meet a writer.
std::mutex g_logLock;
FILE *g_logFile = nullptr;
std::string g_logPath;

CDiscoveryLogEvents &LogEvents()
{
  static CDiscoveryLogEvents events;
  return events;
}

// Created or emptied, for reading and writing. The name lies in the shared temporary folder and
// anyone can foresee it: a link placed there, or a file of another user, is never written
// through, and the log is the user's own.
FILE *OpenLogFile(const std::string &path)
{
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return nullptr;
  struct stat status = {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
      status.st_nlink != 1 || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return nullptr;
  }
  FILE *file = ::fdopen(fd, "w+");
  if (file == nullptr)
    ::close(fd);
  return file;
}

void EngineLog(AvahiLogLevel level, const char *text)
{
  CAurDiscovery::LogLine(static_cast<int32_t>(level), text);
}

} // namespace

std::string CAurDiscovery::LogTimeText(std::time_t when)
{
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr)
    return {};
  wchar_t text[128];
  if (std::wcsftime(text, 128, L"%c", &local) == 0)
    return {};
  return aur::WideToUtf8String(text);
}

void CAurDiscovery::OpenLog()
{
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  wchar_t stamp[32] = L"";
  if (localtime_r(&now, &local))
    std::wcsftime(stamp, 32, L"%d%m%y%H%M%S", &local);
  const aur::tstring name = aur::GetModulePath().GetFileName(false) + stamp;
  aur::CPath path(aur::GetTempDirectory(), name.c_str());
  path.Canonicalize();
  path.AddExtension(L"log");
  const std::string ansi = aur::WideToAnsiString(path.GetText());
  {
    std::lock_guard<std::mutex> hold(g_logLock);
    g_logFile = OpenLogFile(ansi);
    g_logPath = g_logFile ? ansi : std::string();
  }
  avahi_set_log_function(&EngineLog);
  avahi_log_info("Discovery Log Started (%s)", ansi.c_str());
}

void CAurDiscovery::CloseLog()
{
  std::lock_guard<std::mutex> hold(g_logLock);
  if (g_logFile)
    std::fclose(g_logFile);
  g_logFile = nullptr;
  g_logPath.clear();
}

FILE *CAurDiscovery::GetLogFile()
{
  std::lock_guard<std::mutex> hold(g_logLock);
  return g_logFile;
}

std::string CAurDiscovery::GetLogPath()
{
  std::lock_guard<std::mutex> hold(g_logLock);
  return g_logPath;
}

void CAurDiscovery::LogLine(int32_t kind, const char *text)
{
  const std::string line = LogTimeText(std::time(nullptr)) + ":    " + (text ? text : "");
  {
    std::lock_guard<std::mutex> hold(g_logLock);
    if (g_logFile) {
      std::fputs(line.c_str(), g_logFile);
      std::fputc('\n', g_logFile);
      std::fflush(g_logFile);
    }
  }
  LogEvents().OnLogLine(kind, line.c_str());
}

void CAurDiscovery::AddLogSink(IDiscoveryLogEvent *sink)
{
  LogEvents().Add(sink);
}

void CAurDiscovery::RemoveLogSink(IDiscoveryLogEvent *sink)
{
  LogEvents().Remove(sink);
}
