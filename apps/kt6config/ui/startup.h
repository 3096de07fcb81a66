// kt6config's start-up: one instance at a time, the IPv6 check, the command line, the services,
// then the main dialog's modal run as the program's message loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KT6 {

namespace dlg {
class CMain;
}

inline constexpr const wchar_t *kInstanceMutexName = L"{DA5B3CE1-B298-4BC4-A8D2-9432AC311EA7}";

// True for the only running instance (which keeps the mutex for its life); otherwise the
// "Multiple Instances" box is shown.
bool CheckSingleInstance();
// The services in the app context, the hidden command bar among them.
void InitialiseServices();
// Releases what InitialiseServices made, after the context.
void ReleaseServices();

// Makes the main dialog from the base index and the calibration flag.
using MainDialogMaker = std::function<std::unique_ptr<dlg::CMain>(int baseIndex, bool calibration)>;

// The program from the single-instance check to the end of the main dialog, on the arguments
// (UTF-8, program path first). 0 for every early end; a command-line error shows the "Error"
// box, prints the same text on standard error and goes on to the main dialog with the first base
// address (index 0). Else the dialog's end code.
int Run(const std::vector<std::string> &arguments, const MainDialogMaker &makeDialog = {});
// Run on the process's own command line.
int Run();

} // namespace KT6
