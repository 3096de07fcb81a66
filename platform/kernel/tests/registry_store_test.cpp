// The registry's stores as other processes and tools see them: rows read with the sqlite3
// tool, several writer processes at once, a writer killed mid-burst, a machine hive this user
// may not write, and a damaged store.
#include "registry_test_support.h"
#include "windows.h"
#include "winreg.h"

#include <chrono>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <signal.h>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

using namespace registry_test;

namespace {

// The tests put a role name into this variable when they start their own program again as a child.
// Without it the program runs the tests.
constexpr const char *kRoleVariable = "AUR_REGISTRY_TEST_CHILD";

// The size is in bytes and includes the terminator: "en" is stored as three characters.
LONG SetText(HKEY key, const std::wstring &name, const std::wstring &text)
{
  return RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

// Opens the key, reads one value and closes the key again, so each call looks at the store anew.
// The text <missing> stands for any failure and also for a value that is not REG_SZ. The code in
// rcOut tells these apart.
std::wstring QueryText(HKEY parent, const wchar_t *path, const std::wstring &name, LONG *rcOut = nullptr)
{
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(parent, path, 0, KEY_READ, &key);
  WCHAR buffer[512] = {};
  // One character less than the buffer is offered, and the buffer starts out as zeros, so the text
  // is terminated whatever was stored.
  DWORD size = sizeof buffer - sizeof(WCHAR), type = 0;
  if (rc == ERROR_SUCCESS) {
    rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
    RegCloseKey(key);
  }
  if (rcOut)
    *rcOut = rc;
  return rc == ERROR_SUCCESS && type == REG_SZ ? std::wstring(buffer) : L"<missing>";
}

std::wstring Wide(const std::string &s)
{
  return std::wstring(s.begin(), s.end());
}

// --- What the child processes do, chosen by the role variable before the tests start. ---

// Writes count values named prefix + i under one key, each its own change, once told to go.
int WriterChild(const std::string &prefix, int count)
{
  char go = 0;
  // The child blocks on its input until the test sends a byte. Both writers are running by then,
  // so their writes overlap. An end of input without a byte counts as a failure.
  if (read(0, &go, 1) != 1)
    return 2;
  HKEY key = nullptr;
  // Both writers make the same call. The first makes the key and the other only opens it.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 3;
  for (int i = 0; i < count; ++i) {
    const DWORD value = static_cast<DWORD>(i);
    const std::wstring name = Wide(prefix + std::to_string(i));
    const LONG rc =
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
    if (rc != ERROR_SUCCESS) {
      printf("failed %d with %ld\n", i, static_cast<long>(rc));
      return 4;
    }
  }
  RegCloseKey(key);
  return 0;
}

// Writes values until it is killed, telling after each one that it is committed.
int BurstChild()
{
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Burst", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 3;
  // The limit is far more than the test waits for, so the child is still writing when it is
  // killed.
  for (int i = 0; i < 1000000; ++i) {
    if (SetText(key, Wide("v" + std::to_string(i)), Wide("value " + std::to_string(i))) != ERROR_SUCCESS)
      return 4;
    const std::string line = std::to_string(i) + "\n";
    // A plain write puts the number into the pipe at once, where it outlives the process. It comes
    // after the value was set, so a number the test reads stands for a finished change.
    if (write(1, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      return 5;
  }
  return 0;
}

// Reports what a user who may not write the stores finds in them.
int ReadOnlyChild()
{
  // Permission bits do not hold root back, so the results would say nothing. If the user cannot be
  // changed the child stops with 2 and reports nothing.
  if (geteuid() == 0) {
    // Root may write anything; test as the unprivileged user instead.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
      return 2;
  }
  HKEY key = nullptr;
  // Each line gives a step and its result code. The test compares the whole text, so the steps and
  // their order have to match the list there.
  printf("open-read %ld\n",
         static_cast<long>(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Aurik", 0, KEY_READ, &key)));
  printf("locale %ls\n", QueryText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Aurik", L"Locale").c_str());
  WCHAR name[64];
  DWORD size = 64;
  printf("enum %ld\n",
         static_cast<long>(RegEnumKeyExW(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr)));
  RegCloseKey(key);
  // The handle is closed and cleared, so that a failing open below does not leave the old one in
  // use.
  key = nullptr;
  printf("open-write %ld\n", static_cast<long>(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Aurik", 0,
                                                             KEY_READ | KEY_WRITE, &key)));
  printf("create %ld\n", static_cast<long>(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\New", 0, nullptr,
                                                           0, KEY_READ, nullptr, &key, nullptr)));
  // Here the value goes straight to the root of the hive, without an opened key in between.
  printf("set %ld\n", static_cast<long>(SetText(HKEY_LOCAL_MACHINE, L"x", L"y")));
  printf("classes %ld\n", static_cast<long>(RegCreateKeyExW(HKEY_CLASSES_ROOT, L".new", 0, nullptr, 0,
                                                            KEY_READ, nullptr, &key, nullptr)));

  // A machine store that does not exist and cannot be made reads as empty.
  const std::string missing = std::string(getenv("AUR_REGISTRY_DIR")) + "/missing";
  // The calls below work on a folder that does not exist. Its parent is not writable, so it cannot
  // be made either: the root still opens, SOFTWARE is not found and creating it is denied.
  setenv("AUR_REGISTRY_DIR", missing.c_str(), 1);
  printf("missing-open %ld\n",
         static_cast<long>(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_READ, &key)));
  printf("missing-root %ld\n", static_cast<long>(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"", 0, KEY_READ, &key)));
  RegCloseKey(key);
  printf("missing-create %ld\n",
         static_cast<long>(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, nullptr, 0, KEY_READ, nullptr,
                                           &key, nullptr)));
  return 0;
}

// Deletes the key another process holds open.
int DeleterChild()
{
  // Runs in a process of its own, so the test that holds the key learns of the deletion only
  // through the store.
  return RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Held") == ERROR_SUCCESS ? 0 : 1;
}

// Takes the user store's write lock as any writer does, says so, and freezes itself there.
int FrozenWriterChild()
{
  sqlite3 *db = nullptr;
  const std::string store = std::string(getenv("AUR_REGISTRY_DIR")) + "/user.db";
  // BEGIN IMMEDIATE takes the write lock at once and not at the first change. The update gives a
  // column its own value, so the transaction has written something without altering the data.
  if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, "BEGIN IMMEDIATE; UPDATE keys SET written = written", nullptr, nullptr, nullptr) !=
          SQLITE_OK)
    return 2;
  printf("locked\n");
  // The line has to reach the test before the process stops, since a stopped process can no longer
  // write out its buffer.
  fflush(stdout);
  // SIGSTOP cannot be caught or ignored. The transaction is still open at this point, so the lock
  // is held for as long as the process stands still.
  raise(SIGSTOP);
  return 0;
}

