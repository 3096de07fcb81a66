// Shell functions: deleting to the freedesktop trash and for good, special folders from the XDG
// settings, the command-line splitter and the program's own file name.
#include "platform/kernel/user_folders.h"
#include "platform/kernel/utf.h"
#include "platform/testing/scoped_environment.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <psapi.h>
#include <shellapi.h>
#include <shlobj.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <windows.h>

namespace fs = std::filesystem;
using aur::platform::Utf16ToUtf8;
using aur::platform::Utf8ToUtf16;
using aur::testing::CScopedEnvironment;

namespace {

// Each test gets a fresh temporary tree with a "data" folder, which the trash tests use as
// XDG_DATA_HOME, and a "work" folder for the items to delete. Write and Read set up and inspect
// files directly, while Delete goes through SHFileOperationW, so results are checked on disk and
// not through the functions under test. TearDown removes the tree, so anything a test creates
// outside m_root must be removed by the test itself.
class Shell : public testing::Test
{
protected:
  void SetUp() override
  {
    std::string pattern = (fs::temp_directory_path() / "aur-shell-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer,
    // and the final name is known only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    fs::create_directories(m_root / "data");
    fs::create_directories(m_root / "work");
  }
  void TearDown() override
  {
    // The overload with an error code does not throw, so a failed cleanup does not turn a finished
    // test into a failure.
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }

  void Write(const fs::path &path, const std::string &content) const
  {
    // The temporary stream closes at the end of the statement, so the content is in the file
    // before the next call looks at it.
    std::ofstream(path, std::ios::binary) << content;
  }
  // A file that cannot be opened reads as an empty string, so a comparison with non-empty text
  // also shows that the file exists.
  static std::string Read(const fs::path &path)
  {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The list holds names that each end in a NUL. Callers add the NUL after the last name and
  // c_str() supplies one more, which gives the double NUL that ends a pFrom list.
  int Delete(const std::wstring &list, FILEOP_FLAGS flags)
  {
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = list.c_str();
    operation.fFlags = flags;
    return SHFileOperationW(&operation);
  }
  static std::wstring W(const fs::path &path) { return Utf8ToUtf16(path.string()); }

  fs::path m_root;
};

// FOF_ALLOWUNDO is the flag that selects the trash; the other three only keep the operation from
// asking or showing anything. Tests that delete for good pass flags without it.
constexpr FILEOP_FLAGS kRecycle = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOERRORUI;

TEST_F(Shell, DeleteWithUndoMovesItemsToTheTrashWithRecords)
{
  // The trash is looked up below XDG_DATA_HOME, so this must be set before the first Delete or the
  // items would land in the trash of the user running the test.
  CScopedEnvironment data("XDG_DATA_HOME", (m_root / "data").string());
  const fs::path work = m_root / "work";
  Write(work / "log.asc", "first");
  fs::create_directory(work / "folder");
  Write(work / "folder" / "inner", "x");
  Write(work / "a b%.txt", "");

  // One operation covers a file, a folder with content and an empty file whose name needs escaping
  // in its record.
  std::wstring list = W(work / "log.asc") + L'\0' + W(work / "folder") + L'\0' + W(work / "a b%.txt") + L'\0';
  ASSERT_EQ(Delete(list, kRecycle), 0);
  EXPECT_FALSE(fs::exists(work / "log.asc"));
  EXPECT_FALSE(fs::exists(work / "folder"));

  const fs::path trash = m_root / "data" / "Trash";
  EXPECT_EQ(Read(trash / "files" / "log.asc"), "first");
  EXPECT_EQ(Read(trash / "files" / "folder" / "inner"), "x");
  const std::string record = Read(trash / "info" / "log.asc.trashinfo");
  // rfind with position 0 can match only at the very start, so this is a "starts with" test; the
  // date after the prefix varies and is checked by shape below.
  EXPECT_EQ(record.rfind("[Trash Info]\nPath=" + (work / "log.asc").string() + "\nDeletionDate=", 0), 0u)
      << record;
  // DeletionDate=YYYY-MM-DDThh:mm:ss and the end of the record.
  const size_t date = record.find("DeletionDate=") + 13;
  // The time stamp has 19 characters and the closing newline makes 20. Counted from its start, the
  // first dash is at 4 and the T at 10.
  ASSERT_EQ(record.size(), date + 20);
  EXPECT_EQ(record[date + 4], '-');
  EXPECT_EQ(record[date + 10], 'T');
  EXPECT_EQ(record.back(), '\n');
  // The record's path is percent-encoded: the space becomes %20 and the percent sign itself %25.
  EXPECT_NE(Read(trash / "info" / "a b%.txt.trashinfo").find("/a%20b%25.txt\n"), std::string::npos);

  // The same name again is kept apart, its extension still last.
  Write(work / "log.asc", "second");
  // "log.asc" is still in the trash from the first deletion, so the second file gets a number
  // before its extension, and its record carries the same new name.
  ASSERT_EQ(Delete(W(work / "log.asc") + L'\0', kRecycle), 0);
  EXPECT_EQ(Read(trash / "files" / "log.asc"), "first");
  EXPECT_EQ(Read(trash / "files" / "log.2.asc"), "second");
  EXPECT_TRUE(fs::exists(trash / "info" / "log.2.asc.trashinfo"));
  EXPECT_EQ(fs::status(trash / "files").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(Shell, AnItemOnAnotherFileSystemGoesToThatFileSystemsTrash)
{
  CScopedEnvironment data("XDG_DATA_HOME", (m_root / "data").string());
  struct stat home, shm;
  // The case needs two different devices. If the temporary folder shared one with /dev/shm, the
  // item would be on the same file system as the home trash and the test would prove nothing.
  if (::stat("/dev/shm", &shm) != 0 || ::access("/dev/shm", W_OK) != 0 ||
      ::stat(m_root.c_str(), &home) != 0 || home.st_dev == shm.st_dev)
    GTEST_SKIP() << "no writable /dev/shm on a file system of its own";
  const fs::path trash = "/dev/shm/.Trash-" + std::to_string(::getuid());
  // The user may already have a trash here; only one that this test brought into being is removed
  // as a whole.
  const bool hadTrash = fs::exists(trash);
  std::string folder = "/dev/shm/aur-shell-XXXXXX";
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  // The name is built from the unique folder name, so it does not meet an older item in this
  // shared trash and get a number added.
  const std::string name = fs::path(folder).filename().string() + ".asc";
  Write(fs::path(folder) / name, "away");

  // The results are collected first, then everything outside m_root is removed, and only then
  // checked: a failing ASSERT returns at once and would leave the files behind.
  const int result = Delete(W(fs::path(folder) / name) + L'\0', kRecycle);
  const std::string moved = Read(trash / "files" / name);
  const std::string record = Read(trash / "info" / (name + ".trashinfo"));
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::remove(trash / "files" / name, ignored);
  fs::remove(trash / "info" / (name + ".trashinfo"), ignored);
  if (!hadTrash)
    fs::remove_all(trash, ignored);

  ASSERT_EQ(result, 0);
  EXPECT_EQ(moved, "away");
  // The record names the item relative to the top of its file system.
  EXPECT_EQ(record.rfind("[Trash Info]\nPath=" + fs::path(folder).filename().string() + "/" + name + "\n", 0),
            0u)
      << record;
}

TEST_F(Shell, AMissingItemStopsTheWholeOperation)
{
  CScopedEnvironment data("XDG_DATA_HOME", (m_root / "data").string());
  const fs::path work = m_root / "work";
  Write(work / "keep", "k");
  // The existing item comes first on purpose. Code that deleted while walking the list would have
  // removed "keep" before it met the missing name.
  const std::wstring list = W(work / "keep") + L'\0' + W(work / "missing") + L'\0';
  EXPECT_EQ(Delete(list, kRecycle), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(fs::exists(work / "keep"));
  EXPECT_EQ(Delete(list, FOF_NOCONFIRMATION), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(fs::exists(work / "keep"));

  SHFILEOPSTRUCTW copy{};
  copy.wFunc = FO_COPY;
  copy.pFrom = list.c_str();
  EXPECT_EQ(SHFileOperationW(&copy), ERROR_CALL_NOT_IMPLEMENTED);
}

TEST_F(Shell, DeleteForGoodRemovesTreesWithoutFollowingLinks)
{
  const fs::path work = m_root / "work";
  const fs::path outside = m_root / "outside";
  fs::create_directories(outside);
  Write(outside / "precious", "p");
  fs::create_directories(work / "tree" / "deep");
  Write(work / "tree" / "deep" / "f", "");
  // The link sits inside the tree and points out of it. Removal must drop the link itself;
  // following it would delete "precious".
  fs::create_directory_symlink(outside, work / "tree" / "link");

  ASSERT_EQ(Delete(W(work / "tree") + L'\0', FOF_NOCONFIRMATION | FOF_SILENT), 0);
  EXPECT_FALSE(fs::exists(work / "tree"));
  EXPECT_EQ(Read(outside / "precious"), "p");
}

TEST_F(Shell, SpecialFoldersFollowTheXdgSettings)
{
  const fs::path home = m_root / "home";
  fs::create_directories(home / ".config");
  // HOME is set and both XDG variables are cleared before the first lookup, so the table below
  // sees the defaults and not the settings of whoever runs the test.
  CScopedEnvironment homeVariable("HOME", home.string());
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("XDG_DATA_HOME");

  wchar_t path[MAX_PATH];
  const std::map<int, fs::path> defaults = {
      {CSIDL_APPDATA, home / ".config"},          {CSIDL_LOCAL_APPDATA, home / ".local/share"},
      {CSIDL_COMMON_APPDATA, "/var/lib"},         {CSIDL_PERSONAL, home / "Documents"},
      {CSIDL_DESKTOPDIRECTORY, home / "Desktop"},
  };
  for (const auto &[csidl, expected] : defaults) {
    ASSERT_EQ(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_OK) << csidl;
    EXPECT_EQ(std::wstring(path), W(expected)) << csidl;
  }
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, path), E_INVALIDARG);

  // The file appears only after the defaults were checked, so the lookups that follow must notice
  // it and not reuse an earlier answer.
  Write(home / ".config" / "user-dirs.dirs",
        "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n"
        "XDG_DESKTOP_DIR=\"/srv/desk\"\n");
  // The create flag is combined with the folder id in one argument; the lookup has to separate
  // them and then make the missing folder.
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
  EXPECT_EQ(std::wstring(path), W(home / "Papiere"));
  EXPECT_TRUE(fs::is_directory(home / "Papiere"));
  // FALSE asks for no creation, so the path is returned whether or not /srv/desk exists.
  EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_DESKTOP, FALSE));
  EXPECT_STREQ(path, L"/srv/desk");

  CScopedEnvironment config("XDG_CONFIG_HOME", (m_root / "cfg").string());
  // A relative path in an XDG variable is invalid and counts as unset, so the local data folder
  // stays at its default below HOME.
  CScopedEnvironment data("XDG_DATA_HOME", "relative/is/ignored");
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
  EXPECT_EQ(std::wstring(path), W(m_root / "cfg"));
  // The folder did not exist before, so these are the permissions the lookup gave it: access for
  // the owner alone.
  EXPECT_EQ(fs::status(m_root / "cfg").permissions() & fs::perms::all, fs::perms::owner_all);
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path), S_OK);
  EXPECT_EQ(std::wstring(path), W(home / ".local/share"));
}

// A value must be quoted and either absolute or start with $HOME. Accepted values lose a trailing
// slash and have escaped quotes decoded; a longer key that merely begins with the wanted one does
// not match.
TEST(ShellUserDirs, LineParserTable)
{
  const struct
  {
    const char *line;
    bool ok;
    const char *value;
  } cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Documents\"", true, "/home/u/Documents"},
      {"  XDG_DOCUMENTS_DIR = \"/data/docs/\"", true, "/data/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"", true, "/home/u"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"", true, "/home/u/My \"Docs\""},
      {"XDG_DOCUMENTS_DIR=\"relative\"", false, ""},
      {"XDG_DOCUMENTS_DIRX=\"/x\"", false, ""},
      {"#XDG_DOCUMENTS_DIR=\"/x\"", false, ""},
      {"XDG_DOCUMENTS_DIR=\"/unterminated", false, ""},
      {"XDG_DOCUMENTS_DIR=", false, ""},
      {"", false, ""},
  };
  for (const auto &c : cases) {
    std::string value;
    EXPECT_EQ(aur::platform::ParseUserDirsLine(c.line, "XDG_DOCUMENTS_DIR", "/home/u", value), c.ok)
        << c.line;
    // The output is compared only for accepted lines; for refused ones the test requires nothing
    // of it.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.line;
    }
  }
}

