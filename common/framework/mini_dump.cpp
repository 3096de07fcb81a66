#include "framework/mini_dump.h"

#include "framework/app_context.h"
#include "framework/aur_string.h"
#include "framework/dialog_handler.h"
#include "framework/prefs_mgr.h"
#include "framework/string_resource.h"
#include "framework/system.h"
#include "framework/text.h"

#include <dbghelp.h>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using aur::CPath;

namespace {

std::unique_ptr<CAurMiniDump> g_instance;

// Replies of the writer to the faulting thread.
constexpr char kReplyOff = 'N';     // reports are switched off: the system handles the crash
constexpr char kReplyNoFile = 'F';  // on, but no report could be written
constexpr char kReplyWritten = 'W'; // written; the message follows
constexpr char kReplyShown = 'A';   // the message was acknowledged

const wchar_t kCaption[] = L"Application Error";
const wchar_t kMessage[] =
    L"An unexpected error has occurred. An error report has been created at: \n\n{0}\n\nPlease restart the "
    L"application and use the 'Help|Send Error Report...' menu item to send the error report to Aurik.";
// The preference's default, used when the preferences cannot be read in time.
const wchar_t kDefaultFolder[] = L"%APPDATA%/Aurik";

bool IsPassedOverFloatingCode(DWORD code)
{
  return code == EXCEPTION_FLT_DENORMAL_OPERAND || code == EXCEPTION_FLT_DIVIDE_BY_ZERO ||
         code == EXCEPTION_FLT_INEXACT_RESULT || code == EXCEPTION_FLT_OVERFLOW ||
         code == EXCEPTION_FLT_UNDERFLOW;
}

// Reads one reply byte within timeoutMs (async-signal-safe); 0 when none came.
char ReadReply(int fd, int timeoutMs)
{
  pollfd entry{fd, POLLIN, 0};
  for (;;) {
    const int ready = poll(&entry, 1, timeoutMs);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return 0;
    char reply = 0;
    const ssize_t got = read(fd, &reply, 1);
    if (got < 0 && errno == EINTR)
      continue;
    return got == 1 ? reply : 0;
  }
}

void SendByte(int fd, char value)
{
  while (write(fd, &value, 1) < 0 && errno == EINTR) {
  }
}

tstring ExpandFolder(const tstring &folder)
{
  wchar_t expanded[4096];
  const DWORD length = ExpandEnvironmentStringsW(folder.c_str(), expanded, 4096);
  return length > 0 && length <= 4096 ? tstring(expanded) : folder;
}

CPath MakeDumpPath(const tstring &folder)
{
  CPath path(folder);
  if (!path.IsEmpty())
    path.Canonicalize();
  path.Combine(CPath(aur::GetModulePath().GetFileName()));
  path.RenameExtension(L".dmp");
  return path;
}

// Creates the report folder and its missing parents (private to the user, as the account's
// settings folder is), then an empty report that only the user can read: a crash report holds
// the process's memory layout and whatever its threads were working on.
bool PrepareReportFile(const CPath &path)
{
  const std::string file = aur::WideToUtf8String(path.GetText());
  const std::string::size_type slash = file.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    const std::string folder = file.substr(0, slash);
    for (std::string::size_type next = folder.find('/', 1);; next = folder.find('/', next + 1)) {
      const std::string part = folder.substr(0, next);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
      if (next == std::string::npos)
        break;
    }
  }
  // The report of an earlier run is replaced by a new file, so that its permissions are ours.
  if (unlink(file.c_str()) != 0 && errno != ENOENT)
    return false;
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  close(fd);
  return true;
}

} // namespace

struct CAurMiniDump::Lookup
{
  bool enabled{true};
  CPath path;
};

CAurMiniDump *CAurMiniDump::Instance()
{
  if (!g_instance)
    g_instance.reset(new CAurMiniDump());
  return g_instance.get();
}