// Reads the value the test wrote, as a plain reader does.
int ReaderChild()
{
  LONG rc = ERROR_SUCCESS;
  // The read goes through the registry calls like any other, so it would meet the writer's lock if
  // reading needed it.
  const std::wstring text = QueryText(HKEY_CURRENT_USER, L"Software\\Frozen", L"Name", &rc);
  printf("%ld %ls\n", static_cast<long>(rc), text.c_str());
  return 0;
}

int RunChild(const std::string &role)
{
  // Output to a pipe is normally held back until a buffer is full, and _exit, which ends the
  // child, does not write it out. With line buffering each finished line leaves at once.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (role.rfind("writer:", 0) == 0) {
    // For writer:first:300 the search starts behind the seven characters of "writer:" and finds
    // the colon at 12. That gives the prefix first, from 7 with length 5, and the count 300.
    const auto colon = role.find(':', 7);
    return WriterChild(role.substr(7, colon - 7), std::stoi(role.substr(colon + 1)));
  }
  if (role == "burst")
    return BurstChild();
  if (role == "readonly")
    return ReadOnlyChild();
  if (role == "deleter")
    return DeleterChild();
  if (role == "frozen")
    return FrozenWriterChild();
  if (role == "reader")
    return ReaderChild();
  // No child function returns 100, so an unknown role can be told from a failed one.
  return 100;
}

// The test executable doubles as the child: started with the role variable set it does that
// part and ends before any test runs.
const bool g_isChild = [] {
  // This runs while global objects are initialised, before main, so a child role may not rely on
  // globals that are set up later. An empty variable counts as not set.
  const char *role = getenv(kRoleVariable);
  if (role && *role) {
    fflush(stdout);
    // _exit ends the process here, so main never starts and no destructor of a global object runs.
    _exit(RunChild(role));
  }
  return false;
}();

std::vector<std::string> ChildCommand()
{
  // The link names the program of whichever process opens it. A forked child still runs this
  // executable, so it starts the same one again wherever that lies.
  return {"/proc/self/exe"};
}

