// A child program for the console sink's tests: logs through a console sink registered with a
// log manager, so that the test sees exactly what reaches standard output.
//   plain        three records without the time prefix
//   prefixed     two records with a time prefix of fixed text
#include "tasks/console_logger.h"

#include <string>

int main(int argc, char **argv)
{
  const std::string mode = argc > 1 ? argv[1] : "";
  ILogMgr *manager = nullptr;
  CConsoleLogger *sink = nullptr;
  if (!CLogMgr::Create(&manager) || !CreateConsoleLogger(&sink))
    return 1;
  if (!sink->Close() || !sink->Open())
    return 2;
  if (mode == "prefixed") {
    sink->SetTimePrefix(true);
    sink->SetTimeFormat(L"[time]");
  }
  manager->AddLogger(sink);
  manager->Log(2, L"abc");
  // e acute, the euro sign and a character outside the BMP as its two UTF-16 units.
  manager->Log(1, std::wstring{0xE9, 0x20AC, 0xD83D, 0xDE00});
  if (mode == "plain")
    manager->Log(0, L"line\n");
  manager->RemoveLogger(sink);
  manager->Log(2, L"not shown");
  const bool closed = sink->Close();
  sink->Release();
  manager->Release();
  return closed ? 0 : 3;
}
