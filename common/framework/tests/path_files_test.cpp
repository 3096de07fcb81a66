// aur::CPath on a real temporary tree, compared with what the file system shows.
#include "framework/path.h"
#include "framework/text.h"
#include "platform/testing/scoped_environment.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using aur::CPath;
using aur::CPathList;
using aur::testing::CScopedEnvironment;

namespace {

// At and Root hand a CPath to the code under test, while P, Read and Expected go through the
// standard library, so a fault in CPath cannot hide in the check as well. Each test has a folder
// of its own, and tests do not see one another's files.
class PathFiles : public testing::Test
{
protected:
  void SetUp() override
  {
    // mkdtemp overwrites the six X in place, so the pattern has to be a writable string, and
    // m_root is taken from it only afterwards.
    std::string pattern = (fs::temp_directory_path() / "aur-path-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
  }
  void TearDown() override
  {
    // With an error_code, remove_all reports instead of throwing, so a test that made no "-copy"
    // folder still ends quietly.
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
    // The copy stands beside the root, not in it. Inside, it would turn up in the listing of the
    // source it is compared with.
    fs::remove_all(m_root.string() + "-copy", ignored);
  }

  CPath Root() const { return CPath(aur::Utf8ToWideString(m_root.string())); }
  // Joining an empty relative text leaves a separator at the end: for a root of /tmp/r, Root() is
  // /tmp/r and this gives /tmp/r/. Comparisons between paths depend on which of the two is used.
  CPath At(const std::string &relative) const
  {
    return CPath(aur::Utf8ToWideString((m_root / relative).string()));
  }
  fs::path P(const std::string &relative) const { return m_root / relative; }
  // Parent folders are made first, since ofstream does not create them. The stream is a temporary,
  // so the content is flushed and the file closed before the call returns.
  void Write(const std::string &relative, const std::string &content = "") const
  {
    fs::create_directories(P(relative).parent_path());
    std::ofstream(P(relative), std::ios::binary) << content;
  }
  // A file that does not open reads as an empty text, so tests that care whether a file is there
  // ask fs::exists too.
  std::string Read(const std::string &relative) const
  {
    std::ifstream in(P(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // What the listing gives, as paths relative to the root.
  std::set<std::string> Relative(const CPathList &list) const
  {
    // The set drops the order and any duplicates of the listing; what is compared is which entries
    // were found.
    std::set<std::string> names;
    // lexically_relative works on the text alone: with root /tmp/r, the path /tmp/r/logs/d.asc
    // becomes logs/d.asc, whether or not the file still exists.
    for (const CPath &path : list)
      names.insert(fs::path(aur::WideToUtf8String(path.GetText())).lexically_relative(m_root).string());
    return names;
  }
  // The same selection made with the standard library, for comparison.
  std::set<std::string> Expected(bool recurse, bool (*keep)(const fs::directory_entry &)) const
  {
    std::set<std::string> names;
    // Both iterators give folders and dot names as well as plain files, so keep has to turn away
    // what is not wanted. The recursive one enters sub-folders whatever keep says about them.
    if (recurse) {
      for (const auto &entry : fs::recursive_directory_iterator(m_root))
        if (keep(entry))
          names.insert(entry.path().lexically_relative(m_root).string());
    } else {
      for (const auto &entry : fs::directory_iterator(m_root))
        if (keep(entry))
          names.insert(entry.path().lexically_relative(m_root).string());
    }
    return names;
  }
  // Each entry stands for a case: a.asc and b.zip match, c.txt does not, .hidden.asc starts with a
  // dot, logs holds matches below a folder that matches nothing, and x.asc.d has the extension in
  // the middle of its name. The contents differ, so a mixed-up copy can be told.
  void MakeLogTree() const
  {
    Write("a.asc", "1");
    Write("b.zip", "2");
    Write("c.txt", "3");
    Write(".hidden.asc", "4");
    Write("logs/d.asc", "5");
    Write("logs/e.zip", "6");
    Write("logs/deep/f.asc", "7");
    Write("x.asc.d/g.asc", "8");
  }

  fs::path m_root;
};

bool IsAscOrZipFile(const fs::directory_entry &entry)
{
  // The extension of ".hidden.asc" is ".asc" too, so the first letter has to be tested on its own.
  const std::string name = entry.path().filename().string();
  return entry.is_regular_file() && name[0] != '.' &&
         (entry.path().extension() == ".asc" || entry.path().extension() == ".zip");
}

TEST_F(PathFiles, FindFilesWithSeveralPatternsMatchesTheFileSystem)
{
  MakeLogTree();
  CPathList flat;
  // The last flag asks for sub-folders and the second for folders in the result. The first and
  // third, set together further down, give bare names and let .hidden.asc in.
  ASSERT_TRUE(At("").FindFiles(L"*.asc;*.zip", flat, false, false, false, false));
  EXPECT_EQ(Relative(flat), Expected(false, IsAscOrZipFile));
  // The comparison above would also hold if both sides were empty; the written-out set rules that
  // out.
  EXPECT_EQ(Relative(flat), (std::set<std::string>{"a.asc", "b.zip"}));

  CPathList deep;
  // With several patterns the search goes into logs although the name matches neither of them, so
  // d.asc, e.zip and deep/f.asc are expected. A single pattern behaves differently, as the next
  // test shows.
  ASSERT_TRUE(At("").FindFiles(L"*.asc;*.zip", deep, false, false, false, true));
  EXPECT_EQ(Relative(deep), Expected(true, IsAscOrZipFile));

  CPathList names;
  At("").FindFiles(L"*.asc;*.zip", names, true, false, true, false);
  std::set<aur::tstring> bare;
  for (const CPath &name : names)
    bare.insert(name.GetText());
  EXPECT_EQ(bare, (std::set<aur::tstring>{L"a.asc", L"b.zip", L".hidden.asc"}));
}

TEST_F(PathFiles, ASinglePatternRecursesOnlyIntoMatchingFolders)
{
  MakeLogTree();
  CPathList found;
  ASSERT_TRUE(At("").FindFiles(L"*.asc", found, false, false, false, true));
  // "logs" does not match "*.asc" and is not entered; "x.asc.d" does not either, as "*.asc"
  // must end the name.
  EXPECT_EQ(Relative(found), (std::set<std::string>{"a.asc"}));

  CPathList withFolders;
  // Folders are matched against the pattern like files, so logs and x.asc.d are expected beside
  // a.asc, b.zip and c.txt.
  ASSERT_TRUE(At("").FindFiles(L"*", withFolders, false, true, false, false));
  // The lambda captures nothing, which lets it convert to the plain function pointer that Expected
  // takes.
  EXPECT_EQ(Relative(withFolders), Expected(false, [](const fs::directory_entry &e) {
              return e.path().filename().string()[0] != '.';
            }));

  CPathList none;
  // A search that finds nothing still succeeds. False is for a start folder that does not exist.
  EXPECT_TRUE(At("").FindFiles(L"*.none", none, false, false, false, true));
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(At("missing").FindFiles(L"*", none, false, false, false, false));
}

TEST_F(PathFiles, FindFilesExWithCancelAndFolderFilter)
{
  MakeLogTree();
  CPathList all;
  // The search enters sub-folders without being asked, logs included, though that name does not
  // match. With the flag true the paths are relative to the start folder, and the empty functions
  // mean no cancelling and no folder filter.
  ASSERT_TRUE(At("").FindFilesEx(L"*.asc", all, true, {}, {}, CPath()));
  // Unlike FindFiles, names starting with a single "." count too.
  EXPECT_EQ(std::set<CPath>(all.begin(), all.end()),
            (std::set<CPath>{CPath(L".hidden.asc"), CPath(L"a.asc"), CPath(L"logs/d.asc"),
                             CPath(L"logs/deep/f.asc"), CPath(L"x.asc.d/g.asc")}));

  CPathList filtered;
  // Refusing logs cuts off everything below it, so logs/deep/f.asc is lost along with logs/d.asc.
  // The folder x.asc.d passes and is searched.
  At("").FindFilesEx(
      L"*.asc", filtered, false, {}, [](const aur::tstring &folder) { return folder != L"logs"; }, CPath());
  EXPECT_EQ(Relative(filtered), (std::set<std::string>{".hidden.asc", "a.asc", "x.asc.d/g.asc"}));

  CPathList cancelled;
  // The first answer is already true, so the search ends before it has listed anything.
  At("").FindFilesEx(
      L"*", cancelled, false, [] { return true; }, {}, CPath());
  EXPECT_TRUE(cancelled.empty());

  // Asked once before the search and after each entry: the third answer stops it after two
  // entries, before any sub-folder is entered.
  int calls = 0;
  CPathList partly;
  At("").FindFilesEx(
      L"*", partly, true, [&calls] { return ++calls > 2; }, {}, CPath());
  // This compares lists, not sets, so the order counts: entries come in name order, where '.'
  // sorts before 'a'.
  EXPECT_EQ(partly, (CPathList{CPath(L".hidden.asc"), CPath(L"a.asc")}));
}

TEST_F(PathFiles, CreateDirectories)
{
  const CPath deep = At("one/two/three");
  // None of the three levels exists yet; one call makes them all.
  EXPECT_TRUE(deep.CreateDirectories());
  EXPECT_TRUE(fs::is_directory(P("one/two/three")));
  EXPECT_TRUE(At("with/slash/").CreateDirectories());
  EXPECT_TRUE(fs::is_directory(P("with/slash")));

  Write("file", "keep");
  // A plain file of that name counts as success and keeps its content, so true alone does not
  // prove that a folder is there.
  EXPECT_TRUE(At("file").CreateDirectories());
  EXPECT_EQ(Read("file"), "keep");
  // Here the file stands where a parent folder would have to be, and nothing can be made below it.
  EXPECT_FALSE(At("file/below").CreateDirectories());
  EXPECT_FALSE(CPath().CreateDirectories());

  // Only p/q is made. The last part is taken as a file name and left alone.
  EXPECT_TRUE(At("p/q/r.txt").CreateParentDirectories());
  EXPECT_TRUE(fs::is_directory(P("p/q")));
  EXPECT_FALSE(fs::exists(P("p/q/r.txt")));
}

TEST_F(PathFiles, MoveCopyDelete)
{
  Write("a", "A");
  Write("b", "B");
  CPath a = At("a");
  // A move never replaces an existing target. On refusal both the files and the text of the object
  // stay as they were.
  EXPECT_FALSE(a.MoveTo(At("b")));
  EXPECT_EQ(a, At("a"));
  EXPECT_EQ(Read("b"), "B");
  // After a successful move the object names the new place. The target was already reduced to c
  // when the CPath was built, so it does not matter that no folder sub exists.
  EXPECT_TRUE(a.MoveTo(At("sub/../c")));
  EXPECT_EQ(a, At("c"));
  EXPECT_EQ(Read("c"), "A");
  EXPECT_FALSE(fs::exists(P("a")));
  CPath missing = At("missing");
  EXPECT_FALSE(missing.MoveTo(At("d")));

  // The second argument allows overwriting. Without it an existing target makes the copy fail, and
  // b still holds "B".
  EXPECT_FALSE(At("c").CopyTo(At("b"), false));
  EXPECT_EQ(Read("b"), "B");
  EXPECT_TRUE(At("c").CopyTo(At("b"), true));
  EXPECT_EQ(Read("b"), "A");
  EXPECT_FALSE(At("missing").CopyTo(At("e"), true));

  EXPECT_TRUE(At("b").Delete());
  EXPECT_FALSE(At("b").Exists());
  // The file went with the first call, and deleting nothing counts as failure.
  EXPECT_FALSE(At("b").Delete());
}

TEST_F(PathFiles, SizeTimesAndTouch)
{
  Write("f", std::string(1234, 'x'));
  uint64_t size = 0;
  EXPECT_TRUE(At("f").GetSize(size));
  EXPECT_EQ(size, 1234u);
  EXPECT_FALSE(At("").GetSize(size)); // a folder does not open for reading
  EXPECT_FALSE(At("missing").GetSize(size));

  // Setting the time two days back makes the effect of Touch far larger than any rounding of file
  // times.
  fs::last_write_time(P("f"), fs::file_time_type::clock::now() - std::chrono::hours(48));
  FILETIME before{}, after{}, access{};
  ASSERT_TRUE(At("f").GetLastWriteTime(before));
  // Only the result is checked, because the access time itself depends on how the file system is
  // mounted.
  EXPECT_TRUE(At("f").GetLastAccessTime(access));
  ASSERT_TRUE(At("f").Touch());
  ASSERT_TRUE(At("f").GetLastWriteTime(after));
  // A FILETIME is a 64-bit count of 100 ns ticks split in two halves, so they are joined before
  // comparing or subtracting.
  const auto ticks = [](const FILETIME &t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  // Two days are 1.728e12 ticks; the touch brought the time to now.
  EXPECT_GT(ticks(after), ticks(before) + 1700000000000ull);
  EXPECT_TRUE(At("").Touch()); // folders too

  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(At("f").GetAttributes(data));
  EXPECT_EQ(data.nFileSizeLow, 1234u);
  EXPECT_EQ(ticks(data.ftLastWriteTime), ticks(after));
  EXPECT_FALSE(At("missing").GetAttributes(data));
  // On failure the structure is cleared; otherwise the 1234 of the call before would still be
  // there.
  EXPECT_EQ(data.nFileSizeLow, 0u);
}

TEST_F(PathFiles, RemoveFolder)
{
  MakeLogTree();
  // Without the flag a folder that still has content is refused, and nothing in it is touched.
  EXPECT_FALSE(At("logs").RemoveFolder(false));
  EXPECT_TRUE(fs::exists(P("logs/d.asc")));
  EXPECT_TRUE(At("logs").RemoveFolder(true));
  EXPECT_FALSE(fs::exists(P("logs")));
  EXPECT_FALSE(At("logs").RemoveFolder(true));
  // The root has to be refused before anything is deleted. If this rule were lost, the test would
  // start to empty the machine it runs on.
  EXPECT_FALSE(CPath(L"/").RemoveFolder(true));

  // A special file is neither listed nor deleted, so its folder stays.
  fs::create_directory(P("special"));
  // A named pipe is neither a plain file nor a folder. What becomes of the plain file beside it is
  // left open by the checks below.
  ASSERT_EQ(::mkfifo(P("special/pipe").c_str(), 0600), 0);
  Write("special/plain");
  EXPECT_FALSE(At("special").RemoveFolder(true));
  EXPECT_TRUE(fs::exists(P("special")));

  // A link to a folder elsewhere goes as the link.
  Write("outside/precious", "p");
  Write("tree/f");
  // If the link were followed, the file in outside would be deleted with the tree.
  fs::create_directory_symlink(P("outside"), P("tree/link"));
  EXPECT_TRUE(At("tree").RemoveFolder(true));
  EXPECT_FALSE(fs::exists(P("tree")));
  EXPECT_EQ(Read("outside/precious"), "p");
  fs::create_directory_symlink(P("outside"), P("toplink"));
  // The same holds when the path handed in is itself the link: its target keeps its content.
  EXPECT_TRUE(At("toplink").RemoveFolder(true));
  EXPECT_EQ(Read("outside/precious"), "p");
}

TEST_F(PathFiles, CopyFolderCopiesTheTreeAndReportsFailures)
{
  MakeLogTree();
  const fs::path copy = m_root.string() + "-copy";
  fs::create_directory(copy);
  const CPath destination(aur::Utf8ToWideString(copy.string()));
  const CPath source = At("");
  // The destination comes first and the source second.
  EXPECT_TRUE(aur::CopyFolder(destination, source));
  std::set<std::string> copied, original;
  for (const auto &entry : fs::recursive_directory_iterator(copy))
    copied.insert(entry.path().lexically_relative(copy).string());
  for (const auto &entry : fs::recursive_directory_iterator(m_root))
    original.insert(entry.path().lexically_relative(m_root).string());
  // The iterators list folders and dot names too, so this covers the shape of the whole tree.
  // Content is checked for the deepest file only.
  EXPECT_EQ(copied, original);
  std::ifstream deep(copy / "logs/deep/f.asc");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(deep), {}), "7");

  // Starting from an empty folder keeps the files of the first copy from satisfying the checks of
  // the second.
  fs::remove_all(copy);
  fs::create_directory(copy);
  // The function gets the name of each entry; false for logs leaves out the folder and what is
  // below it.
  EXPECT_TRUE(aur::CopyFolder(destination, source,
                              [](const CPath &, const aur::tstring &name) { return name != L"logs"; }));
  EXPECT_TRUE(fs::exists(copy / "a.asc"));
  EXPECT_FALSE(fs::exists(copy / "logs"));

  // A file that cannot be copied makes the result false; the rest is still copied.
  fs::remove_all(copy);
  // A folder named b.zip in the destination blocks the file of that name, which makes exactly one
  // copy fail.
  fs::create_directories(copy / "b.zip");
  EXPECT_FALSE(aur::CopyFolder(destination, source));
  EXPECT_TRUE(fs::exists(copy / "a.asc"));
  EXPECT_TRUE(fs::exists(copy / "logs/deep/f.asc"));
  fs::remove_all(copy);

  EXPECT_FALSE(aur::CopyFolder(destination, At("missing")));
}

TEST_F(PathFiles, CreateTempFile)
{
  // With TMPDIR on the root, files made without naming a folder land where TearDown removes them.
  CScopedEnvironment tmp("TMPDIR", m_root.string());
  // The temporary folder is given with its closing separator, whereas GetDirectory below gives the
  // folder without one.
  EXPECT_EQ(aur::GetTempDirectory(), At(""));
  CPath temporary;
  ASSERT_TRUE(temporary.CreateTempFile());
  EXPECT_EQ(temporary.GetDirectory(), Root());
  const aur::tstring name = temporary.GetFileName();
  EXPECT_EQ(name.substr(0, 3), L"AUR");
  EXPECT_EQ(temporary.GetExtension(), L".TMP");
  EXPECT_TRUE(fs::is_regular_file(aur::WideToUtf8String(temporary.GetText())));

  CPath other;
  // Only the first three letters of the prefix are used, so busprobe becomes bus.
  ASSERT_TRUE(other.CreateTempFile(At(""), L"busprobe"));
  EXPECT_EQ(other.GetFileName().substr(0, 3), L"bus");
  EXPECT_NE(other, temporary);
  CPath failed(L"/kept");
  EXPECT_FALSE(failed.CreateTempFile(At("missing"), L"x"));
  // A failed call leaves the path as it was.
  EXPECT_EQ(failed.GetText(), L"/kept");
}

TEST_F(PathFiles, MakeTempFileNameCreatesTheFile)
{
  CScopedEnvironment tmp("TMPDIR", m_root.string());
  const CPath plain(aur::MakeTempFileName());
  EXPECT_EQ(plain.GetDirectory(), Root());
  EXPECT_EQ(plain.GetFileName().substr(0, 3), L"AUR");
  // The name comes with a file already made for it, so whoever asks for a name also has a file to
  // remove.
  EXPECT_TRUE(fs::is_regular_file(aur::WideToUtf8String(plain.GetText())));
  const CPath named(aur::MakeTempFileName(At("").GetText(), L"capture"));
  EXPECT_EQ(named.GetFileName().substr(0, 3), L"cap");
  EXPECT_NE(named, plain);
  // There is no separate result to report failure, so a caller has to look at the returned text.
  EXPECT_EQ(aur::MakeTempFileName(At("missing").GetText(), L"x"), L"");
}

TEST_F(PathFiles, ReadFileBytesReadsWholeOrUpToTheLimit)
{
  // As 7 is odd, i * 7 runs through all 256 byte values before it repeats, so NUL and line-end
  // bytes are included. Misplaced or altered blocks show up in the comparison.
  std::string content(200000, '\0');
  for (size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>(i * 7);
  Write("image.bin", content);
  const aur::tstring path = At("image.bin").GetText();
  // The old bytes have to be replaced, not appended to.
  std::vector<uint8_t> bytes{1, 2, 3};
  ASSERT_TRUE(aur::ReadFileBytes(bytes, path));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
  // A limit below the file size is no failure: the first 70000 of the 200000 bytes are returned.
  ASSERT_TRUE(aur::ReadFileBytes(bytes, path, 70000, FILE_SHARE_READ));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content.substr(0, 70000));
  Write("empty.bin", "");
  ASSERT_TRUE(aur::ReadFileBytes(bytes, At("empty.bin").GetText()));
  EXPECT_TRUE(bytes.empty());
  // Failure empties the vector, so a caller cannot take old bytes for the content of the file.
  bytes = {9};
  EXPECT_FALSE(aur::ReadFileBytes(bytes, At("missing.bin").GetText()));
  EXPECT_TRUE(bytes.empty());
  // A folder opens but cannot be read.
  EXPECT_FALSE(aur::ReadFileBytes(bytes, At("").GetText()));
}

TEST_F(PathFiles, RecycleMovesToTheTrashOfTheDataFolder)
{
  // The trash folder is looked up below XDG_DATA_HOME; setting it keeps the test out of the user's
  // own trash.
  CScopedEnvironment data("XDG_DATA_HOME", (m_root / "data").string());
  Write("work/one.asc", "1");
  Write("work/odd|name", "2");
  // This file and the next are what "odd|name" would become if '|' were taken as a separator
  // between two names.
  Write("work/odd", "not me");
  Write("work/name", "nor me");
  EXPECT_TRUE(At("work/one.asc").Recycle());
  EXPECT_FALSE(fs::exists(P("work/one.asc")));
  EXPECT_EQ(Read("data/Trash/files/one.asc"), "1");
  EXPECT_TRUE(fs::exists(P("data/Trash/info/one.asc.trashinfo")));
  EXPECT_FALSE(At("work/one.asc").Recycle());

  // A '|' belongs to the name: only that file goes.
  CPathList list{At("work/odd|name"), At("work/missing")};
  // One of the two paths does not exist, yet the result is true. The last check shows that a list
  // in which nothing can be moved gives false.
  EXPECT_TRUE(list.Recycle());
  EXPECT_EQ(Read("data/Trash/files/odd|name"), "2");
  EXPECT_EQ(Read("work/odd"), "not me");
  EXPECT_EQ(Read("work/name"), "nor me");
  EXPECT_FALSE(CPathList{At("work/missing")}.Recycle());
}

TEST_F(PathFiles, ShowInExplorerOpensTheFolderWithTheDesktopFileManager)
{
  // A stand-in for xdg-open, found first on PATH, records its arguments.
  fs::create_directory(P("bin"));
  const fs::path record = P("opened");
  {
    // The script writes to a ".part" file and then renames it. A rename shows the finished file at
    // once, so the loop below cannot read half a record.
    std::ofstream script(P("bin/xdg-open"));
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record.string()
           << ".part'\nmv '" << record.string() << ".part' '" << record.string() << "'\n";
  }
  // Without the execute permission the script would be passed over in the search along PATH.
  fs::permissions(P("bin/xdg-open"), fs::perms::owner_all);
  const char *oldPath = std::getenv("PATH");
  // The old folders stay behind the new one, because the script itself needs mv.
  CScopedEnvironment path("PATH", P("bin").string() + ":" + (oldPath ? oldPath : "/usr/bin:/bin"));

  // A blank, an apostrophe and double quotes would each break a command line put together without
  // care.
  Write("my folder/it's \"here\".asc");
  At("my folder/it's \"here\".asc").ShowInExplorer();
  // The program may still be running when the call returns, so the test waits for the record, at
  // most 600 times 50 ms, which is 30 seconds.
  for (int i = 0; i < 600 && !fs::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(record)) << "xdg-open was not started";
  // The script prints one line per argument. A single line therefore shows that the folder went as
  // one argument, blank included, and that the file itself was not passed.
  EXPECT_EQ(Read("opened"), P("my folder").string() + "\n");
}

TEST(PathFolders, ProgramCurrentAndTemporaryFolders)
{
  // On Linux this link names the running program, which gives a value to compare with that does
  // not come from the code under test.
  const fs::path program = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(aur::GetModulePath().GetText(), aur::Utf8ToWideString(program.string()));
  EXPECT_EQ(aur::GetModuleDirectory().GetText(), aur::Utf8ToWideString(program.parent_path().string()));
  EXPECT_EQ(aur::GetCurrentDirectory().GetText(), aur::Utf8ToWideString(fs::current_path().string()));
  // A folder of the user's alone, named in a roundabout way.
  char pattern[] = "/tmp/aur-temp-XXXXXX";
  // This test has no fixture, so it makes its own folder and removes it at the end.
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  {
    CScopedEnvironment tmp("TMPDIR", std::string(pattern) + "/./");
    // The roundabout "/./" is reduced and a single closing separator remains.
    EXPECT_EQ(aur::GetTempDirectory().GetText(), aur::Utf8ToWideString(pattern) + L"/");
  }
  ::rmdir(pattern);
}

} // namespace
