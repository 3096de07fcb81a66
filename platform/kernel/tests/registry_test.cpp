/*
 * Checks the registry functions through GoogleTest cases that share one fixture, from round trips
 * of values to key paths, access rights, deletion and the merged classes view. A test makes its
 * keys through the small wrappers below, changes them, and reads them back, often through a second
 * handle so that the stored state is compared and not the writer's own. Handles live in an owning
 * type that closes them at the end of their scope. Several tests compare complete lists of
 * sub-keys, so they need hives that hold nothing under those paths when they start.
 */
#include "registry_test_support.h"
#include "windows.h"
#include "winreg.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace registry_test;

namespace {

// An open key that closes itself, so that a failing assertion leaks nothing into the next test.
class Key
{
public:
  Key() = default;
  ~Key() { Close(); }
  // Copying is ruled out because two owners of one handle would close it twice, and the second
  // close would fail with ERROR_INVALID_HANDLE.
  Key(const Key &) = delete;
  Key &operator=(const Key &) = delete;
  // Gives the registry call a place to store its handle. What was held before is closed first, so
  // one Key can take several results in turn. For that reason a Key must not be both parent and
  // result of one call: its handle would be closed before the call uses it.
  HKEY *Out()
  {
    Close();
    return &m_h;
  }
  operator HKEY() const { return m_h; }
  // Gives up ownership, so the destructor does not close the handle again. A caller that wants to
  // check the result of RegCloseKey itself needs this.
  HKEY Detach()
  {
    HKEY h = m_h;
    m_h = nullptr;
    return h;
  }
  void Close()
  {
    // Closing null would be an error, so an empty Key skips the call. Clearing the member
    // afterwards lets Close run again from Out or the destructor without touching a dead handle.
    if (m_h)
      RegCloseKey(m_h);
    m_h = nullptr;
  }

private:
  HKEY m_h = nullptr;
};

// The default is full access here but only KEY_READ in Open, so a test that writes through an
// opened key has to ask for more rights.
LONG Create(HKEY parent, const wchar_t *path, Key &key, REGSAM sam = KEY_ALL_ACCESS,
            DWORD *disposition = nullptr)
{
  return RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, key.Out(),
                         disposition);
}

LONG Open(HKEY parent, const wchar_t *path, Key &key, REGSAM sam = KEY_READ)
{
  return RegOpenKeyExW(parent, path, 0, sam, key.Out());
}

// Stores exactly the bytes given and adds no terminator, which lets a test write text that is
// unended or has an odd length. The size passed on is in bytes, not characters.
LONG SetBytes(HKEY key, const wchar_t *name, DWORD type, const std::vector<BYTE> &data)
{
  return RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

// Counts the terminator in the stored size, so "gw-01" is written as six characters.
LONG SetText(HKEY key, const wchar_t *name, const std::wstring &text, DWORD type = REG_SZ)
{
  return SetBytes(key, name, type, WideBytes(WithTerminator(text)));
}

LONG SetDword(HKEY key, const wchar_t *name, DWORD value)
{
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
}

// Result of one Query. The data has meaning only when rc is ERROR_SUCCESS.
struct Read
{
  // Starts as a value other than ERROR_SUCCESS, which is 0, so a result that was never filled in
  // cannot pass for a good one.
  LONG rc = -1;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Asks for the size first, then reads into a buffer of exactly that size.
Read Query(HKEY key, const wchar_t *name)
{
  Read r;
  DWORD size = 0;
  r.rc = RegQueryValueExW(key, name, nullptr, &r.type, nullptr, &size);
  if (r.rc != ERROR_SUCCESS)
    return r;
  // An empty value gives a size of 0, and data() of an empty vector may be null. The second call
  // is then another size query, which still has to succeed and report the same type.
  r.data.resize(size);
  DWORD type2 = 0;
  r.rc = RegQueryValueExW(key, name, nullptr, &type2, r.data.data(), &size);
  // Both calls must agree on type and size. A difference marks the test as failed but still
  // returns what was read.
  EXPECT_EQ(type2, r.type);
  EXPECT_EQ(size, r.data.size());
  return r;
}

std::wstring QueryText(HKEY key, const wchar_t *name)
{
  const Read r = Query(key, name);
  // A failed read and a value too short for one character both give the marker text, so a
  // comparison fails with a readable message instead of reading past the data.
  if (r.rc != ERROR_SUCCESS || r.data.size() < sizeof(WCHAR))
    return L"<missing>";
  // Stops at the first null character and so relies on the stored text being terminated. The
  // value's type is not checked.
  return std::wstring(reinterpret_cast<const WCHAR *>(r.data.data()));
}

std::vector<std::wstring> SubKeyNames(HKEY key)
{
  std::vector<std::wstring> names;
  for (DWORD i = 0;; ++i) {
    // A key name has at most 255 characters, so 256 leaves room for the terminator.
    WCHAR name[256];
    // Set anew in each round because the call replaces the capacity with the length of the name it
    // returned. Left alone, a short name would make the next longer one fail.
    DWORD size = 256;
    const LONG rc = RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS)
      break;
    EXPECT_EQ(rc, ERROR_SUCCESS);
    // EXPECT_EQ only records the failure. Without this exit a lasting error would keep the loop
    // running for ever, since ERROR_NO_MORE_ITEMS might never come.
    if (rc != ERROR_SUCCESS)
      break;
    EXPECT_EQ(size, wcslen(name));
    names.emplace_back(name);
  }
  return names;
}

// Works like SubKeyNames, by index until the end is reported. Value names may be far longer than
// this buffer, so it suits keys whose names stay below 300 characters.
std::vector<std::wstring> ValueNames(HKEY key)
{
  std::vector<std::wstring> names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[300];
    DWORD size = 300;
    const LONG rc = RegEnumValueW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS)
      break;
    EXPECT_EQ(rc, ERROR_SUCCESS);
    if (rc != ERROR_SUCCESS)
      break;
    names.emplace_back(name);
  }
  return names;
}

