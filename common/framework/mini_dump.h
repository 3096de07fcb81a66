// The crash-dump handler: on the first unhandled exception of any thread it writes a crash
// report of the process into "<folder>/<program>.dmp", tells the user where it is, and lets
// the process end. The folder is the preference "Aurik.Directories.MiniDumpFolder"; the
// machine-wide value "EnableDump" (REG_DWORD 0) under the program's registry root turns it off.
//
// The filter runs inside a signal handler, so it only hands over to the writer thread (a
// byte through a pipe) and waits, with a bound, for the report; everything else (registry,
// preferences, the file, the message) happens on the writer thread.
#pragma once

#include "framework/path.h"

#include <atomic>
#include <memory>
#include <thread>
#include <windows.h>

class CAurMiniDump
{
public:
  // How long the faulting thread waits for the report to be written, then for the message to
  // be acknowledged; past either the process ends all the same.
  static constexpr int kDumpWaitMs = 15000;
  static constexpr int kMessageWaitMs = 120000;
  // How long the writer waits for the registry and the preferences before it falls back to
  // writing the report into the default folder (the crashed thread may hold their locks).
  static constexpr int kLookupWaitMs = 2000;

  static CAurMiniDump *Instance();
  void Install(const wchar_t *registryRoot);
  static LONG WINAPI ExceptionFilter(EXCEPTION_POINTERS *pointers);
  ~CAurMiniDump();
  CAurMiniDump(const CAurMiniDump &) = delete;
  CAurMiniDump &operator=(const CAurMiniDump &) = delete;

  // The report's full name; worked out on first need and then kept.
  aur::CPath GetDumpPath();
  // Hands the exception to the writer thread and waits for it (async-signal-safe); the
  // filter's answer.
  LONG WriteDump(EXCEPTION_POINTERS *pointers, DWORD threadId);
  // True while no thread has triggered a report.
  bool IsIdle() const;

private:
  CAurMiniDump();
  static void ThreadProc(CAurMiniDump *handler);
  void Run();

  struct Lookup;
  Lookup LookUpSettings();

  const wchar_t *m_registryRoot{nullptr};
  aur::CPath m_dumpPath;
  int m_wakePipe[2]{-1, -1};
  int m_replyPipe[2]{-1, -1};
  EXCEPTION_POINTERS *m_exception{nullptr};
  DWORD m_threadId{0};
  std::atomic<int> m_writeRequested{0};
  std::atomic<bool> m_woken{false};
  std::thread m_writer;
};
