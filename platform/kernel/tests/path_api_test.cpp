// The shell path helpers on POSIX paths: '/' is the separator and the root, a backslash is an
// ordinary character, comparisons are case-sensitive, and MAX_PATH results never get cut.
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <string>
#include <windows.h>

namespace {

// A failed call comes back as the text <failed>. The table below expects that text nowhere, so a
// failure shows up as an ordinary mismatch with the input printed beside it.
std::wstring Canonical(const wchar_t *path)
{
  wchar_t buffer[MAX_PATH];
  if (!PathCanonicalizeW(buffer, path))
    return L"<failed>";
  return buffer;
}

// PathCombineW reports failure through a null return and not through a BOOL, so the check differs
// from the one in Canonical. The folder and the file may each be null here, and both are passed on
// as they are.
std::wstring Combined(const wchar_t *folder, const wchar_t *file)
{
  wchar_t buffer[MAX_PATH];
  if (PathCombineW(buffer, folder, file) == nullptr)
    return L"<failed>";
  return buffer;
}

TEST(PathApi, CanonicalizeTable)
{
  // A ".." cancels the name before it. In a/../../x the first one cancels a, and the second has
  // nothing left to cancel and stays, which gives ../x. Under the root such a leftover is dropped,
  // so /../../x becomes /x. A relative path that cancels out completely becomes ".", while empty
  // input stays empty. A trailing slash survives, but a trailing "/." goes together with its
  // slash.
  const struct
  {
    const wchar_t *in;
    const wchar_t *out;
  } cases[] = {
      {L"/a/b/../c", L"/a/c"},      {L"/a/./b", L"/a/b"}, {L"/a/b/.", L"/a/b"}, {L"/a/b/..", L"/a"},
      {L"/a/b/./", L"/a/b/"},       {L"/a/b/", L"/a/b/"}, {L"/..", L"/"},       {L"/../../x", L"/x"},
      {L"//a///b", L"/a/b"},        {L"/", L"/"},         {L"a/../b", L"b"},    {L"../x", L"../x"},
      {L"a/../../x", L"../x"},      {L"./a", L"a"},       {L"a/..", L"."},      {L"", L""},
      {L"/a\\..\\b", L"/a\\..\\b"}, // a backslash is part of the name
      {L"/A/../b", L"/b"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Canonical(c.in), c.out) << c.in;
}

TEST(PathApi, CombineTable)
{
  // A file part that starts at the root replaces the folder, so /a with /b gives /b. A null or
  // empty part leaves the other one unchanged. The joined text is also reduced, as /a/b with ../c
  // shows.
  const struct
  {
    const wchar_t *folder;
    const wchar_t *file;
    const wchar_t *out;
  } cases[] = {
      {L"/a", L"b", L"/a/b"}, {L"/a/", L"b", L"/a/b"},  {L"/a", L"/b", L"/b"},   {L"/a/b", L"../c", L"/a/c"},
      {L"/a", L"", L"/a"},    {L"", L"b", L"b"},        {L"/a", nullptr, L"/a"}, {nullptr, L"b", L"b"},
      {L"/", L"x", L"/x"},    {L"rel", L"x", L"rel/x"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Combined(c.folder, c.file), c.out)
        << (c.folder ? c.folder : L"(null)") << " + " << (c.file ? c.file : L"(null)");
}

TEST(PathApi, ResultsThatDoNotFitFailInsteadOfBeingCut)
{
  // The joined path would need 1 + 200 + 1 + 100 = 302 characters, more than a MAX_PATH buffer
  // holds, although each part fits by itself.
  const std::wstring folder = L"/" + std::wstring(200, L'a');
  const std::wstring name(100, L'b');
  wchar_t buffer[MAX_PATH];
  // The marker proves that the failing call itself empties the buffer. Without it a zero that
  // happened to be there already would pass the check.
  buffer[0] = L'x';
  EXPECT_EQ(PathCombineW(buffer, folder.c_str(), name.c_str()), nullptr);
  EXPECT_EQ(buffer[0], L'\0');

  // The slash and MAX_PATH - 2 letters make MAX_PATH - 1 characters, so the terminator takes the
  // last place in the buffer. One more letter, as tried below, no longer fits.
  const std::wstring fits = L"/" + std::wstring(MAX_PATH - 2, L'c');
  EXPECT_TRUE(PathCanonicalizeW(buffer, fits.c_str()));
  EXPECT_EQ(std::wstring(buffer), fits);
  EXPECT_FALSE(PathCanonicalizeW(buffer, (fits + L"d").c_str()));
  // A long input that shrinks to fit is fine.
  EXPECT_TRUE(PathCanonicalizeW(buffer, (fits + L"/../e").c_str()));
  EXPECT_EQ(std::wstring(buffer), L"/e");
}

TEST(PathApi, Classification)
{
  EXPECT_TRUE(PathIsRelativeW(L"a/b"));
  EXPECT_TRUE(PathIsRelativeW(L""));
  EXPECT_TRUE(PathIsRelativeW(L"C:\\x")); // no drives here
  EXPECT_FALSE(PathIsRelativeW(L"/a"));
  EXPECT_TRUE(PathIsRootW(L"/"));
  EXPECT_FALSE(PathIsRootW(L"/a"));
  EXPECT_FALSE(PathIsRootW(L""));
  EXPECT_FALSE(PathIsRootW(L"\\"));
  EXPECT_TRUE(PathIsFileSpecW(L"name.txt"));
  // A colon is no separator either, so the whole text counts as one file name.
  EXPECT_TRUE(PathIsFileSpecW(L"a\\b:c"));
  EXPECT_FALSE(PathIsFileSpecW(L"a/b"));
}

TEST(PathApi, ExtensionsAndTrims)
{
  // Only a dot in the last component starts an extension. The dot in /a.d/readme belongs to a
  // folder, so nothing is found or removed. The last dot decides for b.tar.gz, and a lone dot at
  // the end, as in "log.", is an extension of its own.
  const struct
  {
    const wchar_t *in;
    const wchar_t *extension;
    const wchar_t *removed;
  } cases[] = {
      {L"/a/b.tar.gz", L".gz", L"/a/b.tar"},
      {L"/a.d/readme", L"", L"/a.d/readme"},
      {L"log.", L".", L"log"},
      {L"/x/", L"", L"/x/"},
  };
  for (const auto &c : cases) {
    // Where there is no extension the result is an empty string and not null, so it can be
    // compared without a check.
    EXPECT_STREQ(PathFindExtensionW(c.in), c.extension) << c.in;
    wchar_t buffer[MAX_PATH];
    // The extension is removed in place, so the constant from the table has to be copied into a
    // writable buffer first.
    wcscpy(buffer, c.in);
    PathRemoveExtensionW(buffer);
    EXPECT_STREQ(buffer, c.removed) << c.in;
  }

  wchar_t blanks[] = L"  /a b/c  ";
  PathRemoveBlanksW(blanks);
  EXPECT_STREQ(blanks, L"/a b/c");

  wchar_t slash[] = L"/a/b/";
  // The result points at the place of the removed slash, index 4 of /a/b/, which now holds the
  // terminator.
  EXPECT_EQ(PathRemoveBackslashW(slash), slash + 4);
  EXPECT_STREQ(slash, L"/a/b");
  // The root is a single slash and has to keep it, since removing it would leave an empty,
  // relative path.
  wchar_t root[] = L"/";
  PathRemoveBackslashW(root);
  EXPECT_STREQ(root, L"/");
  wchar_t backslash[] = L"/a\\";
  PathRemoveBackslashW(backslash);
  EXPECT_STREQ(backslash, L"/a\\");
}

TEST(PathApi, ComponentWalk)
{
  const wchar_t *path = L"/usr/lib/x.so";
  const wchar_t *rest = PathSkipRootW(path);
  ASSERT_NE(rest, nullptr);
  EXPECT_STREQ(rest, L"usr/lib/x.so");
  EXPECT_EQ(PathSkipRootW(L"usr/lib"), nullptr);
  // Each step returns a pointer into the same string, just behind the next slash, so the walk
  // copies nothing.
  const wchar_t *next = PathFindNextComponentW(rest);
  EXPECT_STREQ(next, L"lib/x.so");
  next = PathFindNextComponentW(next);
  EXPECT_STREQ(next, L"x.so");
  next = PathFindNextComponentW(next);
  ASSERT_NE(next, nullptr);
  // Behind the last component the walk first yields the terminator, and only a further step from
  // there yields null. A loop over components has to expect both.
  EXPECT_EQ(*next, L'\0');
  EXPECT_EQ(PathFindNextComponentW(next), nullptr);
}

TEST(PathApi, RelativePathTable)
{
  // The attribute tells whether the last name of the start path is a folder to climb out of or a
  // file to ignore. From the folder /a/b/x to /a/c two levels are left, which gives ../../c. With
  // the file /a/b/x.txt the start is /a/b, so c.txt is ./c.txt. An absolute and a relative path
  // share no start and have no result.
  const struct
  {
    const wchar_t *from;
    DWORD fromAttributes;
    const wchar_t *to;
    const wchar_t *out; // null: no relative form
  } cases[] = {
      {L"/a/b", FILE_ATTRIBUTE_DIRECTORY, L"/a/b/c.txt", L"./c.txt"},
      {L"/a/b/x.txt", FILE_ATTRIBUTE_NORMAL, L"/a/b/c.txt", L"./c.txt"},
      {L"/a/b/x", FILE_ATTRIBUTE_DIRECTORY, L"/a/c", L"../../c"},
      {L"/a/b", FILE_ATTRIBUTE_DIRECTORY, L"/a", L".."},
      {L"/a/b", FILE_ATTRIBUTE_DIRECTORY, L"/a/b", L"."},
      {L"/a/B", FILE_ATTRIBUTE_DIRECTORY, L"/a/b/c", L"../b/c"},
      {L"/", FILE_ATTRIBUTE_DIRECTORY, L"/etc/x", L"./etc/x"},
      {L"/a", FILE_ATTRIBUTE_DIRECTORY, L"b", nullptr},
      {L"x/y", FILE_ATTRIBUTE_DIRECTORY, L"x/z", L"../z"},
  };
  for (const auto &c : cases) {
    wchar_t buffer[MAX_PATH];
    const BOOL ok = PathRelativePathToW(buffer, c.from, c.fromAttributes, c.to, FILE_ATTRIBUTE_NORMAL);
    if (c.out == nullptr) {
      EXPECT_FALSE(ok) << c.from << " -> " << c.to;
    } else {
      ASSERT_TRUE(ok) << c.from << " -> " << c.to;
      EXPECT_STREQ(buffer, c.out) << c.from << " -> " << c.to;
    }
  }
}

TEST(PathApi, MatchSpecTable)
{
  // A semicolon separates patterns and blanks after it are skipped. The pattern a;b therefore
  // means a or b, and the name a;b matches neither. The pattern *.* also takes names without a
  // dot. The last case has many stars and no final c, so a matcher that tries each way of dividing
  // the letters would do a great deal of work before it fails.
  const struct
  {
    const wchar_t *name;
    const wchar_t *pattern;
    bool match;
  } cases[] = {
      {L"log.asc", L"*.asc", true},
      {L"log.ASC", L"*.asc", false},
      {L"log.zip", L"*.asc;*.zip", true},
      {L"log.zip", L"*.asc; *.zip", true},
      {L"log.txt", L"*.asc;*.zip", false},
      {L"readme", L"*.*", true},
      {L"a.b.c", L"*.*", true},
      {L"abc", L"a?c", true},
      {L"ac", L"a?c", false},
      {L"data", L"data.*", true},
      {L"x", L"", false},
      {L"", L"", true},
      {L"a;b", L"a;b", false},
      {L"aaaaaaaaaaaaaaaaaaaab", L"*a*a*a*a*a*a*c", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(PathMatchSpecW(c.name, c.pattern) != FALSE, c.match) << c.name << " ~ " << c.pattern;
}

TEST(PathApi, UrlFromPath)
{
  wchar_t url[MAX_PATH];
  // The size goes in as the room in the buffer and comes out as a length, so it has to be set
  // again before each call.
  DWORD size = MAX_PATH;
  // The é becomes its two UTF-8 bytes, %C3%A9. The # is escaped as %23, because in a URL it would
  // begin the fragment.
  EXPECT_EQ(UrlCreateFromPathW(L"/tmp/a b/\x00E9#1.txt", url, &size, 0), S_OK);
  EXPECT_STREQ(url, L"file:///tmp/a%20b/%C3%A9%231.txt");
  EXPECT_EQ(size, wcslen(url));

  size = MAX_PATH;
  // Text that is a URL already is copied unchanged, and S_FALSE tells the caller that nothing was
  // converted.
  EXPECT_EQ(UrlCreateFromPathW(L"file:///x", url, &size, 0), S_FALSE);
  EXPECT_STREQ(url, L"file:///x");

  size = MAX_PATH;
  EXPECT_EQ(UrlCreateFromPathW(L"relative/x", url, &size, 0), E_INVALIDARG);

  // With too little room the call reports the size it needs, and this time the terminator is
  // counted: 13 characters and 1 make 14. On success it is left out.
  size = 5;
  EXPECT_EQ(UrlCreateFromPathW(L"/tmp/x", url, &size, 0), E_POINTER);
  EXPECT_EQ(size, wcslen(L"file:///tmp/x") + 1);

  char narrow[MAX_PATH];
  size = MAX_PATH;
  // The narrow form takes UTF-8 bytes and escapes the same two bytes as the wide form does.
  EXPECT_EQ(UrlCreateFromPathA("/tmp/\xC3\xA9 x", narrow, &size, 0), S_OK);
  EXPECT_STREQ(narrow, "file:///tmp/%C3%A9%20x");
}

} // namespace
