// The resources compiled into this program (resources/resource_test.rc), its German satellite
// and the test shared object, read back through the resource functions.
#include "dialog_template.h"
#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "mapped_objects.h"
#include "message_table.h"
#include "resources/resource_test_ids.h"
#include "utf.h"
#include "winnls.h"
#include "winver.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Checks string, dialog, image, message-table and version lookups against the source files on
// disk, hand-built byte sequences and literal values. Many tests go through ResourceBytes or
// LoadText, which wrap the find, load and lock steps and report a missing resource as empty text.
// Language choice follows the locale environment, so tests that depend on it hold a CLocale while
// they look things up. The source paths need AUR_SOURCE_DIR to be set, while the shared objects
// are found beside the running program. Tests that load the plug-in free it again, because another
// test requires it not to be loaded.
std::string SourceFile(const std::string &relative)
{
  return std::string(std::getenv("AUR_SOURCE_DIR")) + "/platform/kernel/tests/resources/" + relative;
}

// A file that cannot be opened gives an empty string, so callers check the size before they
// compare. Binary mode keeps the bytes as they are.
std::string ReadFile(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::string ProgramFolder()
{
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink writes no terminator, so the returned length bounds the string. The last slash is
  // kept: "/a/b/prog" becomes "/a/b/", and a failed readlink gives an empty folder.
  std::string program(path, length > 0 ? size_t(length) : 0);
  return program.substr(0, program.rfind('/') + 1);
}

// Returns a copy that does not depend on the module staying loaded. The length comes from
// SizeofResource, since resource data may contain zeros and has no terminator. A missing resource
// and an empty one both come back as an empty string.
std::string ResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type)
{
  HRSRC found = FindResourceW(module, name, type);
  if (!found)
    return {};
  HGLOBAL loaded = LoadResource(module, found);
  const auto *data = static_cast<const char *>(LockResource(loaded));
  return data ? std::string(data, SizeofResource(module, found)) : std::string();
}

// Builds the result from the returned length, so a missing string gives empty text. The buffer
// holds at most 255 units and the terminator.
std::wstring LoadText(HMODULE module, UINT id)
{
  wchar_t buffer[256];
  const int length = LoadStringW(module, id, buffer, 256);
  return std::wstring(buffer, length);
}