// The first call makes three levels at once. The others tell apart a folder that is already there,
// a file in its place, a file used as a parent, and a path that is not absolute.
TEST_F(Shell, CreateDirectoryChains)
{
  const fs::path deep = m_root / "a" / "b" / "c";
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, W(deep).c_str(), nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, W(deep).c_str(), nullptr), ERROR_ALREADY_EXISTS);
  Write(m_root / "file", "");
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, W(m_root / "file").c_str(), nullptr), ERROR_FILE_EXISTS);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, W(m_root / "file" / "x").c_str(), nullptr), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"relative/x", nullptr), ERROR_BAD_PATHNAME);
}

TEST(ShellCommandLine, SplitsIntoOneBlock)
{
  int count = 0;
  // Without the C++ escapes the text is prog.exe "a b" c\"d "": quotes group a space, a backslash
  // makes a quote literal, and an empty pair still counts as an argument.
  LPWSTR *argv = CommandLineToArgvW(L"prog.exe \"a b\" c\\\"d \"\"", &count);
  ASSERT_NE(argv, nullptr);
  ASSERT_EQ(count, 4);
  EXPECT_STREQ(argv[0], L"prog.exe");
  EXPECT_STREQ(argv[1], L"a b");
  EXPECT_STREQ(argv[2], L"c\"d");
  EXPECT_STREQ(argv[3], L"");
  EXPECT_EQ(argv[4], nullptr);
  // The pointers and the strings share one allocation, so a single LocalFree releases them all; it
  // returns null on success.
  EXPECT_EQ(LocalFree(argv), nullptr);

  // An empty command line yields the running program's own path as the only argument, not an empty
  // list.
  argv = CommandLineToArgvW(L"", &count);
  ASSERT_NE(argv, nullptr);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(Utf16ToUtf8(argv[0]), fs::read_symlink("/proc/self/exe").string());
  LocalFree(argv);
  EXPECT_EQ(CommandLineToArgvW(L"x", nullptr), nullptr);
}

