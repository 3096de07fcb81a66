// aur::CPath as a text: canonical form, combination, parts, components, comparison, file names.
#include "framework/path.h"

#include <gtest/gtest.h>
#include <sstream>
#include <vector>

using aur::CPath;

namespace {

// A leading slash decides whether a text is reduced. Then "." and doubled slashes go, ".." takes
// the part before it but cannot climb above the root, and a closing slash stays: /a/./b/ gives
// /a/b/. Relative texts keep even their "..".
TEST(Path, CanonicalisesAbsoluteTextsOnly)
{
  const struct
  {
    const wchar_t *in;
    const wchar_t *out;
  } cases[] = {
      {L"/a/../b", L"/b"},    {L"/a/./b/", L"/a/b/"}, {L"/a//b/.", L"/a/b"}, {L"../x", L"../x"},
      {L"a/../b", L"a/../b"}, {L"./x", L"./x"},       {L"/..", L"/"},        {L"", L""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(CPath(c.in).GetText(), c.out) << c.in;
    CPath assigned;
    // Assignment has to follow the same rules as construction, so it runs through the same table.
    assigned = aur::tstring(c.in);
    EXPECT_EQ(assigned.GetText(), c.out) << c.in;
  }
  // A text too long for MAX_PATH stays as it was instead of being cut.
  const aur::tstring longText = L"/" + aur::tstring(300, L'x') + L"/./y";
  // The text has 1 + 300 + 4 = 305 characters, above the 260 of MAX_PATH, so even its "/./" is
  // still there.
  EXPECT_EQ(CPath(longText).GetText(), longText);
}

// An absolute name replaces the folder, as /etc/x does. Otherwise the two are joined with one
// slash and reduced if the result is absolute, so /var/log with ../lib gives /var/lib.
TEST(Path, CombinationTable)
{
  const struct
  {
    const wchar_t *folder;
    const wchar_t *name;
    const wchar_t *out;
  } cases[] = {
      {L"/var/log", L"busprobe.asc", L"/var/log/busprobe.asc"},
      {L"/var/log/", L"x", L"/var/log/x"},
      {L"/var/log", L"../lib", L"/var/lib"},
      {L"/var/log", L"/etc/x", L"/etc/x"},
      {L"/var/./log/..", L"a", L"/var/a"},
      {L"rel", L"x", L"rel/x"},
      {L"", L"x", L"x"},
      {L"/", L"..", L"/"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(CPath(CPath(c.folder), c.name).GetText(), c.out) << c.folder << " + " << c.name;
    EXPECT_EQ(CPath(aur::tstring(c.folder), c.name).GetText(), c.out);
    CPath combined(c.folder);
    // Combine changes the object itself and has to agree with the two constructors above.
    EXPECT_EQ(combined.Combine(CPath(c.name)).GetText(), c.out);
  }
  // A join that does not fit changes nothing.
  CPath folder(L"/" + aur::tstring(200, L'a'));
  const CPath before = folder;
  // The folder has 201 characters and the name 100; with the slash between them that makes 302,
  // more than MAX_PATH allows.
  folder.Combine(CPath(aur::tstring(100, L'b')));
  EXPECT_EQ(folder, before);
}

// A closing slash means that there is no file name, and /dir/ is its own directory. The stem ends
// at the last dot, so b.tar.gz gives b.tar.
TEST(Path, DirectoryAndFileName)
{
  const struct
  {
    const wchar_t *path;
    const wchar_t *directory;
    const wchar_t *name;
    const wchar_t *stem;
  } cases[] = {
      {L"/file.txt", L"/", L"file.txt", L"file"},
      {L"/dir/file.txt", L"/dir", L"file.txt", L"file"},
      {L"/dir/", L"/dir/", L"", L""},
      {L"/a/b.tar.gz", L"/a", L"b.tar.gz", L"b.tar"},
      {L"/", L"/", L"", L""},
  };
  for (const auto &c : cases) {
    const CPath path(c.path);
    EXPECT_EQ(path.GetDirectory().GetText(), c.directory) << c.path;
    EXPECT_EQ(path.GetFileName(), c.name) << c.path;
    EXPECT_EQ(path.GetFileName(false), c.stem) << c.path;
  }
  // A bare file name counts as lying in the current folder.
  EXPECT_EQ(CPath(L"x.log").GetDirectory(), aur::GetCurrentDirectory());
  EXPECT_TRUE(CPath().GetDirectory().IsEmpty());
}

TEST(Path, Extensions)
{
  EXPECT_EQ(CPath(L"/x/a.tar.gz").GetExtension(), L".gz");
  // A dot in a folder name does not start an extension; only the last part of the path is looked
  // at.
  EXPECT_EQ(CPath(L"/x.d/readme").GetExtension(), L"");

  const struct
  {
    const wchar_t *path;
    const wchar_t *extension;
    const wchar_t *out;
  } added[] = {
      {L"log", L"asc", L"log.asc"},
      {L"log.asc", L"asc", L"log.asc"},
      {L"log.ASC", L"asc", L"log.ASC.asc"},
      {L"log", L".asc", L"log.asc"},
  };
  // The extension is added only if the text does not end in it already, and that comparison
  // respects letter case: log.ASC still gets .asc. A dot given with the extension is not doubled.
  for (const auto &c : added) {
    CPath path(c.path);
    EXPECT_EQ(path.AddExtension(c.extension).GetText(), c.out) << c.path;
  }
  CPath dump(L"/tmp/busprobe.exe");
  EXPECT_EQ(dump.RenameExtension(L"dmp").GetText(), L"/tmp/busprobe.dmp");
  // The line before changed dump itself, so the extension removed here is .dmp.
  EXPECT_EQ(dump.RemoveExtension().GetText(), L"/tmp/busprobe");
  // The edits hold for texts beyond MAX_PATH.
  CPath longPath(L"/" + aur::tstring(300, L'n') + L".ext");
  EXPECT_EQ(longPath.RemoveExtension().GetText(), L"/" + aur::tstring(300, L'n'));
}

TEST(Path, TextEdits)
{
  CPath blanks(L"  /a/b  ");
  EXPECT_EQ(blanks.RemoveBlanks().GetText(), L"/a/b");
  CPath slash(L"/a/b/");
  EXPECT_EQ(slash.RemoveBackslash().GetText(), L"/a/b");
  CPath root(L"/");
  // The root keeps its slash, since without it nothing would be left of the path.
  EXPECT_EQ(root.RemoveBackslash().GetText(), L"/");
  CPath chars(L"a_b_c");
  EXPECT_EQ(chars.ReplaceChar(L'_', L'-').GetText(), L"a-b-c");
  EXPECT_EQ(CPath(L"/a b").Quoted(), L"\"/a b\"");
  EXPECT_TRUE(CPath(L"/").IsRoot());
  EXPECT_FALSE(CPath(L"/a").IsRoot());
  EXPECT_TRUE(CPath(L"a").IsRelative());
  EXPECT_FALSE(CPath(L"/a").IsRelative());
  CPath cleared(L"/a");
  cleared.Clear();
  EXPECT_TRUE(cleared.IsEmpty());
}

TEST(Path, ComparisonTellsLetterCasesApart)
{
  EXPECT_NE(CPath(L"/Data/Log.asc"), CPath(L"/data/log.asc"));
  EXPECT_EQ(CPath(L"/data/x/../log.asc"), CPath(L"/data/log.asc"));
  // The order follows the character codes, where 'A' (0x41) comes before 'a' (0x61).
  EXPECT_LT(CPath(L"/A"), CPath(L"/a"));
  // No path may be less than itself. A std::set of CPath relies on this.
  EXPECT_FALSE(CPath(L"/a") < CPath(L"/a"));
}

TEST(Path, RelativePaths)
{
  CPath file(L"/home/u/logs/x.asc");
  // The object is rewritten in place and the result starts with "./". A base that is itself
  // relative is refused and the text stays.
  EXPECT_TRUE(file.MakeRelativeTo(CPath(L"/home/u")));
  EXPECT_EQ(file.GetText(), L"./logs/x.asc");
  CPath other(L"/srv/x");
  EXPECT_FALSE(other.MakeRelativeTo(CPath(L"relative")));
  EXPECT_EQ(other.GetText(), L"/srv/x");

  // Neither exists, so both count as files: the relative path starts from the first one's folder.
  EXPECT_EQ(CPath(L"/nonexistent/a/b.txt").GetRelativePath(CPath(L"/nonexistent/c/d.txt")).GetText(),
            L"../c/d.txt");
  // /tmp exists as a folder, so the way starts in it. Taken as a file it would start from the root
  // and give ./tmp/q.
  EXPECT_EQ(CPath(L"/tmp").GetRelativePath(CPath(L"/tmp/q")).GetText(), L"./q");
  // A relative target is handed back as it is.
  EXPECT_EQ(CPath(L"/tmp").GetRelativePath(CPath(L"rel")).GetText(), L"rel");
}

TEST(Path, Urls)
{
  aur::tstring wide;
  EXPECT_TRUE(CPath(L"/tmp/a b.html").ToUrl(wide));
  EXPECT_EQ(wide, L"file:///tmp/a%20b.html");
  aur::cstring narrow;
  // Characters outside ASCII are turned into UTF-8 first and then escaped byte by byte: U+00FC
  // becomes C3 BC.
  EXPECT_TRUE(CPath(L"/tmp/\x00FC.html").ToUrl(narrow));
  EXPECT_EQ(narrow, "file:///tmp/%C3%BC.html");
  aur::tstring untouched = L"keep";
  EXPECT_FALSE(CPath(L"relative").ToUrl(untouched));
  EXPECT_EQ(untouched, L"keep");
  // The path has only 251 characters, but each of its 250 blanks grows to the three of %20, 750 in
  // all.
  EXPECT_FALSE(CPath(L"/" + aur::tstring(250, L' ')).ToUrl(untouched)); // encoded, it does not fit
}

// Writes down each call with its kind in front, so one list shows both the order and the method
// used.
class Recorder : public CPath::IComponentVisitor
{
public:
  explicit Recorder(size_t stopAfter = 100) : m_stopAfter(stopAfter) {}
  bool OnRoot(const aur::tstring &root) override { return Add(L"root:" + root); }
  bool OnFolder(const aur::tstring &folder) override { return Add(L"folder:" + folder); }
  bool OnFile(const aur::tstring &file) override { return Add(L"file:" + file); }
  std::vector<aur::tstring> seen;

private:
  bool Add(const aur::tstring &item)
  {
    seen.push_back(item);
    // False asks the visit to stop. With a limit of 2 the first item gives 1 < 2 and goes on, and
    // the second gives 2 < 2 and ends it.
    return seen.size() < m_stopAfter;
  }
  size_t m_stopAfter;
};

TEST(Path, VisitsComponentsInOrder)
{
  Recorder all;
  CPath(L"/usr/lib/x.so").Visit(all);
  // Folders are passed with their closing slash, the file without one.
  EXPECT_EQ(all.seen, (std::vector<aur::tstring>{L"root:/", L"folder:usr/", L"folder:lib/", L"file:x.so"}));

  Recorder folder;
  CPath(L"a/b/").Visit(folder);
  // A relative path has no root call, and a path ending in a slash has no file call.
  EXPECT_EQ(folder.seen, (std::vector<aur::tstring>{L"folder:a/", L"folder:b/"}));

  Recorder stopping(2);
  CPath(L"/usr/lib/x.so").Visit(stopping);
  // The path has four components; lib/ and x.so are no longer reported.
  EXPECT_EQ(stopping.seen.size(), 2u);
}

TEST(Path, StreamsInUtf8)
{
  std::ostringstream out;
  out << CPath(L"/tmp/\x00E9t\x00E9.asc");
  EXPECT_EQ(out.str(), "/tmp/\xC3\xA9t\xC3\xA9.asc");
  // Reading skips leading blanks, stops at the next one and reduces the result. A path containing
  // a blank therefore does not come back whole from a stream.
  std::istringstream in("  /var/./log/x\xC3\xA9 next");
  CPath read;
  in >> read;
  EXPECT_EQ(read.GetText(), L"/var/log/x\x00E9");
}

// Zero means usable, a positive code is the refused character, and a negative one marks a reserved
// device name or, with -1, a null, empty or overlong name. Device names count in any letter case
// and up to the first dot. COM1 to COM9 give -7 to -15 and LPT1 to LPT9 give -16 to -24, so COMn
// is -6 - n.
TEST(FileName, CheckTable)
{
  const struct
  {
    const wchar_t *name;
    int32_t code;
  } cases[] = {
      {L"", -1},          {L"..", 46},     {L".", 46},         {L".hidden", 0},
      {L"a:b", 0x3A},     {L"CON", -4},    {L"con.txt", -4},   {L"COM1", -7},
      {L"com9.log", -15}, {L"LPT1", -16},  {L"lpt9", -24},     {L"COM0", 0},
      {L"COMX", 0},       {L"Clock$", -2}, {L"AUX", -3},       {L"nul.x.y", -5},
      {L"PRN", -6},       {L"CONSOLE", 0}, {L"a\tb", 9},       {L"a*", '*'},
      {L"a/b", '/'},      {L"a\\b", '\\'}, {L"x|y", '|'},      {L"q?", '?'},
      {L"<", '<'},        {L"\"x\"", '"'}, {L"report.asc", 0}, {L"\x00E9t\x00E9", 0},
      {L"a..b", 0},       {L"x.", 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(aur::CheckFileName(c.name), c.code) << c.name;
  EXPECT_EQ(aur::CheckFileName(static_cast<const wchar_t *>(nullptr)), -1);
  EXPECT_EQ(aur::CheckFileName(aur::tstring(300, L'a').c_str()), -1);
  // 255 characters is the longest name accepted.
  EXPECT_EQ(aur::CheckFileName(aur::tstring(255, L'a').c_str()), 0);
  EXPECT_EQ(aur::CheckFileName(aur::tstring(256, L'a').c_str()), -1);
  // A refused character inside the first 256 is reported before the length.
  EXPECT_EQ(aur::CheckFileName((L":" + aur::tstring(300, L'a')).c_str()), ':');

  // Narrow names give the same codes. The last literal is cut in two because an 'e' directly after
  // \x9F would be read as another hex digit.
  EXPECT_EQ(aur::CheckFileName("con.txt"), -4);
  EXPECT_EQ(aur::CheckFileName("a:b"), ':');
  // UTF-8 bytes of a narrow name are letters, not negative codes.
  EXPECT_EQ(aur::CheckFileName("Gr\xC3\xB6\xC3\x9F"
                               "e.asc"),
            0);
}

TEST(FileName, MakeValidName)
{
  CPath name(L"a:b*c:d");
  // Every refused character is replaced, not just the first.
  EXPECT_TRUE(name.MakeValidName(L'_'));
  EXPECT_EQ(name.GetText(), L"a_b_c_d");
  EXPECT_TRUE(name.IsValidName());

  CPath dots(L"..");
  // A name made only of dots has its dots replaced one by one, which gives two x.
  EXPECT_TRUE(dots.MakeValidName(L'x'));
  EXPECT_EQ(dots.GetText(), L"xx");

  CPath reserved(L"con.txt");
  // A device name contains no character that could be replaced, so the call fails and leaves the
  // text alone.
  EXPECT_FALSE(reserved.MakeValidName(L'_'));
  EXPECT_EQ(reserved.GetText(), L"con.txt");
  EXPECT_FALSE(reserved.IsValidName());
}

// Putting a refused character in place of another would never lead to a valid name. Such a
// replacement has to end in false with the original text, not in an endless loop.
TEST(FileName, MakeValidNameEndsWhenTheReplacementIsRefused)
{
  const struct
  {
    const wchar_t *name;
    wchar_t replacement;
  } cases[] = {
      {L"a:b", L'*'}, {L"a:b", L':'}, {L"..", L'.'}, {L"a?b", L'\0'}, {L"x<y", L'|'},
  };
  for (const auto &c : cases) {
    CPath name(c.name);
    EXPECT_FALSE(name.MakeValidName(c.replacement)) << c.name;
    EXPECT_EQ(name.GetText(), c.name);
  }
}

} // namespace
