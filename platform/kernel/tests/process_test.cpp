// Child processes started with CreateProcessW, and named mutexes shared with them.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <windows.h>

// POSIX leaves it to the program to declare this variable. posix_spawn below needs it to hand the
// environment on.
extern char **environ;

namespace {

// Milliseconds, and only an upper limit: a wait ends as soon as the handle is signalled, so a
// passing test does not take this long.
constexpr DWORD kSoon = 30000;

// Each byte becomes one wide character, so only ASCII text comes through unchanged. The names and
// paths passed here are of that kind.
std::wstring Wide(const std::string &text)
{
  return std::wstring(text.begin(), text.end());
}

// An empty line is kept as an empty string, which is how an empty argument of the child shows up.
// A file that cannot be opened gives an empty list and so fails the comparison.
std::vector<std::string> ReadLines(const std::string &path)
{
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Looks every 10 ms for up to 3000 rounds, about 30 seconds. Only the existence of the file
// counts, and its content may still be unwritten.
bool WaitForFile(const std::string &path)
{
  struct stat info
  {
  };
  for (int i = 0; i < 3000; ++i) {
    if (stat(path.c_str(), &info) == 0)
      return true;
    Sleep(10);
  }
  return false;
}

// Owns both handles of a started process. An ASSERT that fails leaves the test at once, and the
// destructor then still ends the child and closes the handles. When the start failed there is
// nothing to clean up.
struct Child
{
  PROCESS_INFORMATION info{};
  bool started{false};
  ~Child()
  {
    if (!started)
      return;
    DWORD code = 0;
    // Only a child that is still running is terminated. One that has ended keeps its own exit
    // code.
    if (GetExitCodeProcess(info.hProcess, &code) && code == STILL_ACTIVE)
      TerminateProcess(info.hProcess, 1);
    WaitForSingleObject(info.hProcess, kSoon);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
};

// Each test gets a folder of its own for files and for the named mutexes' lock files; the
// children inherit the runtime folder through the environment.
class Processes : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a literal.
    char pattern[] = "/tmp/aur-process-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    s_folder = pattern;
    setenv("XDG_RUNTIME_DIR", pattern, 1);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(s_folder); }

  std::string File(const std::string &name) const { return s_folder + "/" + name; }

  // The quotes keep a program path with blanks together as one argument. The arguments follow as
  // written, so each test does its own quoting.
  static std::wstring ChildCommand(const std::string &arguments)
  {
    return L"\"" + Wide(KERNEL_CHILD) + L"\" " + Wide(arguments);
  }

  bool Start(Child &child, const std::string &arguments, LPCWSTR folder = nullptr,
             LPVOID environment = nullptr, DWORD flags = 0)
  {
    // CreateProcessW takes the command line as a writable buffer, so it gets a local copy and
    // never a literal.
    std::wstring line = ChildCommand(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    child.started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags, environment, folder,
                                   &startup, &child.info) != FALSE;
    return child.started;
  }

  static inline std::string s_folder;
};

TEST_F(Processes, ExitCodeAndSignalledHandles)
{
  Child child;
  ASSERT_TRUE(Start(child, "exit 7")) << GetLastError();
  EXPECT_NE(child.info.dwProcessId, 0u);
  // The thread handle stands for the child's main thread. It has an id of its own, but further
  // down it is signalled and gives the exit code just as the process handle does.
  EXPECT_EQ(GetThreadId(child.info.hThread), child.info.dwThreadId);
  ASSERT_EQ(WaitForSingleObject(child.info.hProcess, kSoon), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(child.info.hProcess, &code));
  EXPECT_EQ(code, 7u);
  ASSERT_EQ(WaitForSingleObject(child.info.hThread, kSoon), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(child.info.hThread, &code));
  EXPECT_EQ(code, 7u);

  DWORD self = 0;
  // The handle of the current process works as well, and a process that asks about itself is
  // always still running.
  ASSERT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &self));
  EXPECT_EQ(self, static_cast<DWORD>(STILL_ACTIVE));
}

