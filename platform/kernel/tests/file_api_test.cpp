// The kernel file functions on a real temporary tree, checked against what the file system shows.
#include "platform/kernel/utf.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <windows.h>

namespace fs = std::filesystem;
using aur::platform::Utf8ToUtf16;

namespace {

// Gives each test a new folder of its own. Files are prepared and inspected with the standard
// library, so the functions under test are not used to check themselves.
class FileApi : public testing::Test
{
protected:
  void SetUp() override
  {
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string;
    // afterwards it holds the real path.
    std::string pattern = (fs::temp_directory_path() / "aur-file-api-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
  }
  void TearDown() override
  {
    // The overloads with an error code do not throw, so a failed clean-up does not end the test
    // program. Owner rights on the root come back first, since removal needs them.
    std::error_code ignored;
    fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_root, ignored);
  }

  // An empty argument gives the root with a trailing slash, because appending an empty path adds
  // the separator. Several tests below depend on that slash.
  std::wstring W(const std::string &relative) const { return Utf8ToUtf16((m_root / relative).string()); }
  fs::path P(const std::string &relative) const { return m_root / relative; }
  // The stream is a temporary that closes at the end of the statement, so the content is in the
  // file on return.
  void Write(const std::string &relative, const std::string &content) const
  {
    std::ofstream(P(relative), std::ios::binary) << content;
  }
  std::string Read(const std::string &relative) const
  {
    std::ifstream in(P(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Collects the names in the order the search delivers them, and their attributes at the same
  // index when asked. A search that cannot start gives an empty list.
  std::vector<std::wstring> List(const std::wstring &pattern, std::vector<DWORD> *attributes = nullptr) const
  {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
      return names;
    do {
      names.push_back(data.cFileName);
      if (attributes)
        attributes->push_back(data.dwFileAttributes);
    } while (FindNextFileW(find, &data));
    // Must come before FindClose, which could change the last error. It shows that the loop ended
    // because nothing was left and not because of a failure.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    return names;
  }

  fs::path m_root;
};

TEST_F(FileApi, FindListsMatchingEntriesInOrderWithDotsFirst)
{
  Write("b.asc", "1");
  Write("a.asc", "22");
  Write("c.ASC", "");
  Write(".hidden", "");
  fs::create_directory(P("logs.asc"));
  // Matching distinguishes case, so c.ASC is left out; a folder whose name fits is listed like a
  // file.
  EXPECT_EQ(List(W("*.asc")), (std::vector<std::wstring>{L"a.asc", L"b.asc", L"logs.asc"}));
  EXPECT_EQ(List(W("*")),
            (std::vector<std::wstring>{L".", L"..", L".hidden", L"a.asc", L"b.asc", L"c.ASC", L"logs.asc"}));
  EXPECT_EQ(List(W("*.*")).size(), 7u);
  EXPECT_EQ(List(W("a.asc")), (std::vector<std::wstring>{L"a.asc"}));

  WIN32_FIND_DATAW data;
  // A folder without a match and a folder that does not exist give different errors.
  EXPECT_EQ(FindFirstFileW(W("*.zip").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileW(W("missing/*").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(FindClose(reinterpret_cast<HANDLE>(0x1234)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FileApi, AttributesTellFoldersHiddenReadOnlyLinksAndSpecialFiles)
{
  Write("plain", "12345");
  Write(".dot", "");
  Write("locked", "");
  // Without write permission the file has to show up as read-only.
  fs::permissions(P("locked"), fs::perms::owner_read);
  fs::create_directory(P("dir"));
  fs::create_directory_symlink(P("dir"), P("dirlink"));
  fs::create_symlink(P("nowhere"), P("dangling"));
  ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);

  // The attributes are compared as a whole, so an extra flag fails as well. The dangling link has
  // to be described from the link itself, as there is no target to ask.
  const struct
  {
    const char *name;
    DWORD attributes;
  } cases[] = {
      {"plain", FILE_ATTRIBUTE_NORMAL},
      {".dot", FILE_ATTRIBUTE_HIDDEN},
      {"locked", FILE_ATTRIBUTE_READONLY},
      {"dir", FILE_ATTRIBUTE_DIRECTORY},
      {"dirlink", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT},
      {"dangling", FILE_ATTRIBUTE_REPARSE_POINT},
      {"fifo", FILE_ATTRIBUTE_SYSTEM},
  };
  for (const auto &c : cases)
    EXPECT_EQ(GetFileAttributesW(W(c.name).c_str()), c.attributes) << c.name;
  EXPECT_EQ(GetFileAttributesW(W("missing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(W("plain").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 5u);
  struct stat st;
  ASSERT_EQ(::stat(P("plain").c_str(), &st), 0);
  // A FILETIME counts 100-nanosecond ticks from 1601 and the file system counts from 1970. The
  // expected value therefore shifts the seconds to the earlier start, multiplies by ten million
  // and adds the nanoseconds divided by 100.
  const uint64_t write =
      (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  EXPECT_EQ(write, (uint64_t(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
                       uint64_t(st.st_mtim.tv_nsec) / 100);

  // A path that is not UTF-16 would name another file: refused.
  const wchar_t lone[] = {L'/', 0xD800, 0};
  EXPECT_EQ(GetFileAttributesW(lone), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST_F(FileApi, FoldersAndDeletion)
{
  EXPECT_TRUE(CreateDirectoryW(W("d").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW(W("d").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The parent must exist already; missing folders on the way are not created.
  EXPECT_FALSE(CreateDirectoryW(W("x/y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  Write("d/f", "x");
  // Three refusals with three errors: a folder with content, a folder given to DeleteFileW, and a
  // file given to RemoveDirectoryW.
  EXPECT_FALSE(RemoveDirectoryW(W("d").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(DeleteFileW(W("d").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(RemoveDirectoryW(W("d/f").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));

  // A link to a folder goes as the link; the folder keeps its content.
  fs::create_directory_symlink(P("d"), P("link"));
  EXPECT_TRUE(RemoveDirectoryW(W("link").c_str()));
  // symlink_status looks at the link itself; plain exists would follow it to the folder, which is
  // still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(P("link"))));
  EXPECT_TRUE(fs::exists(P("d/f")));

  // The file has to go first, since the folder can be removed only when it is empty.
  EXPECT_TRUE(DeleteFileW(W("d/f").c_str()));
  EXPECT_FALSE(DeleteFileW(W("d/f").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(RemoveDirectoryW(W("d").c_str()));
  EXPECT_FALSE(fs::exists(P("d")));
}

TEST_F(FileApi, CopyKeepsContentModeAndTimeAndRespectsAnExistingFile)
{
  Write("src", "content");
  // A mode of 0640 is set explicitly so that the comparison further down has something particular
  // to find on the copy.
  fs::permissions(P("src"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Write("dst", "old");

  // TRUE in the last argument means fail if the destination exists.
  EXPECT_FALSE(CopyFileW(W("src").c_str(), W("dst").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(Read("dst"), "old");

  EXPECT_TRUE(CopyFileW(W("src").c_str(), W("dst").c_str(), FALSE));
  EXPECT_EQ(Read("dst"), "content");
  EXPECT_TRUE(CopyFileW(W("src").c_str(), W("new").c_str(), TRUE));
  EXPECT_EQ(Read("new"), "content");
  EXPECT_EQ(fs::status(P("new")).permissions(), fs::status(P("src")).permissions());
  EXPECT_EQ(fs::last_write_time(P("new")), fs::last_write_time(P("src")));

  EXPECT_FALSE(CopyFileW(W("missing").c_str(), W("other").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A copy that fails for lack of a source must not leave an empty destination.
  EXPECT_FALSE(fs::exists(P("other")));

  // Copying a folder is refused and leaves the destination alone.
  fs::create_directory(P("folder"));
  EXPECT_FALSE(CopyFileW(W("folder").c_str(), W("dst").c_str(), FALSE));
  EXPECT_EQ(Read("dst"), "content");
  // No temporary sibling is left behind by any of this.
  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(m_root))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"dst", "folder", "new", "src"}));
}

TEST_F(FileApi, MoveReplacesOnlyWhenAsked)
{
  Write("a", "A");
  Write("b", "B");
  // Permission to copy is not permission to replace: without MOVEFILE_REPLACE_EXISTING both files
  // keep their content.
  EXPECT_FALSE(MoveFileExW(W("a").c_str(), W("b").c_str(), MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Read("a"), "A");
  EXPECT_EQ(Read("b"), "B");
  EXPECT_TRUE(MoveFileExW(W("a").c_str(), W("b").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Read("b"), "A");
  EXPECT_FALSE(fs::exists(P("a")));
  // No flag is needed when the destination is free.
  EXPECT_TRUE(MoveFileExW(W("b").c_str(), W("c").c_str(), 0));
  EXPECT_EQ(Read("c"), "A");
  EXPECT_FALSE(MoveFileExW(W("missing").c_str(), W("d").c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileApi, FullPathFollowsTheBufferRules)
{
  // The current folder belongs to the whole process, so it is saved here and put back at the end,
  // before the fixture removes the folder.
  const fs::path previous = fs::current_path();
  ASSERT_TRUE(SetCurrentDirectoryW(W("").c_str()));
  fs::create_directory(P("sub"));
  wchar_t buffer[MAX_PATH];
  wchar_t *filePart = nullptr;
  const std::wstring expected = W("sub/x.txt");
  // The path is made absolute and its dot parts are resolved. On success the length excludes the
  // terminator, and filePart points at the last name inside the buffer.
  const DWORD length = GetFullPathNameW(L"./sub/../sub/x.txt", MAX_PATH, buffer, &filePart);
  EXPECT_EQ(length, expected.size());
  EXPECT_EQ(std::wstring(buffer), expected);
  ASSERT_NE(filePart, nullptr);
  EXPECT_STREQ(filePart, L"x.txt");

  // A path ending in a slash keeps it, which gives 5 characters, and has no file part, so the
  // pointer left by the previous call must become null.
  EXPECT_EQ(GetFullPathNameW(L"/a/b/", MAX_PATH, buffer, &filePart), 5u);
  EXPECT_EQ(filePart, nullptr);

  // "/abc" needs 5 places and 4 are offered. The needed size comes back, and the marker shows that
  // the buffer was not touched.
  buffer[0] = L'z';
  EXPECT_EQ(GetFullPathNameW(L"/abc", 4, buffer, nullptr), 5u);
  EXPECT_EQ(buffer[0], L'z');
  EXPECT_EQ(GetFullPathNameW(L"", MAX_PATH, buffer, nullptr), 0u);

  wchar_t current[MAX_PATH];
  const DWORD currentLength = GetCurrentDirectoryW(MAX_PATH, current);
  // The current folder comes without the trailing slash that W("") ends in, so the last character
  // is cut off before comparing.
  EXPECT_EQ(std::wstring(current, currentLength), W("").substr(0, W("").size() - 1));
  EXPECT_EQ(GetCurrentDirectoryW(2, current), currentLength + 1);
  fs::current_path(previous);
}

TEST_F(FileApi, TemporaryFolderAndNames)
{
  const std::string root = m_root.string();
  // mkdtemp made this folder for its owner alone, so it meets the condition for being used.
  ASSERT_EQ(::setenv("TMPDIR", root.c_str(), 1), 0);
  wchar_t folder[MAX_PATH];
  EXPECT_EQ(GetTempPathW(MAX_PATH, folder), W("").size());
  EXPECT_EQ(std::wstring(folder), W(""));
  // Anything but a folder of the user's that nobody else may enter gives the user's private
  // temporary folder instead.
  const std::string runtime = ::getenv("XDG_RUNTIME_DIR");
  const std::wstring own = Utf8ToUtf16(runtime + "/aurik/tmp/");
  // The modes are set with chmod because the process's umask would take bits away from a mode
  // given at creation.
  fs::create_directory(P("shared"));
  ::chmod(P("shared").c_str(), 01777);
  fs::create_directory(P("readable"));
  ::chmod(P("readable").c_str(), 0755);
  // Each of the four is unsuitable in its own way: not absolute, writable by everyone, open to
  // others for reading, and not there.
  for (const std::string &tmpdir :
       {std::string("relative"), P("shared").string(), P("readable").string(), P("missing").string()}) {
    SCOPED_TRACE(tmpdir);
    ASSERT_EQ(::setenv("TMPDIR", tmpdir.c_str(), 1), 0);
    EXPECT_EQ(GetTempPathW(MAX_PATH, folder), own.size());
    EXPECT_EQ(std::wstring(folder), own);
  }
  struct stat own_info
  {
  };
  // lstat does not follow links, so a link to a folder in this place would fail the check.
  ASSERT_EQ(::lstat((runtime + "/aurik/tmp").c_str(), &own_info), 0);
  EXPECT_TRUE(S_ISDIR(own_info.st_mode));
  EXPECT_EQ(own_info.st_mode & 0777, 0700u);
  EXPECT_EQ(own_info.st_uid, ::geteuid());
  ::unsetenv("TMPDIR");

  // Twenty calls in a row must give twenty different names; a repeated one would make the set
  // smaller.
  std::set<std::wstring> made;
  for (int i = 0; i < 20; ++i) {
    wchar_t name[MAX_PATH];
    // A number of 0 asks the function to choose one and to create the file. Only three characters
    // of the prefix are used, so "AURX" yields names starting with "AUR".
    const UINT unique = GetTempFileNameW(W("").c_str(), L"AURX", 0, name);
    ASSERT_NE(unique, 0u);
    const std::wstring text = name;
    EXPECT_EQ(text.rfind(W("AUR"), 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 4), L".TMP");
    made.insert(text);
    struct stat st;
    ASSERT_EQ(::stat(aur::platform::Utf16ToUtf8(text).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    // The new file is empty and open to its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(made.size(), 20u);

  wchar_t name[MAX_PATH];
  // A number given by the caller is used as it is, in hexadecimal, and no file is created, so
  // uniqueness is then up to the caller.
  EXPECT_EQ(GetTempFileNameW(W("").c_str(), L"P", 0x1AB, name), 0x1ABu);
  EXPECT_EQ(std::wstring(name), W("P1AB.TMP"));
  EXPECT_FALSE(fs::exists(P("P1AB.TMP")));
  EXPECT_EQ(GetTempFileNameW(W("missing").c_str(), L"P", 0, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST_F(FileApi, FileHandlesReadWriteSeekAndTimes)
{
  const std::wstring path = W("data.bin");
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  DWORD done = 0;
  EXPECT_TRUE(WriteFile(file, "hello world", 11, &done, nullptr));
  EXPECT_EQ(done, 11u);
  LARGE_INTEGER size;
  EXPECT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 11);
  LARGE_INTEGER to;
  to.QuadPart = 6;
  LARGE_INTEGER at;
  EXPECT_TRUE(SetFilePointerEx(file, to, &at, FILE_BEGIN));
  EXPECT_EQ(at.QuadPart, 6);
  char text[16] = {};
  // Reading 16 bytes from position 6 of 11 gives the remaining 5 and still succeeds. The zeroed
  // array supplies the terminator for the comparison.
  EXPECT_TRUE(ReadFile(file, text, sizeof text, &done, nullptr));
  EXPECT_EQ(done, 5u);
  EXPECT_STREQ(text, "world");
  // At the end of the file a read succeeds with 0 bytes; that count, not a failure, marks the end.
  EXPECT_TRUE(ReadFile(file, text, sizeof text, &done, nullptr));
  EXPECT_EQ(done, 0u);
  // Cut at the pointer: what lay after it is gone, and writing goes on from there.
  to.QuadPart = 5;
  EXPECT_TRUE(SetFilePointerEx(file, to, &at, FILE_BEGIN));
  EXPECT_TRUE(SetEndOfFile(file));
  EXPECT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 5);
  // The pointer stayed at 5 after the cut, so the one byte written there makes the size 6.
  EXPECT_TRUE(WriteFile(file, "!", 1, &done, nullptr));
  EXPECT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 6);
  EXPECT_FALSE(SetEndOfFile(INVALID_HANDLE_VALUE));

  FILETIME stamp;
  stamp.dwHighDateTime = 0x01D00000; // 2014
  stamp.dwLowDateTime = 0;
  // The null stands for the creation time, which is left out; access and write time are given.
  EXPECT_TRUE(SetFileTime(file, nullptr, &stamp, &stamp));
  FILETIME access, write;
  EXPECT_TRUE(GetFileTime(file, nullptr, &access, &write));
  EXPECT_EQ(write.dwHighDateTime, stamp.dwHighDateTime);
  EXPECT_EQ(write.dwLowDateTime, stamp.dwLowDateTime);
  EXPECT_TRUE(FlushFileBuffers(file));
  EXPECT_TRUE(CloseHandle(file));
  // Closing made the handle invalid, so a second close has to fail.
  EXPECT_FALSE(CloseHandle(file));

  EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  // CREATE_ALWAYS succeeds on an existing file and empties it, as the size of 0 below shows. The
  // last error still says that the file existed, so it must not be taken for a failure.
  file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The handle was opened for writing alone, so reading through it is refused.
  EXPECT_FALSE(ReadFile(file, text, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(file);
  EXPECT_EQ(fs::file_size(P("data.bin")), 0u);

  EXPECT_EQ(CreateFileW(W("missing").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // CREATE_ALWAYS creates the file but not its folder, hence the path error instead of the file
  // error.
  EXPECT_EQ(CreateFileW(W("no/such").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  // Folders open only with backup semantics.
  EXPECT_EQ(CreateFileW(W("").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  file = CreateFileW(W("").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(SetFileTime(file, nullptr, &stamp, &stamp));
  CloseHandle(file);
  struct stat st;
  ASSERT_EQ(::stat(m_root.c_str(), &st), 0);
  // The low half of the stamp is 0, so the high half shifted by 32 bits is the complete tick
  // count. Dividing by ten million gives seconds, which are then moved to the 1970 start.
  const uint64_t ticks = uint64_t(stamp.dwHighDateTime) << 32;
  EXPECT_EQ(uint64_t(st.st_mtim.tv_sec), ticks / 10000000 - 11644473600ull);
}

TEST(FileApiDevices, WritingToAFullDeviceFails)
{
  if (!fs::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full here";
  HANDLE file = CreateFileW(L"/dev/full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Starts at 99 so that the 0 expected below must have been written by the failing call.
  DWORD written = 99;
  EXPECT_FALSE(WriteFile(file, "abc", 3, &written, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(written, 0u);
  CloseHandle(file);
}

} // namespace