// Lowest byte first: 0xDEADBEEF becomes EF BE AD DE. This matches what SetDword stores on a
// little-endian machine, where it copies the number's own bytes.
std::vector<BYTE> Dword(DWORD v)
{
  return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
}

using Registry = RegistryFolder;

} // namespace

TEST_F(Registry, EveryTypeRoundTrips)
{
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\Aurik\\Types", key), ERROR_SUCCESS);
  // With its terminator this makes a value of 301 characters, to show that long text is not cut.
  const std::wstring longText(300, L'x');
  // The rows include shapes that do not fit their type: a two-byte REG_DWORD, a REG_MULTI_SZ
  // without its end, and text of three bytes, which is no whole number of characters. They must
  // come back byte for byte. Strings with inner nulls carry an explicit length, such as 12 for
  // "one", two nulls, "three" and two nulls, because a plain literal would stop at the first null.
  struct Case
  {
    const wchar_t *name;
    DWORD type;
    std::vector<BYTE> data;
  } cases[] = {
      {L"None", REG_NONE, {}},
      {L"NoneBytes", REG_NONE, {1, 2, 3}},
      {L"Text", REG_SZ, WideBytes(WithTerminator(L"Gateway 01"))},
      {L"Long", REG_SZ, WideBytes(WithTerminator(longText))},
      {L"Empty", REG_SZ, WideBytes(std::wstring(1, 0))},
      {L"Expand", REG_EXPAND_SZ, WideBytes(WithTerminator(L"%APPDATA%\\Aurik"))},
      {L"Pair", REG_SZ, WideBytes(WithTerminator(L"\xD83D\xDE00 \x00E9"))},
      {L"Lone", REG_SZ, WideBytes(WithTerminator(L"a\xD800z"))},
      {L"Inner", REG_SZ, WideBytes(std::wstring(L"a\0b\0", 4))},
      {L"Binary", REG_BINARY, {0, 1, 0, 0, 0xFF, 0}},
      {L"NoBytes", REG_BINARY, {}},
      {L"Dword", REG_DWORD, Dword(0xDEADBEEF)},
      {L"BigEndian", REG_DWORD_BIG_ENDIAN, {0x12, 0x34, 0x56, 0x78}},
      {L"ShortDword", REG_DWORD, {1, 2}},
      {L"Multi", REG_MULTI_SZ, WideBytes(std::wstring(L"one\0\0three\0\0", 12))},
      {L"MultiEmpty", REG_MULTI_SZ, WideBytes(std::wstring(1, 0))},
      {L"MultiQuote", REG_MULTI_SZ, WideBytes(std::wstring(L"\"x\"\\\n\0\0", 7))},
      {L"MultiUnended", REG_MULTI_SZ, WideBytes(std::wstring(L"a\0b", 3))},
      {L"Qword", REG_QWORD, {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x81}},
      {L"OddText", REG_SZ, {'a', 0, 0}},
  };
  for (const auto &c : cases)
    ASSERT_EQ(SetBytes(key, c.name, c.type, c.data), ERROR_SUCCESS) << c.name;

  // Read back through a fresh handle, so nothing can come from the one that wrote.
  Key reader;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, L"Software\\Aurik\\Types", reader), ERROR_SUCCESS);
  for (const auto &c : cases) {
    const Read r = Query(reader, c.name);
    ASSERT_EQ(r.rc, ERROR_SUCCESS) << c.name;
    EXPECT_EQ(r.type, c.type) << c.name;
    EXPECT_EQ(r.data, c.data) << c.name;
  }
  // The count shows that no two rows landed on one value and that nothing was added. Names are
  // matched without regard to case, so new rows need names that differ in more than case.
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(reader, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, std::size(cases));
}