std::string Sqlite(const std::string &store, const std::string &sql)
{
  // The tool opens the store read-only, so looking at it changes nothing. An EXPECT is used
  // because an ASSERT may not stand in a function that returns a value.
  const ProcessResult r = RunProcess({"sqlite3", "-readonly", store, sql});
  EXPECT_EQ(r.status, 0) << sql;
  return r.output;
}

using RegistryStore = RegistryFolder;

} // namespace

TEST_F(RegistryStore, RowsAsTheSqliteToolShowsThem)
{
  HKEY key = nullptr;
  // The path holds two backslashes in a row before Aurik. They count as one separator, and the
  // rows below show the path with a single one.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\\\Aurik\\Busprobe\\1.0", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, L"Gateway", L"gw-\x00E9t\x00E9"), ERROR_SUCCESS);
  const DWORD bus = 3;
  ASSERT_EQ(RegSetValueExW(key, L"CANBus", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&bus), 4),
            ERROR_SUCCESS);
  // Zeros at both ends show that the length comes from the size given and not from a terminator.
  const BYTE blob[] = {0, 0xAB, 0};
  ASSERT_EQ(RegSetValueExW(key, L"Blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
  // The count of 14 is needed because the text holds zeros: "one" and its zero, the zero of an
  // empty entry, "three" with its quotes and zero, and the final zero make 4 + 1 + 8 + 1. The
  // store shows it as a JSON list of three texts, with the empty one kept.
  const std::wstring list(L"one\0\0\"three\"\0\0", 14);
  ASSERT_EQ(RegSetValueExW(key, L"List", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(list.data()),
                           static_cast<DWORD>(list.size() * sizeof(WCHAR))),
            ERROR_SUCCESS);
  // All eight bytes differ, so a wrong byte order or a lost half would change the number in the
  // store, 72623859790382856.
  const ULONGLONG big = 0x0102030405060708ull;
  ASSERT_EQ(RegSetValueExW(key, L"Big", 0, REG_QWORD, reinterpret_cast<const BYTE *>(&big), 8),
            ERROR_SUCCESS);
  // The value without a name is the default value of the key. It is stored with an empty name.
  ASSERT_EQ(SetText(key, L"", L"default"), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Aurik", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, L"Locale", L"en"), ERROR_SUCCESS);
  RegCloseKey(key);

  // typeof shows how each value is really stored, and a blob is turned into hex because its zero
  // bytes would not print. The order by id is the order in which the values were first set.
  const char *query = "SELECT k.path, v.name, v.type, typeof(v.data), "
                      "CASE typeof(v.data) WHEN 'blob' THEN hex(v.data) ELSE v.data END "
                      "FROM vals v JOIN keys k ON k.id = v.key ORDER BY v.id";
  EXPECT_EQ(Sqlite(UserStore(), query),
            "SOFTWARE\\Aurik\\Busprobe\\1.0|Gateway|1|text|gw-\xC3\xA9t\xC3\xA9\n"
            "SOFTWARE\\Aurik\\Busprobe\\1.0|CANBus|4|integer|3\n"
            "SOFTWARE\\Aurik\\Busprobe\\1.0|Blob|3|blob|00AB00\n"
            "SOFTWARE\\Aurik\\Busprobe\\1.0|List|7|text|[\"one\",\"\",\"\\\"three\\\"\"]\n"
            "SOFTWARE\\Aurik\\Busprobe\\1.0|Big|11|integer|72623859790382856\n"
            "SOFTWARE\\Aurik\\Busprobe\\1.0||1|text|default\n");
  EXPECT_EQ(Sqlite(MachineStore(), query), "SOFTWARE\\Aurik|Locale|1|text|en\n");
  // One create call makes each missing level. The first row is the root with its empty path, and
  // parents come before their children.
  EXPECT_EQ(Sqlite(UserStore(), "SELECT path FROM keys ORDER BY id"),
            "\nSOFTWARE\nSOFTWARE\\Aurik\nSOFTWARE\\Aurik\\Busprobe\nSOFTWARE\\Aurik\\Busprobe\\1.0\n");
  // In this mode readers carry on beside an open write transaction, which the test with the frozen
  // writer depends on.
  EXPECT_EQ(Sqlite(UserStore(), "PRAGMA journal_mode"), "wal\n");

  // A value written with the tool is read as the layer's own.
  ASSERT_EQ(RunProcess(
                {"sqlite3", UserStore(),
                 "INSERT INTO vals(key, name, fold, type, data) SELECT id, 'Tool', 'TOOL', 1, 'from sqlite3' "
                 "FROM keys WHERE path = 'SOFTWARE\\Aurik\\Busprobe\\1.0'"})
                .status,
            0);
  // The lookup ignores case: the tool stored the name Tool with the upper-case form TOOL beside
  // it, and both the key and the value are asked for in another spelling.
  EXPECT_EQ(QueryText(HKEY_CURRENT_USER, L"Software\\Aurik\\Busprobe\\1.0", L"tool"), L"from sqlite3");
}

TEST_F(RegistryStore, FlushPutsChangesIntoTheMainFile)
{
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Flushed", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, L"v", L"in the file"), ERROR_SUCCESS);
  // Until now the change may lie only in the log beside the store. Without this call the copy
  // below could lack it.
  EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  RegCloseKey(key);
  // The main file alone, without its write-ahead log, now holds the value.
  const std::string copy = Folder() + "/copy.db";
  std::filesystem::copy_file(UserStore(), copy);
  EXPECT_EQ(Sqlite(copy, "SELECT data FROM vals WHERE name = 'v'"), "in the file\n");
}

TEST_F(RegistryStore, TwoProcessesWriteOneKeyAtOnce)
{
  constexpr int kCount = 300;
  ChildProcess first(ChildCommand(),
                     {std::string(kRoleVariable) + "=writer:first:" + std::to_string(kCount)});
  ChildProcess second(ChildCommand(),
                      {std::string(kRoleVariable) + "=writer:second:" + std::to_string(kCount)});
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(second.Started());
  // The go is given only after both processes have started, or the first could finish before the
  // second began.
  first.Write("g");
  second.Write("g");
  const std::string firstOut = first.ReadAll(), secondOut = second.ReadAll();
  EXPECT_EQ(first.Wait(), 0) << firstOut;
  EXPECT_EQ(second.Wait(), 0) << secondOut;

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // Two writers with 300 names each make 600 values. A smaller number would mean that one writer
  // had undone changes of the other.
  EXPECT_EQ(values, 2u * kCount);
  for (const char *prefix : {"first", "second"}) {
    for (int i = 0; i < kCount; ++i) {
      // The start value matches none of the written numbers, so a read that left it untouched
      // would be noticed.
      DWORD value = 0xFFFFFFFF, size = sizeof value;
      const std::wstring name = Wide(prefix + std::to_string(i));
      ASSERT_EQ(
          RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE *>(&value), &size),
          ERROR_SUCCESS)
          << prefix << i;
      EXPECT_EQ(value, static_cast<DWORD>(i));
    }
  }
  RegCloseKey(key);
}

TEST_F(RegistryStore, KilledWriterLosesNothingItCommitted)
{
  ChildProcess writer(ChildCommand(), {std::string(kRoleVariable) + "=burst"});
  ASSERT_TRUE(writer.Started());
  std::vector<int> reported;
  std::string line;
  // After 200 reports the writer is certainly in the middle of its work. ReadLine also ends the
  // loop if the child stops by itself, and the count below then fails.
  while (reported.size() < 200 && writer.ReadLine(line))
    reported.push_back(std::stoi(line));
  ASSERT_EQ(reported.size(), 200u) << "the writer stopped early";
  kill(writer.Pid(), SIGKILL);
  // Whatever it reported before it died is in the pipe still.
  while (writer.ReadLine(line))
    if (!line.empty())
      reported.push_back(std::stoi(line));
  // A child ended by a signal is reported as 128 plus the signal number, here 128 + 9 = 137. Any
  // other status would mean that it ended before the kill.
  EXPECT_EQ(writer.Wait(), 128 + SIGKILL);

  // The kill may have struck in the middle of a write, so the file is checked as a whole before
  // the single values.
  EXPECT_EQ(Sqlite(UserStore(), "PRAGMA integrity_check"), "ok\n");
  for (int i : reported) {
    LONG rc = 0;
    EXPECT_EQ(QueryText(HKEY_CURRENT_USER, L"Software\\Burst", Wide("v" + std::to_string(i)), &rc),
              Wide("value " + std::to_string(i)))
        << "value " << i << " lost, rc " << rc;
  }
  // The store takes new writes after the crash.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Burst", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  EXPECT_EQ(SetText(key, L"after", L"crash"), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(RegistryStore, MachineHiveThisUserMayNotWrite)
{
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Aurik\\Directories", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // A key for the user is made as well, so that a store for the user's hive exists before the
  // rights are taken away.
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, L"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(SetText(HKEY_LOCAL_MACHINE, L"Top", L"level"), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Aurik", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, L"Locale", L"en"), ERROR_SUCCESS);
  RegCloseKey(key);

  // Readable by everyone, writable by nobody but root (whom the child stops being).
  chmod(Folder().c_str(), 0555);
  for (const auto &entry : std::filesystem::directory_iterator(Folder()))
    chmod(entry.path().c_str(), 0444);
  const ProcessResult r = RunProcess(ChildCommand(), {std::string(kRoleVariable) + "=readonly"});
  // The rights come back before the first check. A failing ASSERT leaves the test at once and
  // would otherwise leave a closed folder behind.
  chmod(Folder().c_str(), 0700);
  ASSERT_EQ(r.status, 0) << r.output;
  // 0 is success, 2 is file not found and 5 is access denied. Reading and listing work without
  // write rights, while each call that would change something is refused.
  EXPECT_EQ(r.output, "open-read 0\n"
                      "locale en\n"
                      "enum 0\n"
                      "open-write 5\n"
                      "create 5\n"
                      "set 5\n"
                      "classes 5\n"
                      "missing-open 2\n"
                      "missing-root 0\n"
                      "missing-create 5\n");
}

