/*
 * Checks string allocation at two levels: the raw Sys functions first, then CComBSTR, which owns
 * one such string. Text turns a BSTR into a std::wstring by its stored length, so comparisons see
 * embedded NULs too. The raw tests free by hand what they allocate, while the wrapper tests leave
 * that to destructors except where Detach, Copy or CopyTo passes a string out. The tests share no
 * state.
 */
#include <atlbase.h>
#include <cstring>
#include <gtest/gtest.h>
#include <oleauto.h>
#include <string>

namespace {

std::wstring Text(BSTR text)
{
  return std::wstring(text, SysStringLen(text));
}

TEST(Bstr, LengthPrefixCountsBytesAndTheTextEndsWithANul)
{
  struct Case
  {
    const wchar_t *text;
    UINT length;
  };
  // The last text is two characters plus a surrogate pair spelled as two escapes, so its length of
  // 4 counts code units, not characters.
  const Case cases[] = {{L"", 0}, {L"a", 1}, {L"Gateway", 7}, {L"\u00e9\u4e2d\xD83D\xDE00", 4}};
  for (const Case &c : cases) {
    BSTR text = SysAllocString(c.text);
    ASSERT_NE(text, nullptr) << c.length;
    EXPECT_EQ(SysStringLen(text), c.length);
    EXPECT_EQ(SysStringByteLen(text), c.length * sizeof(OLECHAR));
    UINT prefix;
    // The byte count sits directly in front of the first character, where the BSTR pointer itself
    // does not show it.
    std::memcpy(&prefix, reinterpret_cast<const char *>(text) - sizeof(UINT), sizeof prefix);
    EXPECT_EQ(prefix, c.length * sizeof(OLECHAR));
    EXPECT_EQ(text[c.length], L'\0');
    EXPECT_EQ(Text(text), c.text);
    SysFreeString(text);
  }
}

TEST(Bstr, NullTextsAndEmbeddedNuls)
{
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);

  const wchar_t withNul[] = {L'a', L'\0', L'b'};
  BSTR text = SysAllocStringLen(withNul, 3);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 3u);
  EXPECT_EQ(Text(text), std::wstring(withNul, 3));
  EXPECT_EQ(text[3], L'\0');
  SysFreeString(text);

  BSTR zeroed = SysAllocStringLen(nullptr, 5);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(SysStringLen(zeroed), 5u);
  EXPECT_EQ(Text(zeroed), std::wstring(6 - 1, L'\0'));
  SysFreeString(zeroed);

  // A length whose byte count would not fit the prefix.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(Bstr, ReallocationMayCopyFromTheOldText)
{
  BSTR text = SysAllocString(L"preferences");
  // The source lies inside the string being replaced, so it has to be copied before the old block
  // is freed. Skipping five characters of "preferences" leaves "rences".
  ASSERT_TRUE(SysReAllocString(&text, text + 5));
  EXPECT_EQ(Text(text), L"rences");
  ASSERT_TRUE(SysReAllocStringLen(&text, text, 3));
  EXPECT_EQ(Text(text), L"ren");
  // A null source counts as success and leaves a null string, whereas a null slot below is a
  // failure.
  ASSERT_TRUE(SysReAllocString(&text, nullptr));
  EXPECT_EQ(text, nullptr);
  EXPECT_FALSE(SysReAllocString(nullptr, L"x"));
}

TEST(ComBstr, OwnsACopy)
{
  wchar_t source[] = L"busprobe";
  CComBSTR a(source);
  source[0] = L'X';
  EXPECT_EQ(Text(a), L"busprobe");
  EXPECT_EQ(a.Length(), 8u);
  EXPECT_EQ(a.ByteLength(), 8 * sizeof(OLECHAR));

  CComBSTR b(a);
  EXPECT_NE(b.m_str, a.m_str);
  EXPECT_TRUE(b == a);

  CComBSTR moved(std::move(b));
  EXPECT_EQ(b.m_str, nullptr);
  EXPECT_TRUE(moved == L"busprobe");

  a = a; // self-assignment keeps the text
  EXPECT_TRUE(a == L"busprobe");
  a = L"vrd";
  EXPECT_TRUE(a == L"vrd");
  a = moved;
  EXPECT_TRUE(a == L"busprobe");
  EXPECT_NE(a.m_str, moved.m_str);
}

TEST(ComBstr, EmptyAndNullCompareEqual)
{
  CComBSTR none;
  CComBSTR empty(L"");
  EXPECT_TRUE(!none);
  EXPECT_FALSE(!empty);
  EXPECT_TRUE(none == empty);
  EXPECT_TRUE(none == static_cast<LPCOLESTR>(nullptr));
  EXPECT_TRUE(empty == L"");
  EXPECT_FALSE(empty == L"x");
  // A length of zero gives a null string, not an empty one, whatever the source holds.
  EXPECT_EQ(CComBSTR(0, L"abc").m_str, nullptr);
  EXPECT_TRUE(CComBSTR(2, L"abc") == L"ab");
  EXPECT_THROW(CComBSTR(-1, L"abc"), CAtlException);
}

TEST(ComBstr, AppendAttachDetachCopy)
{
  CComBSTR text;
  text += L"Aurik";
  text.Append(L".BP");
  text.Append(CComBSTR(L".Gateway"));
  ASSERT_EQ(text.Append(L"xyz", 0), S_OK);
  EXPECT_TRUE(text == L"Aurik.BP.Gateway");

  BSTR copy = text.Copy();
  EXPECT_NE(copy, text.m_str);
  EXPECT_EQ(Text(copy), L"Aurik.BP.Gateway");

  // Detach makes the caller the owner of raw, which is freed below. Attach passes copy the other
  // way, so copy must not be freed here.
  BSTR raw = text.Detach();
  EXPECT_EQ(text.m_str, nullptr);
  text.Attach(copy);
  EXPECT_EQ(text.m_str, copy);
  SysFreeString(raw);

  BSTR out = nullptr;
  ASSERT_EQ(text.CopyTo(&out), S_OK);
  EXPECT_EQ(Text(out), L"Aurik.BP.Gateway");
  SysFreeString(out);
  EXPECT_EQ(text.CopyTo(nullptr), E_POINTER);

  text.Empty();
  EXPECT_EQ(text.m_str, nullptr);
  // The address operator exposes the inner pointer for out-arguments. The text is emptied first,
  // as writing through the slot frees nothing.
  BSTR *slot = &text;
  *slot = SysAllocString(L"out");
  EXPECT_TRUE(text == L"out");
}

} // namespace