TEST_F(Registry, TextIsStoredTerminated)
{
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\T", key), ERROR_SUCCESS);
  // The given text has no terminator and the expected text has exactly one more character, a null.
  // "abc" goes in as three characters and comes back as four, and empty text becomes a single
  // null. Characters that are not valid on their own must pass through unchanged.
  struct Case
  {
    DWORD type;
    std::wstring given;
    std::wstring read;
  } cases[] = {
      {REG_SZ, L"abc", std::wstring(L"abc\0", 4)},
      {REG_EXPAND_SZ, L"%X%", std::wstring(L"%X%\0", 4)},
      {REG_SZ, L"", std::wstring(1, 0)},
      {REG_SZ, L"a\xD800", std::wstring(L"a\xD800\0", 3)},
      {REG_SZ, std::wstring(1, wchar_t(0x110000)), std::wstring{wchar_t(0x110000), 0}},
  };
  for (const auto &c : cases) {
    // Every row overwrites the same value, so a length left over from the row before would show up
    // in the comparison.
    ASSERT_EQ(SetBytes(key, L"v", c.type, WideBytes(c.given)), ERROR_SUCCESS);
    const Read r = Query(key, L"v");
    ASSERT_EQ(r.rc, ERROR_SUCCESS);
    EXPECT_EQ(r.data, WideBytes(c.read));
  }
  // A null buffer with a size is a fault of the caller, not an empty value.
  EXPECT_EQ(RegSetValueExW(key, L"v", 0, REG_SZ, nullptr, 4), ERROR_NOACCESS);
  // With a size of 0 the null buffer is accepted and makes an empty value.
  EXPECT_EQ(RegSetValueExW(key, L"w", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
}

TEST_F(Registry, SizeQueriesAndMoreData)
{
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\Sizes", key), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, L"Gateway", L"gw-01"), ERROR_SUCCESS);
  // Five characters and the terminator. Sizes of value data are in bytes and include the
  // terminator, unlike the lengths of names.
  const DWORD needed = 6 * sizeof(WCHAR);

  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"Gateway", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(size, needed);
  // With neither buffer nor size the call only tells whether the value exists.
  EXPECT_EQ(RegQueryValueExW(key, L"Gateway", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);

  WCHAR buffer[16];
  // The filler makes a partial copy visible: after the refused read the first character must still
  // be '#'.
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  type = 0;
  // One byte too few is enough to be refused. The call must still report the type and the full
  // size, so that a caller can enlarge its buffer and try again.
  size = needed - 1;
  EXPECT_EQ(RegQueryValueExW(key, L"Gateway", nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(buffer[0], L'#');

  size = needed;
  EXPECT_EQ(RegQueryValueExW(key, L"Gateway", nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(buffer, L"gw-01");

  size = sizeof buffer;
  // A buffer without a size is refused because the call could not know how much it may write.
  EXPECT_EQ(RegQueryValueExW(key, L"Gateway", nullptr, &type, reinterpret_cast<BYTE *>(buffer), nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(key, L"Missing", nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, EnumerationOrderAndEnd)
{
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\Enum", key), ERROR_SUCCESS);
  // Made out of order and in mixed case on purpose. Sorting by character code would put "alpha"
  // last, after "Beta" and "Gamma", while the expected order ignores case.
  for (const wchar_t *name : {L"Gamma", L"alpha", L"Beta"}) {
    Key sub;
    ASSERT_EQ(Create(key, name, sub), ERROR_SUCCESS);
  }
  EXPECT_EQ(SubKeyNames(key), (std::vector<std::wstring>{L"alpha", L"Beta", L"Gamma"}));

  WCHAR name[8];
  DWORD size = 5; // "Gamma" needs 6 with its terminator
  EXPECT_EQ(RegEnumKeyExW(key, 2, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  size = 6;
  // Zeroed first, so a high half other than 0 shows that the time was written. That half counts
  // steps of about seven minutes since 1601, so it is not 0 for any present-day clock.
  FILETIME written{};
  EXPECT_EQ(RegEnumKeyExW(key, 2, name, &size, nullptr, nullptr, nullptr, &written), ERROR_SUCCESS);
  EXPECT_STREQ(name, L"Gamma");
  EXPECT_NE(written.dwHighDateTime, 0u);
  size = 8;
  EXPECT_EQ(RegEnumKeyExW(key, 3, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // Values come in the order they were made; writing one again keeps its place.
  ASSERT_EQ(SetDword(key, L"Zulu", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, L"Alpha", 2), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, L"Mike", 3), ERROR_SUCCESS);
  // Matches "Zulu" despite the case, so it replaces the number with text but keeps the old
  // spelling and the first place.
  ASSERT_EQ(SetText(key, L"ZULU", L"again"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key, L"Alpha"), ERROR_SUCCESS);
  // Deleting gave up the second place, so this value is new and goes behind "Mike".
  ASSERT_EQ(SetDword(key, L"Alpha", 4), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(key), (std::vector<std::wstring>{L"Zulu", L"Mike", L"Alpha"}));

  WCHAR valueName[8];
  // Two bytes cannot hold "again", which needs six characters, while the name buffer is large
  // enough. The refusal therefore comes from the data alone.
  DWORD nameSize = 8, type = 0, dataSize = 2;
  BYTE data[64];
  EXPECT_EQ(RegEnumValueW(key, 0, valueName, &nameSize, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);
  EXPECT_EQ(dataSize, 6 * sizeof(WCHAR));
  EXPECT_EQ(type, DWORD(REG_SZ));
  // Now the name is the part that does not fit: "Zulu" needs five characters with its terminator.
  nameSize = 4;
  dataSize = sizeof data;
  EXPECT_EQ(RegEnumValueW(key, 0, valueName, &nameSize, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);
  // Only the name's capacity is set again. The next call also depends on the refused one having
  // left dataSize large enough for the six characters of text.
  nameSize = 8;
  EXPECT_EQ(RegEnumValueW(key, 0, valueName, &nameSize, nullptr, &type, data, &dataSize), ERROR_SUCCESS);
  EXPECT_STREQ(valueName, L"Zulu");
  // On input the size counts the terminator, on return it does not: 8 goes in and 4 comes out.
  EXPECT_EQ(nameSize, 4u);
  EXPECT_STREQ(reinterpret_cast<WCHAR *>(data), L"again");
  nameSize = 8;
  EXPECT_EQ(RegEnumValueW(key, 3, valueName, &nameSize, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);

  // The longest names are counted in characters without a terminator, so "Gamma" and "Alpha" both
  // give 5. The largest value is counted in bytes with it, here the six characters of "again".
  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                             &maxValueName, &maxValue, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 3u);
  EXPECT_EQ(maxSubKey, 5u);
  EXPECT_EQ(values, 3u);
  EXPECT_EQ(maxValueName, 5u);
  EXPECT_EQ(maxValue, 6 * sizeof(WCHAR));
}

TEST_F(Registry, NamesIgnoreCaseAndKeepIt)
{
  Key key;
  // The accented letter shows that matching without case reaches beyond ASCII: the same name is
  // opened below with the small form of that letter.
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\MixedCase\\\x00C4rger", key), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, L"ValueName", L"first"), ERROR_SUCCESS);

  Key again;
  DWORD disposition = 0;
  ASSERT_EQ(
      Create(HKEY_CURRENT_USER, L"SOFTWARE\\mixedcase\\\x00E4RGER", again, KEY_ALL_ACCESS, &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
  EXPECT_EQ(QueryText(again, L"VALUENAME"), L"first");
  ASSERT_EQ(SetText(again, L"valuename", L"second"), ERROR_SUCCESS);
  EXPECT_EQ(QueryText(key, L"ValueName"), L"second");
  // Writing through another spelling must neither add a second value nor rename the first.
  EXPECT_EQ(ValueNames(key), std::vector<std::wstring>{L"ValueName"});

  Key software;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, L"software", software), ERROR_SUCCESS);
  EXPECT_EQ(SubKeyNames(software), std::vector<std::wstring>{L"MixedCase"});
  Key mixed;
  ASSERT_EQ(Open(software, L"MIXEDCASE", mixed), ERROR_SUCCESS);
  EXPECT_EQ(SubKeyNames(mixed), std::vector<std::wstring>{L"\x00C4rger"});
}

TEST_F(Registry, KeyPathRules)
{
  Key deep;
  DWORD disposition = 0;
  // Doubled and trailing backslashes are skipped, so this makes the same key as the path with
  // single ones.
  ASSERT_EQ(
      Create(HKEY_CURRENT_USER, L"SOFTWARE\\\\Aurik\\Busprobe\\1.0\\", deep, KEY_ALL_ACCESS, &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
  ASSERT_EQ(SetText(deep, L"Gateway", L"gw"), ERROR_SUCCESS);

  // A backslash at the front is an error although doubled ones further on are not. A part that is
  // too long gives ERROR_INVALID_PARAMETER, which tells it apart from a key that is merely
  // missing.
  struct Case
  {
    std::wstring path;
    LONG rc;
  } cases[] = {
      {L"SOFTWARE\\Aurik\\Busprobe\\1.0", ERROR_SUCCESS},
      {L"SOFTWARE\\\\Aurik\\\\Busprobe\\1.0\\\\", ERROR_SUCCESS},
      {L"\\SOFTWARE\\Aurik", ERROR_BAD_PATHNAME},
      {L"SOFTWARE\\Aurik\\Missing", ERROR_FILE_NOT_FOUND},
      {L"SOFTWARE\\" + std::wstring(256, L'k'), ERROR_INVALID_PARAMETER},
  };
  for (const auto &c : cases) {
    // Declared inside the loop so that it starts out null for each row. The check after a failed
    // open then shows that no handle was stored.
    Key key;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, c.path.c_str(), key), c.rc) << c.path.size();
    if (c.rc == ERROR_SUCCESS)
      EXPECT_EQ(QueryText(key, L"Gateway"), L"gw");
    else
      EXPECT_EQ(static_cast<HKEY>(key), nullptr);
  }

  // Names of 255 characters are allowed, longer ones are not.
  Key longest, tooLong;
  EXPECT_EQ(Create(HKEY_CURRENT_USER, (L"Software\\" + std::wstring(255, L'k')).c_str(), longest),
            ERROR_SUCCESS);
  EXPECT_EQ(Create(HKEY_CURRENT_USER, (L"Software\\" + std::wstring(256, L'k')).c_str(), tooLong),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Create(HKEY_CURRENT_USER, L"\\Software", tooLong), ERROR_BAD_PATHNAME);
  // The limit for value names is 16383 characters, far above the 255 for keys, and both sides of
  // it are tried.
  EXPECT_EQ(SetDword(deep, std::wstring(16383, L'v').c_str(), 1), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(deep, std::wstring(16384, L'v').c_str(), 1), ERROR_INVALID_PARAMETER);

  // An empty sub-key opens the key itself; null and empty value names are its default value.
  Key self, selfNull;
  // This handle needs write access for the default value set below, while the one opened with a
  // null path only reads. Three handles then see the same key.
  ASSERT_EQ(Open(deep, L"", self, KEY_ALL_ACCESS), ERROR_SUCCESS);
  ASSERT_EQ(Open(deep, nullptr, selfNull), ERROR_SUCCESS);
  ASSERT_EQ(SetText(self, nullptr, L"default"), ERROR_SUCCESS);
  EXPECT_EQ(QueryText(selfNull, L""), L"default");
  EXPECT_EQ(QueryText(deep, nullptr), L"default");
}

TEST_F(Registry, CreateMakesIntermediateKeys)
{
  Key key;
  DWORD disposition = 0;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"A\\B\\C", key, KEY_ALL_ACCESS, &disposition), ERROR_SUCCESS);
  // The disposition tells about the last key of the path, here C.
  EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
  for (const wchar_t *path : {L"A", L"A\\B", L"A\\B\\C"}) {
    Key k;
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, path, k), ERROR_SUCCESS) << path;
  }
  Key again;
  // The variable still holds REG_CREATED_NEW_KEY from the first call, so the next check also
  // proves that it was written again.
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"A\\B\\C", again, KEY_ALL_ACCESS, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));

  // The two hives are separate stores.
  Key user;
  EXPECT_EQ(Open(HKEY_CURRENT_USER, L"A", user), ERROR_FILE_NOT_FOUND);

  // A writable array, because the class parameter is not const. The helper Create always passes a
  // null class, so this test calls the function directly.
  WCHAR cls[] = L"Settings";
  Key withClass;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Classy", 0, cls, 0, KEY_ALL_ACCESS, nullptr, withClass.Out(),
                            nullptr),
            ERROR_SUCCESS);
  WCHAR got[16];
  DWORD size = 16;
  ASSERT_EQ(RegQueryInfoKeyW(withClass, got, &size, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(got, L"Settings");
  EXPECT_EQ(size, 8u);
}

TEST_F(Registry, AccessRightsOfHandles)
{
  {
    // The block closes the setup handle, so what follows depends only on the rights asked for by
    // the handles opened later.
    Key setup;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\Rights\\Existing", setup), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(setup, L"Value", 7), ERROR_SUCCESS);
  }
  Key reader;
  // KEY_READ allows neither setting values nor making sub-keys. The 64-bit flag here and the
  // 32-bit flag below must both lead to the keys that were made without either.
  ASSERT_EQ(Open(HKEY_CURRENT_USER, L"Software\\Rights", reader, KEY_READ | KEY_WOW64_64KEY), ERROR_SUCCESS);
  Key existing, created;
  EXPECT_EQ(SetDword(reader, L"Value", 1), ERROR_ACCESS_DENIED);
  // This key has no value of that name, yet the answer is access denied and not file not found:
  // the right is checked before the value is looked up.
  EXPECT_EQ(RegDeleteValueW(reader, L"Value"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Create(reader, L"New", created), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeW(reader, L"Existing"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(reader, L""), ERROR_ACCESS_DENIED);
  // Opening what is there needs no right on the parent.
  EXPECT_EQ(Create(reader, L"Existing", existing), ERROR_SUCCESS);
  EXPECT_EQ(Open(HKEY_CURRENT_USER, L"Software\\Rights\\New", created), ERROR_FILE_NOT_FOUND);

  Key writer;
  // Rights do not include one another: a handle that may set values can neither read them nor list
  // sub-keys.
  ASSERT_EQ(Open(HKEY_CURRENT_USER, L"Software\\Rights\\Existing", writer, KEY_SET_VALUE | KEY_WOW64_32KEY),
            ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(writer, L"Value", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  WCHAR name[16];
  DWORD nameSize = 16;
  EXPECT_EQ(RegEnumKeyExW(writer, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(SetDword(writer, L"Value", 8), ERROR_SUCCESS);

  Key generic;
  // GENERIC_READ has to be turned into the registry's own read rights: reading works and writing
  // is refused. The 8 read here is what the writer stored over the 7 from the setup.
  ASSERT_EQ(Open(HKEY_CURRENT_USER, L"Software\\Rights\\Existing", generic, GENERIC_READ), ERROR_SUCCESS);
  EXPECT_EQ(Query(generic, L"Value").data, Dword(8));
  EXPECT_EQ(SetDword(generic, L"Value", 9), ERROR_ACCESS_DENIED);
}

TEST_F(Registry, DeletingKeysAndTrees)
{
  Key root;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\Tree", root), ERROR_SUCCESS);
  // A and A\B arise only on the way to C and get no value of their own. The handles close in each
  // round.
  for (const wchar_t *path : {L"A\\B\\C", L"A\\D", L"E"}) {
    Key k;
    ASSERT_EQ(Create(root, path, k), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(k, L"V", 1), ERROR_SUCCESS);
  }
  ASSERT_EQ(SetDword(root, L"Own", 1), ERROR_SUCCESS);

  // A key that has sub-keys is refused and stays whole.
  EXPECT_EQ(RegDeleteKeyW(root, L"A"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(root, L"A\\B"), ERROR_ACCESS_DENIED);
  // Stays open while the key is deleted below, so this also shows that an open handle does not
  // prevent deletion.
  Key c;
  EXPECT_EQ(Open(root, L"A\\B\\C", c), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(root, L"A\\B\\C"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(root, L"A\\B\\C"), ERROR_FILE_NOT_FOUND);
  // Null is an invalid argument here, while an empty string means the key of the handle itself.
  // RegDeleteTreeW differs: it takes null to mean the contents of the key.
  EXPECT_EQ(RegDeleteKeyW(root, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L""), ERROR_ACCESS_DENIED);

  EXPECT_EQ(RegDeleteTreeW(root, L"A"), ERROR_SUCCESS);
  EXPECT_EQ(SubKeyNames(root), std::vector<std::wstring>{L"E"});
  EXPECT_EQ(RegDeleteTreeW(root, L"A"), ERROR_FILE_NOT_FOUND);

  // Without a sub-key the tree is emptied and the key itself stays.
  EXPECT_EQ(RegDeleteTreeW(root, nullptr), ERROR_SUCCESS);
  Key tree;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, L"Software\\Tree", tree), ERROR_SUCCESS);
  EXPECT_TRUE(SubKeyNames(tree).empty());
  // The value "Own" has to go as well, not just the sub-keys.
  EXPECT_TRUE(ValueNames(tree).empty());

  // A key may delete itself through its own handle.
  Key self;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, L"Software\\Tree", self, KEY_ALL_ACCESS), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(self, L""), ERROR_SUCCESS);
  // Out closes the earlier handle in this Key before the call. The others to the deleted key are
  // still open, and the name must be gone all the same.
  EXPECT_EQ(Open(HKEY_CURRENT_USER, L"Software\\Tree", tree), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, HandleOfDeletedKey)
{
  Key held, deleter;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\Gone", held), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(held, L"V", 1), ERROR_SUCCESS);
  ASSERT_EQ(Open(HKEY_CURRENT_USER, L"Software", deleter, KEY_ALL_ACCESS), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeW(deleter, L"Gone"), ERROR_SUCCESS);

  // A key made again under the same name is another key.
  Key again;
  // Made before the old handle is tried, so a lookup by name would find a live key. The old handle
  // must still report ERROR_KEY_DELETED for reads, writes, listing and opening itself again.
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\Gone", again), ERROR_SUCCESS);

  DWORD size = 0;
  WCHAR name[16];
  DWORD nameSize = 16;
  Key sub;
  EXPECT_EQ(RegQueryValueExW(held, L"V", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(SetDword(held, L"V", 2), ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteValueW(held, L"V"), ERROR_KEY_DELETED);
  EXPECT_EQ(RegEnumKeyExW(held, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegEnumValueW(held, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(Create(held, L"Sub", sub), ERROR_KEY_DELETED);
  EXPECT_EQ(Open(held, L"", sub), ERROR_KEY_DELETED);
  EXPECT_EQ(RegQueryInfoKeyW(held, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_KEY_DELETED);
  EXPECT_EQ(RegFlushKey(held), ERROR_KEY_DELETED);
  // Closing must work even though the key is gone. Detach keeps the destructor from closing the
  // handle a second time.
  EXPECT_EQ(RegCloseKey(held.Detach()), ERROR_SUCCESS);

  // The new key of the same name takes writes as usual, untouched by the errors on the old handle.
  EXPECT_EQ(SetDword(again, L"V", 3), ERROR_SUCCESS);
  EXPECT_EQ(RegFlushKey(again), ERROR_SUCCESS);
}

TEST_F(Registry, ClosingHandles)
{
  // A raw handle, because this test closes it twice and goes on using the stale number, which an
  // owning Key would have cleared.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Close", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SetDword(key, L"V", 1), ERROR_INVALID_HANDLE);
  // Closing a predefined root reports success but has no effect: a key can still be made under it
  // afterwards.
  for (HKEY predefined : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT}) {
    EXPECT_EQ(RegCloseKey(predefined), ERROR_SUCCESS);
    Key k;
    EXPECT_EQ(Create(predefined, L"StillThere", k), ERROR_SUCCESS);
  }
  // Handles are not handed out again, so a stale one cannot reach another key.
  HKEY next = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Close", 0, KEY_READ, &next), ERROR_SUCCESS);
  EXPECT_NE(next, key);
  EXPECT_EQ(RegCloseKey(next), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Close", 0, KEY_READ, nullptr),
            ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, ClassesRootMergesBothHives)
{
  const wchar_t *server = L"CLSID\\{66847AA4-78E1-47DC-9D57-125036358C21}\\LocalServer32";
  {
    // The server key exists in both hives with different default values, so the text read later
    // tells which hive answered. {B} exists only for the machine and {A} only for the user.
    Key machine, user;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, (std::wstring(L"SOFTWARE\\Classes\\") + server).c_str(), machine),
              ERROR_SUCCESS);
    ASSERT_EQ(SetText(machine, nullptr, L"/usr/bin/machine"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(machine, L"ThreadingModel", L"Apartment"), ERROR_SUCCESS);
    ASSERT_EQ(Create(HKEY_CURRENT_USER, (std::wstring(L"Software\\Classes\\") + server).c_str(), user),
              ERROR_SUCCESS);
    ASSERT_EQ(SetText(user, nullptr, L"/home/user/server"), ERROR_SUCCESS);
    Key onlyMachine, onlyUser;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\CLSID\\{B}", onlyMachine), ERROR_SUCCESS);
    ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\{A}", onlyUser), ERROR_SUCCESS);
  }

  // The user's key is read where it exists.
  Key merged;
  ASSERT_EQ(Open(HKEY_CLASSES_ROOT, server, merged, KEY_ALL_ACCESS), ERROR_SUCCESS);
  EXPECT_EQ(QueryText(merged, nullptr), L"/home/user/server");
  Key clsid;
  ASSERT_EQ(Open(HKEY_CLASSES_ROOT, L"clsid", clsid), ERROR_SUCCESS);
  // The server's class is in both hives but is listed once. The merged list is sorted as a whole,
  // with the digit 6 before A and B.
  EXPECT_EQ(SubKeyNames(clsid),
            (std::vector<std::wstring>{L"{66847AA4-78E1-47DC-9D57-125036358C21}", L"{A}", L"{B}"}));
  Key b;
  // The handle covers both hives: {B} is found through it although the user's hive does not hold
  // that key.
  EXPECT_EQ(Open(clsid, L"{B}", b), ERROR_SUCCESS);

  // Writes to a key the user has go to the user's hive.
  ASSERT_EQ(SetText(merged, L"Written", L"here"), ERROR_SUCCESS);
  Key user;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, (std::wstring(L"Software\\Classes\\") + server).c_str(), user),
            ERROR_SUCCESS);
  EXPECT_EQ(QueryText(user, L"Written"), L"here");

  // Without the user's key, the machine's is read and written.
  ASSERT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, server), ERROR_SUCCESS);
  // The deletion removed only the user's key, so the same path now leads to the machine's. A new
  // handle is needed, as the one in merged was opened on the key that is gone.
  Key machineView;
  ASSERT_EQ(Open(HKEY_CLASSES_ROOT, server, machineView, KEY_ALL_ACCESS), ERROR_SUCCESS);
  EXPECT_EQ(QueryText(machineView, nullptr), L"/usr/bin/machine");
  ASSERT_EQ(SetText(machineView, L"Written", L"machine"), ERROR_SUCCESS);
  Key machine;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, (std::wstring(L"SOFTWARE\\Classes\\") + server).c_str(), machine),
            ERROR_SUCCESS);
  EXPECT_EQ(QueryText(machine, L"Written"), L"machine");

  // New keys go to the machine's hive, unless only the user's hive holds their parent.
  Key created, userChild;
  DWORD disposition = 0;
  // Neither hive has AppID yet, so the machine's hive takes both new keys. The checks below look
  // in both places, and the user's hive must not even have gained the parent.
  ASSERT_EQ(Create(HKEY_CLASSES_ROOT, L"AppID\\findery.exe", created, KEY_ALL_ACCESS, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
  Key check;
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\AppID\\findery.exe", check), ERROR_SUCCESS);
  EXPECT_EQ(Open(HKEY_CURRENT_USER, L"Software\\Classes\\AppID", check), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(Create(HKEY_CLASSES_ROOT, L"CLSID\\{A}\\TypeLib", userChild), ERROR_SUCCESS);
  EXPECT_EQ(Open(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\{A}\\TypeLib", check), ERROR_SUCCESS);

  // A key missing from both hives is missing from the view.
  EXPECT_EQ(Open(HKEY_CLASSES_ROOT, L"CLSID\\{C}", check), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ClassesRootBeforeAnyClasses)
{
  Key classes;
  // The root of the view opens even while neither hive has a Classes key, and it simply appears
  // empty.
  ASSERT_EQ(Open(HKEY_CLASSES_ROOT, L"", classes), ERROR_SUCCESS);
  EXPECT_TRUE(SubKeyNames(classes).empty());
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(HKEY_CLASSES_ROOT, L"x", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  Key created;
  // Also has to make the missing Classes key in the machine's hive, where the next open finds the
  // extension under another case.
  ASSERT_EQ(Create(HKEY_CLASSES_ROOT, L".asc", created), ERROR_SUCCESS);
  ASSERT_EQ(SetText(created, nullptr, L"ascfile"), ERROR_SUCCESS);
  Key machine;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.ASC", machine), ERROR_SUCCESS);
  EXPECT_EQ(QueryText(machine, nullptr), L"ascfile");
  // The root of the view cannot be deleted, just like the user's root in the test of deletions.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L""), ERROR_ACCESS_DENIED);
}