TEST(ShellModuleName, ProgramPathWithoutTruncation)
{
  wchar_t name[MAX_PATH];
  const DWORD length = GetModuleFileNameExW(GetCurrentProcess(), nullptr, name, MAX_PATH);
  ASSERT_GT(length, 0u);
  const std::string expected = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(Utf16ToUtf8(std::wstring(name, length)), expected);
  // Three characters cannot hold the path. The call returns 0 and, as checked below, empties the
  // buffer that still held the full name, instead of leaving a cut one.
  EXPECT_EQ(GetModuleFileNameExW(GetCurrentProcess(), nullptr, name, 3), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(name[0], L'\0');
  EXPECT_EQ(GetModuleFileNameExW(reinterpret_cast<HANDLE>(0x7777), nullptr, name, MAX_PATH), 0u);
}

} // namespace

namespace {

// A CF_HDROP block with the names, as wide or UTF-8 text; ended properly unless cut is set.
HGLOBAL MakeDropBlock(const std::vector<std::wstring> &names, bool wide, bool cut = false)
{
  std::vector<unsigned char> list;
  auto put = [&](const std::wstring &name) {
    if (wide) {
      // The appended NUL makes the loop write the terminator along with the name, byte by byte in
      // the machine's own order.
      for (WCHAR c : name + L'\0') {
        const auto *unit = reinterpret_cast<const unsigned char *>(&c);
        list.insert(list.end(), unit, unit + sizeof c);
      }
    } else {
      const std::string utf8 = Utf16ToUtf8(name);
      list.insert(list.end(), utf8.begin(), utf8.end());
      list.push_back(0);
    }
  };
  for (const std::wstring &name : names)
    put(name);
  // An empty name adds just a terminator, which after the last name's own one ends the list. With
  // cut set, the last name's terminator is taken away instead, so a reader finds no end inside the
  // block.
  if (!cut)
    put(L"");
  else
    list.resize(list.size() - (wide ? sizeof(WCHAR) : 1));
  // A moveable block is reached only through GlobalLock, and its size is exactly header plus list,
  // so the block's end is the only limit for a list that was cut.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + list.size());
  auto *bytes = static_cast<unsigned char *>(GlobalLock(block));
  DROPFILES header{};
  // pFiles is the offset from the start of the block to the first name, here right behind the
  // header.
  header.pFiles = sizeof(DROPFILES);
  header.fWide = wide ? TRUE : FALSE;
  std::memcpy(bytes, &header, sizeof header);
  std::memcpy(bytes + sizeof header, list.data(), list.size());
  GlobalUnlock(block);
  return block;
}

} // namespace

