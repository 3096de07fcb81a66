/*
 * Checks the CRegKey wrapper through calls on keys below HKEY_CURRENT_USER: who owns a handle, how
 * values are written and read, and how keys are deleted and listed. The fixture creates one key
 * before each test, and the tests store values through it, then read them back with the matching
 * query or with one that must refuse them. A size variable goes into a query as the capacity and
 * comes out as the length, so it is set again before each query.
 */
#include "atlbase.h"
#include "registry_test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace registry_test;

namespace {

class RegKey : public RegistryFolder
{
protected:
  void SetUp() override
  {
    // The base set-up runs before the key is created, and the key is closed before the base
    // tear-down, so the handle lives only within the span the base fixture covers.
    RegistryFolder::SetUp();
    // Create also makes the missing parent keys. If this assertion fails, googletest skips the
    // test body but still runs TearDown.
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"SOFTWARE\\Aurik\\Busprobe\\Dialog"), ERROR_SUCCESS);
  }
  void TearDown() override
  {
    key.Close();
    RegistryFolder::TearDown();
  }
  CRegKey key;
};

} // namespace

TEST_F(RegKey, OwnsOneHandle)
{
  DWORD disposition = 0;
  CRegKey created;
  ASSERT_EQ(created.Create(HKEY_CURRENT_USER, L"SOFTWARE\\Aurik\\New", nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_READ | KEY_WRITE, nullptr, &disposition),
            ERROR_SUCCESS);
  // Holds only if the path did not exist before; opening an existing key would report another
  // disposition.
  EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
  EXPECT_NE(created.m_hKey, nullptr);
  EXPECT_EQ(static_cast<HKEY>(created), created.m_hKey);

  // A failed open keeps the key held before.
  HKEY before = created.m_hKey;
  EXPECT_EQ(created.Open(HKEY_CURRENT_USER, L"SOFTWARE\\Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(created.m_hKey, before);

  // A successful open closes the key held before.
  ASSERT_EQ(created.Open(HKEY_CURRENT_USER, L"SOFTWARE\\Aurik", KEY_READ), ERROR_SUCCESS);
  // The second close is the probe: it can report an invalid handle only because Open has already
  // closed the old one. It also relies on the new key not having been given the same handle value.
  EXPECT_EQ(RegCloseKey(before), ERROR_INVALID_HANDLE);

  // Detach gives the handle up without closing it, so Close on the emptied object has nothing to
  // do and still succeeds. The handle stays open until Attach passes it to the second object,
  // whose Close ends it; the last RegCloseKey proves that.
  HKEY detached = created.Detach();
  EXPECT_EQ(created.m_hKey, nullptr);
  EXPECT_EQ(created.Close(), ERROR_SUCCESS);
  CRegKey attached;
  attached.Attach(detached);
  EXPECT_EQ(attached.m_hKey, detached);
  EXPECT_EQ(attached.Close(), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(detached), ERROR_INVALID_HANDLE);
}

TEST_F(RegKey, Strings)
{
  ASSERT_EQ(key.SetStringValue(L"Position", L"10,20,300,400"), ERROR_SUCCESS);
  WCHAR buffer[256];
  ULONG chars = 256;
  ASSERT_EQ(key.QueryStringValue(L"Position", buffer, &chars), ERROR_SUCCESS);
  EXPECT_STREQ(buffer, L"10,20,300,400");
  // The text has 13 characters and the count includes the terminator, which gives 14.
  EXPECT_EQ(chars, 14u);

  // Too small a buffer: the characters the text needs, its terminator counted.
  chars = 5;
  EXPECT_EQ(key.QueryStringValue(L"Position", buffer, &chars), ERROR_MORE_DATA);
  EXPECT_EQ(chars, 14u);
  chars = 0;
  // A null buffer makes this a size query, so a capacity of 0 is no error here, while a real
  // buffer that is too small gives ERROR_MORE_DATA.
  EXPECT_EQ(key.QueryStringValue(L"Position", nullptr, &chars), ERROR_SUCCESS);
  EXPECT_EQ(chars, 14u);

  ASSERT_EQ(key.SetStringValue(L"Folder", L"%APPDATA%\\Aurik", REG_EXPAND_SZ), ERROR_SUCCESS);
  chars = 256;
  ASSERT_EQ(key.QueryStringValue(L"Folder", buffer, &chars), ERROR_SUCCESS);
  // The text comes back as it was stored: the query does not expand %APPDATA%, even for
  // REG_EXPAND_SZ.
  EXPECT_STREQ(buffer, L"%APPDATA%\\Aurik");
  DWORD type = 0;
  ULONG bytes = 0;
  // The string query does not tell which string type was stored, so the raw query is asked for it,
  // with no data buffer.
  ASSERT_EQ(key.QueryValue(L"Folder", &type, nullptr, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_EXPAND_SZ));

  // The two refusals have different codes: a null text is invalid data, while a type that is not a
  // string type is an invalid parameter.
  EXPECT_EQ(key.SetStringValue(L"Bad", nullptr), ERROR_INVALID_DATA);
  EXPECT_EQ(key.SetStringValue(L"Bad", L"x", REG_BINARY), ERROR_INVALID_PARAMETER);
  ASSERT_EQ(key.SetDWORDValue(L"ShowCmd", 3), ERROR_SUCCESS);
  chars = 256;
  // The buffer is large enough, so it is the stored type, a DWORD, that makes the string query
  // fail.
  EXPECT_EQ(key.QueryStringValue(L"ShowCmd", buffer, &chars), ERROR_INVALID_DATA);
  // A text without its terminator (an odd byte count) is refused, not read past its end.
  const BYTE odd[] = {'a', 0, 0, 0, 'b', 0};
  // The six bytes are the UTF-16 units 'a', 0 and 'b'. The zero in the middle does not help,
  // because the last unit must be the terminator. SetValue stores the bytes as given, which makes
  // such a value possible.
  ASSERT_EQ(key.SetValue(L"Odd", REG_SZ, odd, sizeof odd), ERROR_SUCCESS);
  chars = 256;
  EXPECT_EQ(key.QueryStringValue(L"Odd", buffer, &chars), ERROR_INVALID_DATA);
  chars = 256;
  EXPECT_EQ(key.QueryStringValue(L"Missing", buffer, &chars), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegKey, Numbers)
{
  ASSERT_EQ(key.SetDWORDValue(L"AutoResponse", 6), ERROR_SUCCESS);
  ASSERT_EQ(key.SetQWORDValue(L"Big", 0x0123456789ABCDEFull), ERROR_SUCCESS);
  DWORD dw = 0;
  ULONGLONG qw = 0;
  EXPECT_EQ(key.QueryDWORDValue(L"AutoResponse", dw), ERROR_SUCCESS);
  EXPECT_EQ(dw, 6u);
  EXPECT_EQ(key.QueryQWORDValue(L"Big", qw), ERROR_SUCCESS);
  EXPECT_EQ(qw, 0x0123456789ABCDEFull);

  // A value of another type is refused and the output keeps what it held.
  ASSERT_EQ(key.SetStringValue(L"Text", L"6"), ERROR_SUCCESS);
  const BYTE shortDword[] = {1, 2};
  // The raw setter does not check the size against the type, so a REG_DWORD of two bytes can be
  // stored for the query to refuse.
  ASSERT_EQ(key.SetValue(L"Short", REG_DWORD, shortDword, sizeof shortDword), ERROR_SUCCESS);
  // 99 is in none of the stored values, so finding it afterwards shows that no refused query wrote
  // to the output.
  dw = 99;
  EXPECT_EQ(key.QueryDWORDValue(L"Text", dw), ERROR_MORE_DATA);
  // The eight bytes of the QWORD do not fit into a DWORD, hence ERROR_MORE_DATA. The two-byte
  // value below does fit but is too short for its type, hence ERROR_INVALID_DATA.
  EXPECT_EQ(key.QueryDWORDValue(L"Big", dw), ERROR_MORE_DATA);
  EXPECT_EQ(key.QueryDWORDValue(L"Short", dw), ERROR_INVALID_DATA);
  EXPECT_EQ(dw, 99u);
  qw = 5;
  // In this direction the four bytes fit into the eight of the output, so the answer is invalid
  // data and not a lack of room.
  EXPECT_EQ(key.QueryQWORDValue(L"AutoResponse", qw), ERROR_INVALID_DATA);
  EXPECT_EQ(qw, 5u);
  EXPECT_EQ(key.QueryDWORDValue(L"Missing", dw), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegKey, BinaryAndTyped)
{
  // Zeros at the start, in the middle and at the end show that the length comes from the byte
  // count and not from a terminator.
  const BYTE blob[] = {0, 0, 7, 0, 0xFF, 0};
  ASSERT_EQ(key.SetBinaryValue(L"Blob", blob, sizeof blob), ERROR_SUCCESS);
  BYTE out[16] = {};
  ULONG bytes = 3;
  EXPECT_EQ(key.QueryBinaryValue(L"Blob", out, &bytes), ERROR_MORE_DATA);
  // The failed query replaces the capacity of 3 with the 6 bytes needed, so a caller can make room
  // and ask again.
  EXPECT_EQ(bytes, sizeof blob);
  bytes = sizeof out;
  ASSERT_EQ(key.QueryBinaryValue(L"Blob", out, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(std::vector<BYTE>(out, out + bytes), std::vector<BYTE>(blob, blob + sizeof blob));
  ASSERT_EQ(key.SetDWORDValue(L"Number", 1), ERROR_SUCCESS);
  bytes = sizeof out;
  EXPECT_EQ(key.QueryBinaryValue(L"Number", out, &bytes), ERROR_INVALID_DATA);

  const DWORD be = 0x78563412;
  ASSERT_EQ(key.SetValue(L"Typed", REG_DWORD_BIG_ENDIAN, &be, sizeof be), ERROR_SUCCESS);
  DWORD type = 0, got = 0;
  bytes = sizeof got;
  ASSERT_EQ(key.QueryValue(L"Typed", &type, &got, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_DWORD_BIG_ENDIAN));
  // The raw query returns the stored bytes unswapped, although the type says big endian; turning
  // them into a number is left to the caller.
  EXPECT_EQ(got, be);
}

TEST_F(RegKey, MultiStrings)
{
  // The literal ends with the zero of "three", and the compiler adds one more, which closes the
  // list. That makes 4 + 4 + 6 + 1 = 15 units, the count expected below.
  ASSERT_EQ(key.SetMultiStringValue(L"List", L"one\0two\0three\0"), ERROR_SUCCESS);
  WCHAR buffer[32];
  ULONG chars = 32;
  ASSERT_EQ(key.QueryMultiStringValue(L"List", buffer, &chars), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(buffer, chars), std::wstring(L"one\0two\0three\0\0", 15));
  chars = 4;
  EXPECT_EQ(key.QueryMultiStringValue(L"List", buffer, &chars), ERROR_MORE_DATA);
  EXPECT_EQ(chars, 15u);

  // The empty list is one terminator, and reads back as an empty list.
  ASSERT_EQ(key.SetMultiStringValue(L"Empty", L""), ERROR_SUCCESS);
  chars = 32;
  ASSERT_EQ(key.QueryMultiStringValue(L"Empty", buffer, &chars), ERROR_SUCCESS);
  EXPECT_EQ(buffer[0], 0);

  const std::wstring unended(L"a\0b\0", 4);
  // The units are 'a', 0, 'b', 0: both strings are ended but the list is not. The raw setter with
  // an exact byte count stores them without a closing zero.
  ASSERT_EQ(key.SetValue(L"Unended", REG_MULTI_SZ, unended.data(), 4 * sizeof(WCHAR)), ERROR_SUCCESS);
  chars = 32;
  EXPECT_EQ(key.QueryMultiStringValue(L"Unended", buffer, &chars), ERROR_INVALID_DATA);
  chars = 32;
  EXPECT_EQ(key.QueryMultiStringValue(L"List", nullptr, &chars), ERROR_SUCCESS);
  EXPECT_EQ(chars, 15u);
  ASSERT_EQ(key.SetStringValue(L"Single", L"x"), ERROR_SUCCESS);
  chars = 32;
  // A REG_SZ value is not taken for a list with one entry.
  EXPECT_EQ(key.QueryMultiStringValue(L"Single", buffer, &chars), ERROR_INVALID_DATA);
}

TEST_F(RegKey, DeletingAndEnumerating)
{
  ASSERT_EQ(key.SetDWORDValue(L"ShowCmd", 3), ERROR_SUCCESS);
  EXPECT_EQ(key.DeleteValue(L"ShowCmd"), ERROR_SUCCESS);
  EXPECT_EQ(key.DeleteValue(L"ShowCmd"), ERROR_FILE_NOT_FOUND);

  // B is made before A, and A is named twice, so the enumeration below must give sorted names
  // without duplicates. One Create call makes the whole path, Tree included.
  for (const wchar_t *path : {L"Tree\\B\\Leaf", L"Tree\\A\\Leaf", L"Tree\\A\\Other", L"Tree\\C", L"Solo"}) {
    CRegKey sub;
    ASSERT_EQ(sub.Create(key, path), ERROR_SUCCESS);
    ASSERT_EQ(sub.SetDWORDValue(L"V", 1), ERROR_SUCCESS);
  }
  CRegKey tree;
  ASSERT_EQ(tree.Open(key, L"Tree", KEY_READ), ERROR_SUCCESS);
  std::vector<std::wstring> names;
  WCHAR name[256];
  for (DWORD i = 0;; ++i) {
    // EnumKey replaces the size with the length of the name, without its terminator, so the full
    // capacity has to be restored on each pass.
    DWORD size = 256;
    FILETIME written{};
    const LONG rc = tree.EnumKey(i, name, &size, &written);
    if (rc == ERROR_NO_MORE_ITEMS)
      break;
    // Any other error ends the test here; without this the loop would have no end, as only
    // ERROR_NO_MORE_ITEMS leaves it.
    ASSERT_EQ(rc, ERROR_SUCCESS);
    names.emplace_back(name, size);
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L"A", L"B", L"C"}));
  tree.Close();

  // DeleteSubKey refuses a key that still has subkeys, as Tree does. Solo holds only a value and
  // can go, while Tree needs RecurseDeleteKey, which removes the keys below it as well.
  EXPECT_EQ(key.DeleteSubKey(L"Tree"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(key.DeleteSubKey(L"Solo"), ERROR_SUCCESS);
  EXPECT_EQ(key.RecurseDeleteKey(L"Tree"), ERROR_SUCCESS);
  EXPECT_EQ(tree.Open(key, L"Tree", KEY_READ), ERROR_FILE_NOT_FOUND);
  DWORD size = 256;
  // Tree and Solo were the only subkeys, so index 0 is already past the end.
  EXPECT_EQ(key.EnumKey(0, name, &size), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(key.RecurseDeleteKey(L"Tree"), ERROR_FILE_NOT_FOUND);
}