CAurMiniDump::CAurMiniDump()
{
  if (pipe2(m_wakePipe, O_CLOEXEC) != 0 || pipe2(m_replyPipe, O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "crash handler pipes");
  try {
    m_writer = std::thread(ThreadProc, this);
  } catch (const std::system_error &) {
    // Without a writer the handler never writes a report.
  }
}

CAurMiniDump::~CAurMiniDump()
{
  if (m_writer.joinable()) {
    if (!m_woken.exchange(true)) {
      m_writeRequested = 0;
      SendByte(m_wakePipe[1], 1);
    }
    m_writer.join();
  }
  for (int fd : {m_wakePipe[0], m_wakePipe[1], m_replyPipe[0], m_replyPipe[1]})
    if (fd >= 0)
      close(fd);
}

void CAurMiniDump::Install(const wchar_t *registryRoot)
{
  m_registryRoot = registryRoot;
  SetUnhandledExceptionFilter(ExceptionFilter);
}

bool CAurMiniDump::IsIdle() const
{
  return !m_woken.load();
}

LONG WINAPI CAurMiniDump::ExceptionFilter(EXCEPTION_POINTERS *pointers)
{
  if (pointers && pointers->ExceptionRecord &&
      IsPassedOverFloatingCode(pointers->ExceptionRecord->ExceptionCode))
    return EXCEPTION_CONTINUE_EXECUTION;
  CAurMiniDump *handler = g_instance.get();
  if (!handler || !handler->m_writer.joinable())
    return EXCEPTION_CONTINUE_SEARCH;
  return handler->WriteDump(pointers, static_cast<DWORD>(gettid()));
}

LONG CAurMiniDump::WriteDump(EXCEPTION_POINTERS *pointers, DWORD threadId)
{
  // Only the first exception is reported; a second thread finds the writer taken.
  if (m_woken.exchange(true))
    return EXCEPTION_CONTINUE_SEARCH;
  m_exception = pointers;
  m_threadId = threadId;
  m_writeRequested = 1;
  SendByte(m_wakePipe[1], 1);
  const char reply = ReadReply(m_replyPipe[0], kDumpWaitMs);
  if (reply == kReplyOff)
    return EXCEPTION_CONTINUE_SEARCH;
  SetErrorMode(SEM_NOGPFAULTERRORBOX);
  if (reply == kReplyWritten)
    ReadReply(m_replyPipe[0], kMessageWaitMs);
  return EXCEPTION_EXECUTE_HANDLER;
}

CPath CAurMiniDump::GetDumpPath()
{
  if (!m_dumpPath.GetFileName().empty())
    return m_dumpPath;
  tstring folder;
  if (IPrefsMgr *prefs = GetAppContext()->GetPrefsMgr()) {
    if (IAurString *text = prefs->GetStringObject("Aurik.Directories.MiniDumpFolder", L"")) {
      folder = text->GetText();
      text->Release();
    }
  }
  m_dumpPath = MakeDumpPath(folder);
  return m_dumpPath;
}

CAurMiniDump::Lookup CAurMiniDump::LookUpSettings()
{
  // The registry and the preferences take locks that the crashed thread may hold: ask them
  // from a thread of their own and stop waiting after a while. The process is ending, so a
  // lookup left blocked does no harm.
  auto shared = std::make_shared<std::promise<Lookup>>();
  std::future<Lookup> answer = shared->get_future();
  try {
    std::thread([this, shared] {
      Lookup lookup;
      HKEY key = nullptr;
      if (m_registryRoot &&
          RegOpenKeyExW(HKEY_LOCAL_MACHINE, m_registryRoot, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD type = 0;
        DWORD value = 0;
        DWORD size = sizeof value;
        if (RegQueryValueExW(key, L"EnableDump", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size) ==
                ERROR_SUCCESS &&
            type == REG_DWORD && size == sizeof value)
          lookup.enabled = value != 0;
        RegCloseKey(key);
      }
      if (lookup.enabled)
        lookup.path = GetDumpPath();
      shared->set_value(lookup);
    }).detach();
  } catch (const std::system_error &) {
  }
  if (answer.valid() &&
      answer.wait_for(std::chrono::milliseconds(kLookupWaitMs)) == std::future_status::ready)
    return answer.get();
  Lookup fallback;
  fallback.path = MakeDumpPath(ExpandFolder(kDefaultFolder));
  return fallback;
}

void CAurMiniDump::ThreadProc(CAurMiniDump *handler)
{
  aur::SetThreadName("CAurMiniDump::ThreadProc");
  handler->Run();
}

void CAurMiniDump::Run()
{
  if (ReadReply(m_wakePipe[0], -1) == 0 || m_writeRequested != 1)
    return;
  const Lookup lookup = LookUpSettings();
  if (!lookup.enabled) {
    SendByte(m_replyPipe[1], kReplyOff);
    return;
  }
  HANDLE file = PrepareReportFile(lookup.path)
                    ? CreateFileW(lookup.path.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr)
                    : INVALID_HANDLE_VALUE;
  if (file == INVALID_HANDLE_VALUE) {
    SendByte(m_replyPipe[1], kReplyNoFile);
    return;
  }
  MINIDUMP_EXCEPTION_INFORMATION information{m_threadId, m_exception, TRUE};
  const BOOL written = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal,
                                         m_exception ? &information : nullptr, nullptr, nullptr);
  CloseHandle(file);
  if (!written) {
    // A partial report is worse than none: it would be sent as if it were whole.
    DeleteFileW(lookup.path.c_str());
    SendByte(m_replyPipe[1], kReplyNoFile);
    return;
  }
  SendByte(m_replyPipe[1], kReplyWritten);
  const tstring text = aur::FormatString(kMessage, lookup.path.GetText());
  if (IDialogHandler *dialogs = GetAppContext()->GetDialogHandler())
    dialogs->ShowError(nullptr, text);
  else
    MessageBoxW(nullptr, text.c_str(), kCaption, MB_ICONERROR);
  SendByte(m_replyPipe[1], kReplyShown);
}