TEST(DragQueryFile, CountsLengthsAndNamesOfWideAndNarrowLists)
{
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide" : "UTF-8");
    HGLOBAL block = MakeDropBlock({L"/tmp/a.png", L"/tmp/\u00e9t\u00e9.gif"}, wide);
    auto drop = static_cast<HDROP>(block);
    EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    // Without a buffer the call returns the length, NUL not counted: 5 for "/tmp/", 3 for the
    // accented name and 4 for ".gif". In UTF-8 the same name takes 14 bytes, so the narrow list
    // must be converted before counting.
    EXPECT_EQ(DragQueryFileW(drop, 1, nullptr, 0), 12u);
    wchar_t name[32] = {};
    EXPECT_EQ(DragQueryFileW(drop, 1, name, 32), 12u);
    EXPECT_EQ(std::wstring(name), L"/tmp/\u00e9t\u00e9.gif");
    // A short buffer gets the start of the name and its NUL.
    EXPECT_EQ(DragQueryFileW(drop, 0, name, 5), 4u);
    EXPECT_EQ(std::wstring(name), L"/tmp");
    EXPECT_EQ(DragQueryFileW(drop, 2, name, 32), 0u) << "no third name";
    // A buffer of size zero is not a question for the length: unlike a null buffer it gives 0.
    EXPECT_EQ(DragQueryFileW(drop, 0, name, 0), 0u);
    GlobalFree(block);
  }
}

TEST(DragQueryFile, BlocksThatAreNoListGiveNothing)
{
  HGLOBAL cut = MakeDropBlock({L"/tmp/a.png"}, true, true);
  EXPECT_EQ(DragQueryFileW(static_cast<HDROP>(cut), 0xFFFFFFFF, nullptr, 0), 0u) << "the list has no end";
  GlobalFree(cut);
  // Four bytes are too few for a DROPFILES, so the size must be checked before any header field is
  // read.
  HGLOBAL tiny = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4);
  EXPECT_EQ(DragQueryFileW(static_cast<HDROP>(tiny), 0xFFFFFFFF, nullptr, 0), 0u)
      << "shorter than its header";
  GlobalFree(tiny);
  EXPECT_EQ(DragQueryFileW(nullptr, 0xFFFFFFFF, nullptr, 0), 0u);
}