TEST_F(RegistryStore, KeyDeletedByAnotherProcess)
{
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Held", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, L"v", L"1"), ERROR_SUCCESS);
  const ProcessResult r = RunProcess(ChildCommand(), {std::string(kRoleVariable) + "=deleter"});
  ASSERT_EQ(r.status, 0);
  // The handle still exists in this process, but its key is gone from the store. Writing reports
  // that and does not bring the key back.
  EXPECT_EQ(SetText(key, L"v", L"2"), ERROR_KEY_DELETED);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  // A handle to a deleted key still has to be closed, and closing it succeeds.
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryStore, DamagedStoreIsReportedAndKept)
{
  const std::string garbage = "this is not a registry store, and it must stay as it is\n";
  // The text is written before any registry call, so the layer meets a file that exists but is no
  // database. The stream closes at the end of the statement.
  std::ofstream(UserStore(), std::ios::binary) << garbage;
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key), ERROR_BADDB);
  // Creating a key must not replace the damaged file with a fresh one. The file is read again
  // below and has to hold the same bytes.
  EXPECT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, L"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_BADDB);
  EXPECT_EQ(SetText(HKEY_CURRENT_USER, L"x", L"y"), ERROR_BADDB);
  std::ifstream in(UserStore(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);

  // The machine hive, a file of its own, is unharmed.
  EXPECT_EQ(
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(RegistryStore, AFrozenWriterHoldsUpNoReader)
{
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Frozen", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // The value is stored before the writer takes its lock, so the reader has a committed state to
  // find.
  ASSERT_EQ(SetText(key, L"Name", L"still readable"), ERROR_SUCCESS);
  RegCloseKey(key);

  ChildProcess writer(ChildCommand(), {std::string(kRoleVariable) + "=frozen"});
  ASSERT_TRUE(writer.Started());
  std::string line;
  // The line arrives only once the lock is held, so the reader cannot slip in ahead of it.
  ASSERT_TRUE(writer.ReadLine(line));
  ASSERT_EQ(line, "locked");
  // Stopped with the lock held, as a writer under SIGSTOP or in a debugger.
  const std::string stat = "/proc/" + std::to_string(writer.Pid()) + "/stat";
  // The child stops shortly after its line, so its state is polled every 5 ms for about 5 seconds
  // at most.
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(stat);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The line reads like "123 (name) T ...". The name may itself hold blanks and brackets, so the
    // last closing bracket is searched, and the state letter stands two places behind it. T means
    // stopped.
    const auto close = text.rfind(')');
    if (close != std::string::npos && text.size() > close + 2 && text[close + 2] == 'T')
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  const auto start = std::chrono::steady_clock::now();
  const ProcessResult r = RunProcess(ChildCommand(), {std::string(kRoleVariable) + "=reader"});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "0 still readable\n");
  // The limit is generous, since it also covers starting the child. It only has to tell a reader
  // that goes ahead from one stuck behind the lock.
  EXPECT_LT(took, std::chrono::seconds(30)) << "the reader waited for the writer's lock";
  // SIGKILL also ends a stopped process, so it need not be continued first. The Wait then collects
  // it.
  kill(writer.Pid(), SIGKILL);
  writer.Wait();
}