// Sets the locale environment for one test and puts it back.
class CLocale
{
public:
  explicit CLocale(const char *locale)
  {
    // LC_ALL outranks the other two, but all three are cleared so that nothing from the tester's
    // own session can affect the lookup.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char *value = std::getenv(name);
      // The value is copied before unsetenv, which may invalidate the pointer from getenv. The
      // optional keeps "unset" apart from "set to empty", so the destructor can restore either.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    setenv("LC_ALL", locale, 1);
  }
  ~CLocale()
  {
    for (const auto &[name, value] : saved_)
      value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
  }

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(StringResources, CopiesTruncatesAndTerminates)
{
  CLocale english("C");
  EXPECT_EQ(LoadText(nullptr, IDS_GREETING), L"Hello");
  EXPECT_EQ(LoadText(nullptr, IDS_ESCAPES), L"Tab\there, \"quoted\", line\nend\\");
  // The character outside the basic plane is expected as two surrogate units, so wide text stays
  // UTF-16 whatever the size of wchar_t.
  EXPECT_EQ(LoadText(nullptr, IDS_WIDE), L"Caf\u00e9 \xD83D\xDE00 joined \u00f1");
  EXPECT_EQ(LoadText(nullptr, IDS_LONELY), L"Alone in its block");

  // Filled with 'x' so that the terminator must come from the call. Four slots leave room for
  // three characters of "Hello".
  wchar_t small[4] = {L'x', L'x', L'x', L'x'};
  EXPECT_EQ(LoadStringW(nullptr, IDS_GREETING, small, 4), 3);
  EXPECT_EQ(std::wstring(small), L"Hel");

  // Ids that are missing, empty, or share the lonely string's block.
  for (UINT id : {UINT(IDS_EMPTY), UINT(199), UINT(201), UINT(5000), UINT(0x12345)}) {
    // Starts with 'x' to show that a failed lookup still writes an empty string. By the rule id /
    // 16 + 1, ids 199 and 201 both fall in block 13, so the block is found and only the entry is
    // empty. The last id, 0x12345, does not fit in 16 bits.
    wchar_t buffer[8] = {L'x'};
    EXPECT_EQ(LoadStringW(nullptr, id, buffer, 8), 0) << id;
    EXPECT_EQ(buffer[0], L'\0') << id;
  }
}

TEST(StringResources, SizeZeroGivesAPointerThatStays)
{
  CLocale english("C");
  const wchar_t *text = nullptr;
  // With size 0 the buffer argument is taken as the address of a pointer, which receives the
  // text's location instead of a copy. The returned length is what bounds the text here.
  const int length = LoadStringW(nullptr, IDS_LONELY, reinterpret_cast<LPWSTR>(&text), 0);
  ASSERT_EQ(length, 18);
  EXPECT_EQ(std::wstring(text, length), L"Alone in its block");

  // The block holds the text as Windows does, UTF-16 after a 16-bit length, among 15 empty
  // entries; the pointer is to a widened copy that stays put.
  HRSRC block = FindResourceW(nullptr, MAKEINTRESOURCE(IDS_LONELY / 16 + 1), RT_STRING);
  ASSERT_NE(block, nullptr);
  const auto *bytes = static_cast<const unsigned char *>(LockResource(LoadResource(nullptr, block)));
  // Sixteen 16-bit lengths plus 18 units of text, two bytes each: 68 bytes.
  ASSERT_EQ(SizeofResource(nullptr, block), (16u + 18u) * 2u);
  // Each empty entry before this one takes just its two-byte length, so entry n starts at 2 * n.
  // This holds only while the string is alone in its block.
  const size_t at = 2 * (IDS_LONELY % 16);
  EXPECT_EQ(bytes[at] | (bytes[at + 1] << 8), 18);
  // Compares the first two units, "Al", as little-endian bytes. The explicit length is needed
  // because the literal contains zeros.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes) + at + 2, 4), std::string("A\0l\0", 4));
  const wchar_t *again = nullptr;
  EXPECT_EQ(LoadStringW(nullptr, IDS_LONELY, reinterpret_cast<LPWSTR>(&again), 0), 18);
  // A second call must give the same address, not a new copy, so callers may keep the pointer.
  EXPECT_EQ(again, text);

  const wchar_t *missing = nullptr;
  EXPECT_EQ(LoadStringW(nullptr, 199, reinterpret_cast<LPWSTR>(&missing), 0), 0);
  EXPECT_EQ(missing, nullptr);
}

TEST(StringResources, NarrowCopiesKeepWholeCharacters)
{
  CLocale english("C");
  char buffer[64];
  // Twenty bytes from 16 wide units: each accented letter takes two bytes and the surrogate pair
  // becomes one four-byte sequence.
  EXPECT_EQ(LoadStringA(nullptr, IDS_WIDE, buffer, sizeof buffer), 20);
  EXPECT_STREQ(buffer, "Caf\xc3\xa9 \xf0\x9f\x98\x80 joined \xc3\xb1");
  // Four bytes of room: "Caf" and a terminator, never the first byte of "é" alone.
  EXPECT_EQ(LoadStringA(nullptr, IDS_WIDE, buffer, 5), 3);
  EXPECT_STREQ(buffer, "Caf");
}

// The cases together fix the order: the requested language, then neutral, then English, then
// whatever language exists. French gets the neutral "LangTest" (0) although an English one (9) is
// there, and German still finds the French-only resource (12).
TEST(ResourceLanguages, FallbackOrder)
{
  struct Case
  {
    const char *locale;
    const wchar_t *name;
    int value;
  };
  // "LangTest" is German, English US and neutral; "FrenchOnly" only French.
  const Case cases[] = {
      {"de_DE.UTF-8", L"LangTest", 7},    {"C", L"LangTest", 9},    {"fr_FR.UTF-8", L"langtest", 0},
      {"de_DE.UTF-8", L"FrenchOnly", 12}, {"C", L"FRENCHONLY", 12},
  };
  // The first data byte tells which language version was chosen. Some names differ in case from
  // the resource's own, so the loop also covers case-insensitive lookup.
  for (const Case &c : cases) {
    CLocale locale(c.locale);
    const std::string data = ResourceBytes(nullptr, c.name, RT_RCDATA);
    // Stops the test before data[0] is read from a resource that was not found.
    ASSERT_EQ(data.size(), 2u) << c.locale;
    EXPECT_EQ(static_cast<unsigned char>(data[0]), c.value)
        << c.locale << " " << aur::platform::Utf16ToUtf8(c.name);
  }
  {
    CLocale german("de_DE.UTF-8");
    EXPECT_EQ(LoadText(nullptr, IDS_GREETING), L"Hallo (Programm)");
    // A block that has no German form is taken in English.
    EXPECT_EQ(LoadText(nullptr, IDS_LONELY), L"Alone in its block");
  }

  {
    // The thread's UI language comes first, before the user's.
    CLocale french("fr_FR.UTF-8");
    ASSERT_EQ(SetThreadUILanguage(MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT)),
              MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT));
    EXPECT_EQ(ResourceBytes(nullptr, L"LangTest", RT_RCDATA)[0], 7);
    // CLocale does not restore the thread's language, so it is cleared here; otherwise German
    // would also win in later tests on this thread. The next lookup is back to French and gets the
    // neutral version.
    SetThreadUILanguage(0);
    EXPECT_EQ(ResourceBytes(nullptr, L"LangTest", RT_RCDATA)[0], 0);
  }

  // The Ex form takes the type before the name, the reverse of FindResourceW. It looks for exactly
  // the given language, so the Italian request below fails even though a neutral version exists.
  HRSRC english =
      FindResourceExW(nullptr, RT_RCDATA, L"LangTest", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  ASSERT_NE(english, nullptr);
  EXPECT_EQ(*static_cast<const unsigned char *>(LockResource(LoadResource(nullptr, english))), 9);
  // Cleared first so that an error left by an earlier call cannot pass for this one's.
  SetLastError(0);
  EXPECT_EQ(FindResourceExW(nullptr, RT_RCDATA, L"LangTest", MAKELANGID(LANG_ITALIAN, SUBLANG_DEFAULT)),
            nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_LANG_NOT_FOUND));
}