TEST_F(Processes, StillActiveUntilTerminated)
{
  Child child;
  ASSERT_TRUE(Start(child, "sleep 60000"));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(child.info.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  // A short wait that times out shows that the handle is not signalled while the child sleeps. The
  // sleep of a minute is far longer than the test needs.
  EXPECT_EQ(WaitForSingleObject(child.info.hProcess, 100), WAIT_TIMEOUT);
  ASSERT_TRUE(TerminateProcess(child.info.hProcess, 77));
  ASSERT_EQ(WaitForSingleObject(child.info.hProcess, kSoon), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(child.info.hProcess, &code));
  EXPECT_EQ(code, 77u);
  // A process that has ended cannot be terminated again, so the code 77 from the first call stays.
  EXPECT_FALSE(TerminateProcess(child.info.hProcess, 1)) << "it has ended already";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// The command line is split by the Windows rules and handed over as an argument vector: no
// shell sees it, so nothing in it is expanded or run.
TEST_F(Processes, ArgumentsReachTheChildLiterally)
{
  const std::string out = File("args.txt");
  const std::string marker = File("shell-ran");
  Child child;
  // By the Windows rules \" is a plain quote, so x\"y arrives as x"y, and "" arrives as an empty
  // argument. The semicolon, the star and the backquotes would mean something to a shell. Here
  // each is an argument like any other.
  ASSERT_TRUE(Start(child, "args \"" + out + "\" \"a b\" \"$(touch " + marker + ")\" ; x\\\"y * `id` \"\""));
  ASSERT_EQ(WaitForSingleObject(child.info.hProcess, kSoon), WAIT_OBJECT_0);
  const std::vector<std::string> expected = {KERNEL_CHILD, "args", out, "a b",  "$(touch " + marker + ")",
                                             ";",          "x\"y", "*", "`id`", ""};
  EXPECT_EQ(ReadLines(out), expected);
  struct stat info
  {
  };
  // Had a shell expanded the text, touch would have made the marker file.
  EXPECT_NE(stat(marker.c_str(), &info), 0);
}

TEST_F(Processes, ApplicationNameAndWindowsExecutableSuffix)
{
  const std::string out = File("appname.txt");
  // The application name is what runs; the command line only gives the arguments.
  std::wstring application = Wide(KERNEL_CHILD) + L".exe";
  // The first word takes the place of the program name in the child's arguments, although no
  // program called whatever exists. The child is found although .exe was added to its path.
  std::wstring line = L"whatever args \"" + Wide(out) + L"\" one";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  Child child;
  child.started = CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &child.info) != FALSE;
  ASSERT_TRUE(child.started) << GetLastError();
  ASSERT_EQ(WaitForSingleObject(child.info.hProcess, kSoon), WAIT_OBJECT_0);
  const std::vector<std::string> expected = {"whatever", "args", out, "one"};
  EXPECT_EQ(ReadLines(out), expected);
}

TEST_F(Processes, WorkingFolderAndEnvironment)
{
  const std::string folder = File("work");
  std::filesystem::create_directory(folder);
  Child inFolder;
  std::wstring wideFolder = Wide(folder);
  ASSERT_TRUE(Start(inFolder, "cwd \"" + File("cwd.txt") + "\"", wideFolder.c_str()));
  ASSERT_EQ(WaitForSingleObject(inFolder.info.hProcess, kSoon), WAIT_OBJECT_0);
  // A process sees its working folder with links resolved, so the expected path has to be resolved
  // too.
  EXPECT_EQ(ReadLines(File("cwd.txt")),
            std::vector<std::string>{std::filesystem::canonical(folder).string()});

  Child missingFolder;
  std::wstring missing = Wide(File("no-such-folder"));
  // A missing folder makes the start fail with an error of its own, so the caller can tell it from
  // a missing program.
  EXPECT_FALSE(Start(missingFolder, "exit 0", missing.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));

  // A block is a row of NAME=value texts, each ended by a zero, with one more zero after the last.
  // push_back adds the zeros one by one, since a literal appended with += stops at its first zero.
  std::wstring block = L"AUR_CHILD_VALUE=grün";
  block.push_back(L'\0');
  block += L"OTHER=1";
  block.push_back(L'\0');
  block.push_back(L'\0');
  Child withEnvironment;
  ASSERT_TRUE(Start(withEnvironment, "env \"" + File("env.txt") + "\" AUR_CHILD_VALUE", nullptr, block.data(),
                    CREATE_UNICODE_ENVIRONMENT));
  ASSERT_EQ(WaitForSingleObject(withEnvironment.info.hProcess, kSoon), WAIT_OBJECT_0);
  // The wide ü of the block reaches the child as the two UTF-8 bytes C3 BC.
  EXPECT_EQ(ReadLines(File("env.txt")), std::vector<std::string>{"gr\xC3\xBCn"});
}

TEST_F(Processes, ProgramsThatCannotRunFailCleanly)
{
  const std::string text = File("not-a-program"), locked = File("not-executable");
  // The unnamed stream closes the file at the end of the statement, so the content is on disk
  // before the mode changes and before anything tries to run it.
  std::ofstream(text) << "just text\n";
  std::ofstream(locked) << "#!/bin/sh\n";
  std::filesystem::permissions(text, std::filesystem::perms(0755));
  std::filesystem::permissions(locked, std::filesystem::perms(0644));
  struct Case
  {
    std::wstring line;
    DWORD error;
  };
  // Each cause has its own code: a file that may be run but is no program is a bad format, one
  // without the execute bit is denied, and a folder counts as not found. An empty line is refused
  // as a bad parameter.
  const Case cases[] = {
      {L"/nonexistent/program arg", ERROR_FILE_NOT_FOUND},
      {L"no-such-program-anywhere-here", ERROR_FILE_NOT_FOUND},
      {Wide(text), ERROR_BAD_EXE_FORMAT},
      {Wide(locked), ERROR_ACCESS_DENIED},
      {L"/tmp", ERROR_FILE_NOT_FOUND},
      {L"", ERROR_INVALID_PARAMETER},
  };
  for (const Case &c : cases) {
    std::wstring line = c.line;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    EXPECT_FALSE(
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    EXPECT_EQ(GetLastError(), c.error) << std::string(c.line.begin(), c.line.end());
    // A failed start leaves no process handle behind, so the loop has nothing to close.
    EXPECT_EQ(info.hProcess, nullptr);
  }
}

// The layer reaps only its own children: a child that other code started is still there for
// that code to collect.
TEST_F(Processes, OtherCodesChildrenAreLeftAlone)
{
  // posix_spawn takes an array of non-const pointers that ends with null. It does not change the
  // texts, so the casts are allowed.
  char *argv[] = {const_cast<char *>(KERNEL_CHILD), const_cast<char *>("exit"), const_cast<char *>("5"),
                  nullptr};
  pid_t foreign = 0;
  ASSERT_EQ(posix_spawn(&foreign, KERNEL_CHILD, nullptr, nullptr, argv, environ), 0);
  Child ours;
  ASSERT_TRUE(Start(ours, "sleep 300"));
  // This wait makes the layer collect a child while the foreign one may have ended as well. Had it
  // collected just any child, the waitpid below would find none and fail.
  ASSERT_EQ(WaitForSingleObject(ours.info.hProcess, kSoon), WAIT_OBJECT_0);
  int status = 0;
  ASSERT_EQ(waitpid(foreign, &status, 0), foreign);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
}

// A named mutex is one lock for every process: the parent blocks while the child owns it.
TEST_F(Processes, NamedMutexHeldByChildBlocksParent)
{
  const std::string name = "{aur-test-" + std::to_string(getpid()) + "-held}";
  // Two files serve as signals between the processes: the child makes the first once it owns the
  // mutex, and the test makes the second when the child may let go.
  const std::string ready = File("held-ready"), release = File("held-release");
  Child child;
  ASSERT_TRUE(Start(child, "hold-mutex \"" + name + "\" \"" + ready + "\" \"" + release + "\""));
  ASSERT_TRUE(WaitForFile(ready));

  const std::wstring wideName = Wide(name);
  // TRUE asks for ownership, but an existing mutex is only opened. The last error is the only sign
  // of that, so it has to be read before another call changes it.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, wideName.c_str());
  ASSERT_TRUE(mutex);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(ReleaseMutex(mutex)) << "the initial ownership goes only to the creator";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_EQ(WaitForSingleObject(mutex, 300), WAIT_TIMEOUT);

  HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, wideName.c_str());
  EXPECT_TRUE(opened);

  std::ofstream(release) << "go\n";
  ASSERT_EQ(WaitForSingleObject(mutex, kSoon), WAIT_OBJECT_0);
  // Both handles lead to the same mutex, which this thread already owns. The wait therefore
  // succeeds at once and counts a second time, so two releases are needed, each through either
  // handle.
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0) << "one object in this process, owned recursively";
  EXPECT_TRUE(ReleaseMutex(opened));
  EXPECT_TRUE(ReleaseMutex(mutex));
  ASSERT_EQ(WaitForSingleObject(child.info.hProcess, kSoon), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(child.info.hProcess, &code);
  EXPECT_EQ(code, 0u);

  CloseHandle(opened);
  CloseHandle(mutex);
  // The name lasts as long as some process has the mutex open. The child has ended and both
  // handles here are closed, so nothing is left to open.
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, wideName.c_str()), nullptr) << "no process has it open any more";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // A fresh create of the same name is a new mutex, owned at once.
  HANDLE fresh = CreateMutexW(nullptr, TRUE, wideName.c_str());
  ASSERT_TRUE(fresh);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(ReleaseMutex(fresh));
  CloseHandle(fresh);
}

