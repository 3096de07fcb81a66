// A child program for the process tests, started by them through CreateProcessW.
//   exit <code>                               ends with that code
//   args <file> ...                           writes its arguments, one per line
//   cwd <file>                                writes its working folder
//   env <file> <name>                         writes one environment variable
//   sleep <ms>                                sleeps, then ends with 0
//   hold-mutex <name> <ready> <release>       owns the named mutex, creates the ready file, and
//                                             releases it once the release file exists
//   hold-mutex-forever <name> <ready>         owns the named mutex until it is killed
#include <fstream>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

namespace {

bool Exists(const char *path)
{
  struct stat info
  {
  };
  return stat(path, &info) == 0;
}

void Touch(const char *path)
{
  std::ofstream(path) << "ready\n";
}

HANDLE OwnMutex(const char *name)
{
  std::string narrow(name);
  std::wstring wide(narrow.begin(), narrow.end());
  HANDLE mutex = CreateMutexW(nullptr, TRUE, wide.c_str());
  if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS)
    _exit(3);
  return mutex;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc < 2)
    return 2;
  const std::string mode = argv[1];
  if (mode == "exit" && argc == 3)
    return atoi(argv[2]);
  if (mode == "args" && argc >= 3) {
    std::ofstream out(argv[2]);
    for (int i = 0; i < argc; ++i)
      out << argv[i] << '\n';
    return 0;
  }
  if (mode == "cwd" && argc == 3) {
    char folder[4096] = {};
    std::ofstream(argv[2]) << (getcwd(folder, sizeof(folder)) ? folder : "?") << '\n';
    return 0;
  }
  if (mode == "env" && argc == 4) {
    const char *value = getenv(argv[3]);
    std::ofstream(argv[2]) << (value ? value : "(unset)") << '\n';
    return 0;
  }
  if (mode == "sleep" && argc == 3) {
    Sleep(static_cast<DWORD>(atoi(argv[2])));
    return 0;
  }
  if (mode == "hold-mutex" && argc == 5) {
    HANDLE mutex = OwnMutex(argv[2]);
    Touch(argv[3]);
    for (int i = 0; i < 6000 && !Exists(argv[4]); ++i)
      Sleep(10);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
  }
  if (mode == "hold-mutex-forever" && argc == 4) {
    OwnMutex(argv[2]);
    Touch(argv[3]);
    for (;;)
      Sleep(1000);
  }
  return 2;
}