TEST(Resources, MissingPartsAreNamedInTheError)
{
  struct Case
  {
    LPCWSTR name;
    LPCWSTR type;
    DWORD error;
  };
  // The type is looked up before the name. The program has dialogs but none numbered 999, so the
  // name is reported; it has no menus at all, so the type is reported.
  const Case cases[] = {
      {L"LangTest", L"NOSUCHTYPE", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {L"NoSuchName", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {MAKEINTRESOURCE(999), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
      {MAKEINTRESOURCE(1), RT_MENU, ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Case &c : cases) {
    SetLastError(0);
    EXPECT_EQ(FindResourceW(nullptr, c.name, c.type), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A built-in module has no resources; a bad handle is refused.
  SetLastError(0);
  // A module without any resources gives its own error, distinct from one that merely lacks the
  // requested type.
  EXPECT_EQ(FindResourceW(GetModuleHandleW(L"kernel32.dll"), MAKEINTRESOURCE(1), RT_STRING), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
  EXPECT_EQ(FindResourceW(reinterpret_cast<HMODULE>(0x4321), MAKEINTRESOURCE(1), RT_STRING), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  // A resource handle of one module means nothing to another.
  HRSRC mine = FindResourceW(nullptr, L"LangTest", RT_RCDATA);
  ASSERT_NE(mine, nullptr);
  HMODULE plugin = LoadLibraryW(L"aur_kernel_test_plugin.dll");
  ASSERT_NE(plugin, nullptr);
  // The handle is valid for the program, so these two failures show that it is checked against the
  // module passed with it.
  EXPECT_EQ(LoadResource(plugin, mine), nullptr);
  EXPECT_EQ(SizeofResource(plugin, mine), 0u);
  FreeLibrary(plugin);
}

TEST(Resources, CustomTypeFoundByNameInAnyCase)
{
  const std::string expected = ReadFile(SourceFile("test_dlg.ui"));
  // ReadFile and ResourceBytes both return empty text on failure; without this check two failures
  // would compare equal.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ResourceBytes(nullptr, L"test_dlg.ui", L"uifile"), expected);
  EXPECT_EQ(ResourceBytes(nullptr, L"TEST_DLG.UI", L"UIFILE"), expected);

  // Inline data: 16-bit numbers, a 32-bit one (L), narrow bytes, UTF-16 units.
  const std::string data = ResourceBytes(nullptr, L"NamedData", RT_RCDATA);
  // Twelve bytes: 1 and 2 as 16-bit numbers, 0x00110000 as a 32-bit one, "ab", then 'c' as a
  // two-byte unit. The literal is split because "ab" directly after \x00 would be read as more hex
  // digits, and the length is given because of the zeros inside.
  const std::string expectedData("\x01\x00\x02\x00\x00\x00\x11\x00"
                                 "ab"
                                 "c\x00",
                                 12);
  EXPECT_EQ(data, expectedData);
}

TEST(Resources, BitmapIsTheFileWithoutItsHeader)
{
  const std::string file = ReadFile(SourceFile("test.bmp"));
  // The bitmap file header is 14 bytes. A shorter file would make substr throw, and one of exactly
  // 14 would leave an empty string that also matches a missing resource.
  ASSERT_GT(file.size(), 14u);
  EXPECT_EQ(ResourceBytes(nullptr, MAKEINTRESOURCE(IDB_TEST), RT_BITMAP), file.substr(14));
}

TEST(Resources, IconGroupListsTheImagesOfTheFile)
{
  const std::string file = ReadFile(SourceFile("test.ico"));
  const std::string group = ResourceBytes(nullptr, MAKEINTRESOURCE(IDI_APP), RT_GROUP_ICON);
  // A 6-byte header and two 14-byte entries. The .ico file uses 16 bytes per entry, because it
  // ends each with a 4-byte file offset where the group has a 2-byte resource id.
  ASSERT_EQ(group.size(), 6u + 2 * 14);
  auto word = [](const std::string &s, size_t at) {
    // The casts to unsigned char keep bytes of 0x80 and above from being sign-extended into the
    // upper bits.
    return unsigned(static_cast<unsigned char>(s[at])) | unsigned(static_cast<unsigned char>(s[at + 1])) << 8;
  };
  auto dword = [&](const std::string &s, size_t at) { return word(s, at) | word(s, at + 2) << 16; };
  EXPECT_EQ(word(group, 0), 0u);
  EXPECT_EQ(word(group, 2), 1u);
  // The count must be exactly two before the loop indexes the entries.
  ASSERT_EQ(word(group, 4), 2u);
  for (unsigned i = 0; i < 2; ++i) {
    // For the second image the group entry starts at 6 + 14 = 20 and the file's at 6 + 16 = 22.
    const size_t entry = 6 + i * 14;
    const size_t fileEntry = 6 + i * 16;
    EXPECT_EQ(group[entry], file[fileEntry]); // width
    EXPECT_EQ(word(group, entry + 4), 1u);    // planes, from the image's header
    EXPECT_EQ(word(group, entry + 6), 32u);   // bit count, likewise
    // In the file's entry the image size is at 8 and its offset at 12.
    const std::string image = file.substr(dword(file, fileEntry + 12), dword(file, fileEntry + 8));
    EXPECT_EQ(dword(group, entry + 8), image.size());
    // The group's last field is the id of an RT_ICON resource, which must hold the same bytes as
    // the image in the file.
    EXPECT_EQ(ResourceBytes(nullptr, MAKEINTRESOURCE(word(group, entry + 12)), RT_ICON), image);
  }
}

TEST(Resources, DialogTemplatesReadBack)
{
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCE(IDD_RESIZABLE), RT_DIALOG);
  ASSERT_NE(found, nullptr);
  // Reused for the second template below, so the item count checked there also shows that a parse
  // replaces the earlier items.
  aur::platform::DialogTemplate dialog;
  ASSERT_TRUE(aur::platform::ParseDialogTemplate(LockResource(LoadResource(nullptr, found)),
                                                 SizeofResource(nullptr, found), dialog));
  EXPECT_EQ(dialog.style, 0x86CC08C8u);
  EXPECT_EQ(dialog.exStyle, 0u);
  EXPECT_EQ(dialog.cx, 252);
  EXPECT_EQ(dialog.cy, 218);
  EXPECT_TRUE(dialog.menu.Empty());
  EXPECT_TRUE(dialog.windowClass.Empty());
  EXPECT_EQ(dialog.title, L"Dialog");
  EXPECT_TRUE(dialog.hasFont);
  EXPECT_EQ(dialog.pointSize, 8);
  EXPECT_EQ(dialog.weight, 400);
  EXPECT_EQ(dialog.charset, 1);
  EXPECT_EQ(dialog.typeface, L"MS Shell Dlg 2");
  ASSERT_EQ(dialog.items.size(), 1u);
  const auto &grip = dialog.items[0];
  EXPECT_EQ(grip.style, 0x5400000Cu);
  EXPECT_EQ(grip.id, 2055u);
  EXPECT_EQ(grip.cx, 17);
  EXPECT_EQ(grip.cy, 17);
  // A class or title is either a number or a string; isId tells which one applies.
  EXPECT_TRUE(grip.windowClass.isId);
  EXPECT_EQ(grip.windowClass.id, 0x84);
  EXPECT_TRUE(grip.title.Empty());

  found = FindResourceW(nullptr, MAKEINTRESOURCE(IDD_CONTROLS), RT_DIALOG);
  ASSERT_NE(found, nullptr);
  ASSERT_TRUE(aur::platform::ParseDialogTemplate(LockResource(LoadResource(nullptr, found)),
                                                 SizeofResource(nullptr, found), dialog));
  EXPECT_EQ(dialog.style, 0x86CC00C8u); // no CAPTION statement, WS_CAPTION in STYLE
  EXPECT_EQ(dialog.typeface, L"MS Shell Dlg");
  EXPECT_EQ(dialog.weight, 0);
  // A null className means that the class is compared by classOrdinal, and a null text means that
  // the title is compared by textOrdinal, as for the icon in the first row. An empty text is
  // different: it expects a title string with nothing in it.
  struct Expected
  {
    DWORD id;
    DWORD style;
    DWORD exStyle;
    WORD classOrdinal;
    const wchar_t *className;
    const wchar_t *text;
    WORD textOrdinal;
  };
  const Expected expected[] = {
      {203, 0x50020003, 0, 0x82, nullptr, nullptr, IDI_APP},
      {2, 0x50010001, 0, 0x80, nullptr, L"Hide", 0},
      {1, 0x50010000, 0, 0x80, nullptr, L"Exit", 0},
      {202, 0x50000000, 0, 0x82, nullptr, L"Findery", 0},
      {201, 0x50000000, 0, 0, L"SysTabControl32", L"", 0},
      {206, 0x50010801, 0x200, 0, L"SysListView32", L"", 0},
      {210, 0x50010080, 0, 0x81, nullptr, L"", 0},
  };
  // Fatal on a mismatch, because the loop indexes both lists with the same counter.
  ASSERT_EQ(dialog.items.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const auto &item = dialog.items[i];
    const Expected &e = expected[i];
    EXPECT_EQ(item.id, e.id) << i;
    EXPECT_EQ(item.style, e.style) << i;
    EXPECT_EQ(item.exStyle, e.exStyle) << i;
    if (e.className) {
      EXPECT_EQ(item.windowClass.name, e.className) << i;
    } else {
      EXPECT_EQ(item.windowClass.id, e.classOrdinal) << i;
    }
    if (e.text) {
      EXPECT_EQ(item.title.name, e.text) << i;
    } else {
      EXPECT_TRUE(item.title.isId && item.title.id == e.textOrdinal) << i;
    }
  }
  EXPECT_EQ(dialog.items[5].x, 16);
  EXPECT_EQ(dialog.items[5].cy, 100);

  // Any cut-off template is refused rather than read past its end.
  const auto *bytes = static_cast<const unsigned char *>(LockResource(LoadResource(nullptr, found)));
  for (size_t size = 0; size < SizeofResource(nullptr, found); ++size) {
    // Each prefix gets its own allocation of exactly that size, so a read past the cut would leave
    // the buffer instead of landing on the rest of the resource. The loop stops before the full
    // size, which is valid.
    std::vector<unsigned char> cut(bytes, bytes + size);
    EXPECT_FALSE(aur::platform::ParseDialogTemplate(cut.data(), cut.size(), dialog)) << size;
  }
}

// The bytes Windows' own tools give these two templates: the fixed dialog, and the resizable one
// with its size grip.
TEST(Resources, DialogTemplatesHaveTheWindowsBytes)
{
  // Appends the low byte first, whatever the host's byte order: 2055 (0x0807) in four bytes is 07
  // 08 00 00.
  auto le = [](std::vector<unsigned char> &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      out.push_back(static_cast<unsigned char>(value >> (8 * i)));
  };
  // Widens each character to one two-byte unit, which is enough for the ASCII text used here, and
  // adds a two-byte terminator. "Dialog" takes 14 bytes.
  auto utf16 = [&](std::vector<unsigned char> &out, const char *text) {
    for (const char *c = text; *c; ++c)
      le(out, static_cast<unsigned char>(*c), 2);
    le(out, 0, 2);
  };
  // Builds the part that both templates share. The leading 1 and 0xFFFF mark the extended format;
  // style and item count are the two values that vary. After the title come the point size,
  // weight, italic flag and character set, then the typeface.
  auto header = [&](uint32_t style, uint16_t items) {
    std::vector<unsigned char> out;
    le(out, 1, 2), le(out, 0xFFFF, 2), le(out, 0, 4), le(out, 0, 4), le(out, style, 4), le(out, items, 2);
    le(out, 0, 2), le(out, 0, 2), le(out, 252, 2), le(out, 218, 2);
    le(out, 0, 2), le(out, 0, 2); // menu, class
    utf16(out, "Dialog");
    le(out, 8, 2), le(out, 400, 2), le(out, 0, 1), le(out, 1, 1);
    utf16(out, "MS Shell Dlg 2");
    return out;
  };
  std::vector<unsigned char> fixed = header(0x86C808C8, 0);
  // Checks the hand-built bytes themselves: 30 up to the title, 14 for "Dialog", 6 for the font
  // numbers and 30 for the typeface.
  ASSERT_EQ(fixed.size(), 80u);
  std::vector<unsigned char> resizable = header(0x86CC08C8, 1);
  // Items start on a four-byte boundary, and 80 already is one, so no padding is added. The item
  // takes 32 bytes, which gives 112. In this format its id is four bytes wide.
  le(resizable, 0, 4), le(resizable, 0, 4), le(resizable, 0x5400000C, 4);
  le(resizable, 0, 2), le(resizable, 0, 2), le(resizable, 17, 2), le(resizable, 17, 2);
  le(resizable, 2055, 4), le(resizable, 0xFFFF, 2), le(resizable, 0x84, 2), le(resizable, 0, 2),
      le(resizable, 0, 2);
  ASSERT_EQ(resizable.size(), 112u);

  for (const auto &[id, expected] : {std::pair{IDD_FIXED, fixed}, std::pair{IDD_RESIZABLE, resizable}}) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCE(id), RT_DIALOG);
    ASSERT_NE(found, nullptr) << id;
    const auto *data = static_cast<const unsigned char *>(LockResource(LoadResource(nullptr, found)));
    // Compares whole vectors, so a difference in length fails as well as a difference in content.
    EXPECT_EQ(std::vector<unsigned char>(data, data + SizeofResource(nullptr, found)), expected) << id;
  }
}

// A program may build a classic DLGTEMPLATE in memory; it reads with version 0.
TEST(Resources, ClassicDialogTemplateInMemory)
{
  std::vector<unsigned char> t;
  auto le = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      t.push_back(static_cast<unsigned char>(value >> (8 * i)));
  };
  // Unlike the extended format, the classic one starts with the style and has no version or
  // signature. The 0x40 bit (DS_SETFONT) announces the point size and typeface that follow the
  // title.
  le(0x80C800C0 | 0x40, 4), le(0, 4), le(2, 2), le(5, 2), le(6, 2), le(100, 2), le(50, 2);
  le(0, 2), le(0, 2), le(L'T', 2), le(0, 2); // no menu, dialog class, title "T"
  le(9, 2), le(L'A', 2), le(0, 2);           // 9 point "A"
  // Items must start on a four-byte boundary. The header comes to 32 bytes, so nothing is added
  // here; the first item ends at 62 and gets two bytes of padding below.
  while (t.size() % 4)
    t.push_back(0);
  // A classic item has its style first and a two-byte id. The class follows as 0xFFFF and a
  // number, then the title "OK" and a zero for no creation data.
  le(0x50010000, 4), le(0, 4), le(1, 2), le(2, 2), le(30, 2), le(12, 2), le(1, 2);
  le(0xFFFF, 2), le(0x80, 2), le(L'O', 2), le(L'K', 2), le(0, 2), le(0, 2);
  while (t.size() % 4)
    t.push_back(0);
  le(0x50000000, 4), le(0, 4), le(1, 2), le(20, 2), le(30, 2), le(12, 2), le(7, 2);
  // The creation-data size counts its own two bytes, so 4 announces the two bytes 0xAB and 0xCD,
  // and those two alone are expected in extra.
  le(L'x', 2), le(0, 2), le(0, 2), le(4, 2), le(0xAB, 1), le(0xCD, 1); // class "x", creation data
  aur::platform::DialogTemplate dialog;
  ASSERT_TRUE(aur::platform::ParseDialogTemplate(t.data(), t.size(), dialog));
  EXPECT_EQ(dialog.version, 0);
  EXPECT_EQ(dialog.title, L"T");
  EXPECT_EQ(dialog.pointSize, 9);
  EXPECT_EQ(dialog.typeface, L"A");
  ASSERT_EQ(dialog.items.size(), 2u);
  EXPECT_EQ(dialog.items[0].id, 1u);
  EXPECT_EQ(dialog.items[0].windowClass.id, 0x80);
  EXPECT_EQ(dialog.items[0].title.name, L"OK");
  EXPECT_EQ(dialog.items[1].windowClass.name, L"x");
  EXPECT_EQ(dialog.items[1].extra, (std::vector<BYTE>{0xAB, 0xCD}));
  // The last item ends with its creation data and no padding, so even a cut of one byte removes
  // something the parser needs.
  for (size_t size = 0; size < t.size(); ++size)
    EXPECT_FALSE(aur::platform::ParseDialogTemplate(t.data(), size, dialog)) << size;
}

TEST(MessageTables, EntriesByIdAndLanguage)
{
  struct Case
  {
    DWORD id;
    DWORD language;
    DWORD result;
    const wchar_t *text;
  };
  // Language 0 lets the lookup choose, while a given language is not replaced by another.
  // 0xC4600100 exists in English, yet asking in 0x0407 reports the id as missing because a table
  // for that language exists; 0x040C has no table, so the language is reported. Texts keep their
  // line ends, and inserts such as %1 are not expanded.
  const Case cases[] = {
      {0xC4600100, 1033, ERROR_SUCCESS, L"Timeout\r\n"},
      {0xC4600100, 0, ERROR_SUCCESS, L"Timeout\r\n"},
      {0x04600200, 1033, ERROR_SUCCESS, L"Short read\r\n"},
      {0x04600201, 1033, ERROR_SUCCESS, L"Old Gateway version. (Some features may not function.)\r\n"},
      {0xC4600101, 0x0407, ERROR_SUCCESS, L"Transportfehler\r\n"},
      {0xC4600102, 1033, ERROR_SUCCESS, L"Two lines\r\nof text, insert %1.\r\n"},
      {0xC4600103, 1033, ERROR_MR_MID_NOT_FOUND, nullptr},
      {0x84600023, 1033, ERROR_MR_MID_NOT_FOUND, nullptr},
      {0xC4600100, 0x0407, ERROR_MR_MID_NOT_FOUND, nullptr},
      {0xC4600100, 0x040C, ERROR_RESOURCE_LANG_NOT_FOUND, nullptr},
  };
  for (const Case &c : cases) {
    std::wstring text = L"unchanged";
    EXPECT_EQ(aur::platform::FindMessageText(nullptr, c.id, c.language, text), c.result) << std::hex << c.id;
    if (c.text) {
      EXPECT_EQ(text, c.text) << std::hex << c.id;
    }
  }
  std::wstring text;
  HMODULE plugin = LoadLibraryW(L"aur_kernel_test_plugin.dll");
  ASSERT_NE(plugin, nullptr);
  // The plug-in has resources but no message table, so the type is reported as missing.
  EXPECT_EQ(aur::platform::FindMessageText(plugin, 0xC4600100, 0, text),
            DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
  FreeLibrary(plugin);
}

TEST(VersionInformation, OwnModuleFile)
{
  wchar_t path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  // Starts at a nonzero value so that the check below proves the call wrote the zero.
  DWORD handle = 99;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  std::vector<unsigned char> block(size);
  SetLastError(0);
  // A buffer one byte short must be refused with an error, not filled with part of the block.
  EXPECT_FALSE(GetFileVersionInfoW(path, 0, size - 1, block.data()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));

  void *value = nullptr;
  UINT length = 0;
  // The root query returns the fixed part. VerQueryValueW gives pointers into the block, so the
  // vector must outlive every use of value.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwStrucVersion, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00050006u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed->dwFileFlags, DWORD(VS_FF_PRERELEASE));
  EXPECT_EQ(fixed->dwFileOS, DWORD(VOS_NT_WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));

  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
  // Two pairs of language and code page, two bytes for each number. Code page 1200 is 0x04B0 in
  // hex, which is how 0x0409 leads to the block name 040904B0 used below.
  ASSERT_EQ(length, 8u);
  const auto *translation = static_cast<const WORD *>(value);
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 1200);
  EXPECT_EQ(translation[2], 0x0407);

  struct Case
  {
    const wchar_t *query;
    const wchar_t *text;
  };
  // Lookups ignore case and accept a path without its leading backslash. Each language block
  // stands alone: FileVersion exists in the English block but is not found through the German one.
  const Case cases[] = {
      {L"\\StringFileInfo\\040904B0\\FileVersion", L"1.2.3.4"},
      {L"\\stringfileinfo\\040904b0\\fileversion", L"1.2.3.4"},
      {L"StringFileInfo\\040904b0\\CompanyName", L"Aurik test"},
      {L"\\StringFileInfo\\040904b0\\LegalCopyright", L"Copyright \u00a9 Aurik"},
      {L"\\StringFileInfo\\040704B0\\CompanyName", L"Aurik Test GmbH"},
      {L"\\StringFileInfo\\040904b0\\ProductName", nullptr},
      {L"\\StringFileInfo\\040704B0\\FileVersion", nullptr},
      {L"\\NoSuchBlock", nullptr},
  };
  for (const Case &c : cases) {
    value = nullptr;
    length = 0;
    const BOOL found = VerQueryValueW(block.data(), c.query, &value, &length);
    EXPECT_EQ(found, c.text != nullptr) << aur::platform::Utf16ToUtf8(c.query);
    // Testing found as well avoids reading a null value when an expected string is missing.
    if (c.text && found) {
      EXPECT_EQ(std::wstring(static_cast<const wchar_t *>(value)), c.text);
      EXPECT_EQ(length, std::wcslen(c.text) + 1);
    }
  }
}

TEST(VersionInformation, OtherFilesAreReadAsData)
{
  const std::string plugin = ProgramFolder() + "libaur_kernel_test_plugin.so";
  const std::wstring path = aur::platform::Utf8ToUtf16(plugin);
  // The final check means something only if the plug-in is not loaded at the start, so a handle
  // left open by an earlier test would fail here.
  ASSERT_EQ(GetModuleHandleW(L"aur_kernel_test_plugin.dll"), nullptr);
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<unsigned char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
  void *value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\FileDescription", &value, &length));
  EXPECT_EQ(std::wstring(static_cast<const wchar_t *>(value)), L"Test plug-in");
  // Reading its version ran none of its code: it is not loaded.
  EXPECT_EQ(GetModuleHandleW(L"aur_kernel_test_plugin.dll"), nullptr);

  struct Case
  {
    std::wstring file;
    DWORD error;
  };
  // Three different reasons for no version block: a file that is not a module, a file that does
  // not exist, and a valid module whose resources include no version.
  const Case failures[] = {
      {aur::platform::Utf8ToUtf16(SourceFile("resource_test.rc")), ERROR_BAD_EXE_FORMAT},
      {L"/nonexistent/file.dll", ERROR_FILE_NOT_FOUND},
      {aur::platform::Utf8ToUtf16(ProgramFolder() + "kernel_resource_test.lang-de.so"),
       ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Case &c : failures) {
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeW(c.file.c_str(), nullptr), 0u) << aur::platform::Utf16ToUtf8(c.file);
    EXPECT_EQ(GetLastError(), c.error) << aur::platform::Utf16ToUtf8(c.file);
  }
}

TEST(Resources, AProgramReadAsDataByItsPathShowsItsResources)
{
  // This program, by its full path: no extension, and already loaded as the program.
  char self[PATH_MAX] = {};
  // The array is zeroed and one byte is held back, so the path is terminated although readlink
  // does not do it.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::wstring path = aur::platform::Utf8ToUtf16(self);
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  wchar_t text[64] = {};
  EXPECT_GT(LoadStringW(module, IDS_GREETING, text, 64), 0);
  EXPECT_STREQ(text, L"Hello");
  // Gives back the data-file handle; the running program itself stays loaded.
  FreeLibrary(module);
  // A file that is no module is still refused.
  const std::wstring script = aur::platform::Utf8ToUtf16(SourceFile("resource_test.rc"));
  SetLastError(0);
  EXPECT_EQ(LoadLibraryExW(script.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
}

TEST(VersionInformation, DamagedFilesAreRefusedWithoutHarm)
{
  // Every cut of the shared object either still holds its whole version block or none.
  const std::string original = ReadFile(ProgramFolder() + "libaur_kernel_test_plugin.so");
  ASSERT_GT(original.size(), 1000u);
  // The process id keeps test runs at the same time from writing to each other's file.
  const std::string copy = testing::TempDir() + "damaged_plugin_" + std::to_string(getpid()) + ".so";
  const std::wstring wide = aur::platform::Utf8ToUtf16(copy);
  // The size from the undamaged file is the only nonzero answer accepted for a cut copy.
  const DWORD intact = GetFileVersionInfoSizeW(
      aur::platform::Utf8ToUtf16(ProgramFolder() + "libaur_kernel_test_plugin.so").c_str(), nullptr);
  ASSERT_GT(intact, 0u);
  // The sizes lie around the limits of the format: nothing, less than the 4-byte ELF magic, one
  // byte short of the 64-byte header, the header alone, and then cuts in the middle and near the
  // end.
  for (size_t size : {size_t(0), size_t(3), size_t(63), size_t(64), original.size() / 2, original.size() - 64,
                      original.size() - 1}) {
    // The temporary stream closes at the end of this statement, so the data is in the file before
    // the next call opens it.
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << original.substr(0, size);
    const DWORD got = GetFileVersionInfoSizeW(wide.c_str(), nullptr);
    EXPECT_TRUE(got == 0 || got == intact) << size;
  }
  // Scrambled bytes over the section headers and the resource block.
  for (size_t stride : {size_t(7), size_t(64), size_t(301)}) {
    std::string scrambled = original;
    // The first third stays intact, so the file still begins as a valid module and reading gets as
    // far as the damaged parts. XOR with a nonzero value changes each byte it touches.
    for (size_t at = original.size() / 3; at < scrambled.size(); at += stride)
      scrambled[at] = static_cast<char>(scrambled[at] ^ 0x5A);
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << scrambled;
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), nullptr);
    // Damaged data may or may not still give a size, so no result is checked; the test only
    // requires that the calls return without crashing.
    if (size) {
      std::vector<unsigned char> block(size);
      void *value = nullptr;
      UINT length = 0;
      if (GetFileVersionInfoW(wide.c_str(), 0, size, block.data()))
        VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\FileDescription", &value, &length);
    }
  }
  std::remove(copy.c_str());
}

TEST(Satellites, DataFileOverridesOneString)
{
  CLocale english("C");
  HMODULE satellite = LoadLibraryExW(L"kernel_resource_test.lang-de.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(satellite, nullptr) << GetLastError();
  // Mapped as data, not loaded: none of its code could have run.
  EXPECT_FALSE(kernel_test::IsMappedBySystem("kernel_resource_test.lang-de.so"));
  // The satellite's text is "Hallo" and the program's own German text is "Hallo (Programm)", so
  // this also shows which module answered. German is returned under the C locale because a lookup
  // accepts another language when the preferred one is absent.
  EXPECT_EQ(LoadText(satellite, IDS_GREETING), L"Hallo");
  // A string missing from the satellite is not taken from the program; a caller that wants that
  // fallback has to make a second call.
  EXPECT_EQ(LoadText(satellite, IDS_ONLY_PROGRAM), L"");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(LoadText(nullptr, IDS_GREETING), L"Hello");
  // A module mapped as data offers no symbols to look up.
  EXPECT_EQ(GetProcAddress(satellite, "aur_resource_section"), nullptr);

  wchar_t path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(satellite, path, MAX_PATH), 0u);
  // The module was requested with a .dll name; the reported path shows the .so file that was
  // opened for it.
  EXPECT_EQ(std::wstring(path).substr(std::wstring(path).rfind(L'/') + 1),
            L"kernel_resource_test.lang-de.so");

  // The way the application framework loads its language module: a plain LoadLibraryW.
  HMODULE loaded = LoadLibraryW(L"kernel_resource_test.lang-de.dll");
  ASSERT_NE(loaded, nullptr) << GetLastError();
  EXPECT_EQ(LoadText(loaded, IDS_GREETING), L"Hallo");
  EXPECT_TRUE(FreeLibrary(loaded));
  EXPECT_TRUE(FreeLibrary(satellite));
}

TEST(Satellites, SharedObjectKeepsItsOwnResources)
{
  CLocale english("C");
  HMODULE plugin = LoadLibraryW(L"aur_kernel_test_plugin.dll");
  ASSERT_NE(plugin, nullptr);
  // The same ids are used in the plug-in and the program, so the module argument alone decides
  // which text is returned, and loading the plug-in leaves the program's strings unchanged.
  EXPECT_EQ(LoadText(plugin, IDS_GREETING), L"Hello from the plug-in");
  EXPECT_EQ(LoadText(plugin, IDS_ONLY_PROGRAM), L"");
  EXPECT_EQ(LoadText(nullptr, IDS_GREETING), L"Hello");
  FreeLibrary(plugin);
}

} // namespace