TEST_F(Processes, NamedMutexOfAKilledChildIsAbandoned)
{
  const std::string name = "Global\\aur-test-" + std::to_string(getpid()) + "-killed";
  const std::string ready = File("killed-ready");
  Child child;
  ASSERT_TRUE(Start(child, "hold-mutex-forever \"" + name + "\" \"" + ready + "\""));
  ASSERT_TRUE(WaitForFile(ready));
  const std::wstring wideName = Wide(name);
  // The mutex is opened while the child still lives, so the name stays in use after the kill and
  // the waiting handle can learn of it.
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, wideName.c_str());
  ASSERT_TRUE(mutex);
  EXPECT_EQ(WaitForSingleObject(mutex, 200), WAIT_TIMEOUT);
  ASSERT_TRUE(TerminateProcess(child.info.hProcess, 9));
  // WAIT_ABANDONED also hands over the ownership, so it needs a release like any successful wait.
  // The owner's death is reported to the first waiter only.
  EXPECT_EQ(WaitForSingleObject(mutex, kSoon), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "abandonment is reported once";
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

// A name can never lead the lock file out of the runtime folder.
TEST_F(Processes, MutexNamesStayInsideTheRuntimeFolder)
{
  const std::wstring names[] = {L"../../escape", L"..",           L".", L"a/b", L"Global\\..",
                                L"sp ace%2F",    L"\x00e9t\x00e9"};
  // The handles stay open during the search, so the files that belong to them are still there to
  // be found.
  std::vector<HANDLE> handles;
  for (const std::wstring &name : names) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    ASSERT_TRUE(mutex) << GetLastError();
    handles.push_back(mutex);
  }
  const std::filesystem::path folder = std::filesystem::path(s_folder) / "aurik";
  size_t files = 0;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(s_folder)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".lock" && extension != ".open"))
      continue;
    EXPECT_EQ(entry.path().parent_path(), folder) << entry.path();
    ++files;
  }
  // Each name needs a .lock and a .open file, so seven names make at least 14. Fewer would mean
  // that names shared a file or that one was put elsewhere.
  EXPECT_GE(files, 2 * std::size(names));
  // Taken as a path from the aurik folder, ../../escape would end up beside the runtime folder.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(s_folder).parent_path() / "escape.lock"));
  for (HANDLE h : handles)
    CloseHandle(h);
}

} // namespace
