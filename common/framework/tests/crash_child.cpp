// The crashing program of the crash-handler tests. "crash_child <case> <folder|->" installs the
// handler as a program does, points the report folder at <folder> (or leaves the preferences
// out with "-"), prints every message it is shown on standard output and then does what the
// case says.
#include "busprobe_prefs.h"
#include "framework/app_context.h"
#include "framework/dialog_handler.h"
#include "framework/mini_dump.h"
#include "framework/system.h"
#include "framework/text.h"
#include "platform/user/message_box.h"

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

void Print(const std::string &line)
{
  const std::string out = line + "\n";
  [[maybe_unused]] ssize_t ignored = write(1, out.data(), out.size());
}

class CPrintingDialogs final : public IDialogHandler
{
public:
  void Destroy() override { delete this; }
  int RunDialog(HWND, CAurBaseDialog *) override { return IDCANCEL; }
  int ShowMessageBox(CAurMsgBox *, const wchar_t *, const wchar_t *, UINT) override { return IDOK; }
  void ShowError(HWND owner, const tstring &text) override
  {
    Print("handler" + std::string(owner ? " owned" : "") + ": " + aur::WideToUtf8String(text));
  }
  bool GetValue(const char *, Value &) override { return false; }
};

volatile int *g_nowhere = nullptr;

// Deep enough to run off any thread's stack; the limit only keeps the compiler from calling it
// endless.
int Recurse(int depth)
{
  volatile char block[4096];
  block[0] = static_cast<char>(depth);
  if (depth > 1 << 30)
    return block[0];
  return Recurse(depth + 1) + block[0];
}

void Crash(const std::string &how)
{
  if (how == "null")
    *g_nowhere = 1;
  else if (how == "abort")
    std::abort();
  else if (how == "overflow")
    Recurse(0);
}

} // namespace

int main(int argc, char **argv)
{
  if (argc != 3)
    return 2;
  const std::string how = argv[1];
  const std::string folder = argv[2];
  aur::SetThreadName("Main Thread");
  CAurMiniDump::Instance()->Install(L"SOFTWARE\\Aurik\\CrashTest");

  aur::platform::user::SetMessageBoxHandler([](const aur::platform::user::MessageBoxRequest &request) {
    Print("box " + aur::WideToUtf8String(request.caption) + " " + std::to_string(request.type) + ": " +
          aur::WideToUtf8String(request.text));
    return IDOK;
  });
  CComObjectNoLock<CTestBusprobePrefsMgr> *prefs = nullptr;
  if (folder != "-") {
    prefs = StartBusprobePrefs();
    prefs->SetString("Aurik.Directories.MiniDumpFolder", aur::Utf8ToWideString(folder));
    GetAppContext()->SetPrefsMgr(prefs);
  }
  if (how.rfind("handler-", 0) == 0)
    GetAppContext()->SetDialogHandler(new CPrintingDialogs());
  const std::string crash = how.rfind("handler-", 0) == 0 ? how.substr(8) : how;

  if (crash == "worker-null") {
    std::thread worker([] {
      aur::SetThreadName("Crash worker");
      Crash("null");
    });
    worker.join();
  } else if (crash == "worker-overflow") {
    std::thread worker([] {
      aur::SetThreadName("Crash worker");
      Crash("overflow");
    });
    worker.join();
  } else if (crash == "fp-divide" || crash == "fp-invalid") {
    // Unmask the exception as a program that forgot to mask it would have it.
    feenableexcept(crash == "fp-divide" ? FE_DIVBYZERO : FE_INVALID);
    volatile double zero = 0.0;
    volatile double result = crash == "fp-divide" ? 1.0 / zero : zero / zero;
    Print("went on: " + std::to_string(result));
  } else if (crash != "exit") {
    Crash(crash);
  }
  GetAppContext()->SetPrefsMgr(nullptr);
  if (prefs)
    prefs->Release();
  ReleaseAppContext();
  Print("normal exit");
  return 0;
}
