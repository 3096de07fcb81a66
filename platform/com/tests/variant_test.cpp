// VARIANT values: what a copy owns, what a clear frees, and the conversions to text and between
// integer types.
#include <gtest/gtest.h>
#include <oleauto.h>

namespace {

// A counter that lives on the stack: Release lowers `count` but never deletes, so the count can
// still be read after the last clear. It starts at 1 for the reference the test itself holds.
class CCounted final : public IUnknown
{
public:
  // Every interface is refused, so a change in `count` comes from AddRef or Release alone.
  STDMETHOD(QueryInterface)(REFIID, void **ppv) override
  {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++count; }
  STDMETHOD_(ULONG, Release)() override { return --count; }
  ULONG count = 1;
};

TEST(Variant, CopyIsDeepAndClearFreesWhatTheValueOwns)
{
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(L"a\u00e9b");
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
  ASSERT_EQ(copy.vt, VT_BSTR);
  EXPECT_NE(copy.bstrVal, text.bstrVal);
  EXPECT_STREQ(copy.bstrVal, L"a\u00e9b");
  EXPECT_EQ(VariantCopy(&copy, &copy), S_OK) << "a copy onto itself keeps the value";
  EXPECT_STREQ(copy.bstrVal, L"a\u00e9b");

  CCounted object;
  VARIANT unknown;
  VariantInit(&unknown);
  unknown.vt = VT_UNKNOWN;
  unknown.punkVal = &object;
  // This is the reference that `unknown` owns, which makes the count 2. The copy then takes it to
  // 3, and the two clears bring it back to 1.
  object.AddRef();
  ASSERT_EQ(VariantCopy(&copy, &unknown), S_OK) << "the text the destination held is freed";
  EXPECT_EQ(object.count, 3u);
  EXPECT_EQ(VariantClear(&copy), S_OK);
  EXPECT_EQ(copy.vt, VT_EMPTY);
  EXPECT_EQ(VariantClear(&unknown), S_OK);
  EXPECT_EQ(object.count, 1u);
  VariantClear(&text);

  // No pointer is stored behind the type, so the refusal has to come from the type alone.
  VARIANT byRef;
  VariantInit(&byRef);
  byRef.vt = VT_BYREF | VT_I4;
  EXPECT_EQ(VariantCopy(&copy, &byRef), DISP_E_BADVARTYPE);
}

TEST(Variant, ChangeTypeToTextAndBetweenIntegers)
{
  struct Case
  {
    VARIANT in;
    const wchar_t *text;
  };
  // The value goes in through the widest integer member. Types with another layout, such as the
  // boolean and the double, are made with 0 and then set through their own member.
  const auto make = [](VARTYPE vt, long long value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    v.llVal = value;
    return v;
  };
  VARIANT yes = make(VT_BOOL, 0);
  yes.boolVal = VARIANT_TRUE;
  VARIANT real = make(VT_R8, 0);
  real.dblVal = 2.5;
  VARIANT negative = make(VT_I4, 0);
  negative.lVal = -17;
  const Case cases[] = {{negative, L"-17"},
                        {make(VT_UI1, 200), L"200"},
                        {yes, L"True"},
                        {real, L"2.5"},
                        {make(VT_EMPTY, 0), L""}};
  for (const Case &c : cases) {
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(VariantChangeType(&out, &c.in, 0, VT_BSTR), S_OK) << c.in.vt;
    // A null BSTR counts as empty text here, so either form passes for VT_EMPTY.
    EXPECT_STREQ(out.bstrVal ? out.bstrVal : L"", c.text);
    VariantClear(&out);
  }

  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(VariantChangeType(&out, &cases[1].in, 0, VT_I4), S_OK);
  EXPECT_EQ(out.vt, VT_I4);
  EXPECT_EQ(out.lVal, 200);
  // -17 has no unsigned form. `out` still holds the 200 from the conversion above, which the next
  // check relies on.
  EXPECT_EQ(VariantChangeType(&out, &negative, 0, VT_UI4), DISP_E_OVERFLOW);
  EXPECT_EQ(out.lVal, 200) << "a failed conversion leaves the destination";
  // The object pointer is null, so there is no object to ask for a value that could become text.
  VARIANT dispatch = make(VT_DISPATCH, 0);
  EXPECT_EQ(VariantChangeType(&out, &dispatch, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
}

} // namespace
