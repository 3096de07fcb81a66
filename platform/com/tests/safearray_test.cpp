// One-dimensional SAFEARRAYs: elements owned and copied, bounds, locks, VARIANT values of them
// and their wire form.
#include "platform/com/channel.h"

#include <gtest/gtest.h>
#include <oleauto.h>

namespace {

// Drives one-dimensional arrays through the SAFEARRAY API and checks what every step leaves with
// the caller. The first test puts a string in, frees its own, reads a fresh copy back, then probes
// indexes outside 1 to 3 and destruction under a lock. The second nests a string and a number in a
// VARIANT array, copies it, clears the source and sends the copy through a wire writer and reader,
// so the values read at the end depend on both the copy and the wire form.
TEST(SafeArray, TextsAreCopiedInAndOutAndFreedWithTheArray)
{
  SAFEARRAY *psa = SafeArrayCreateVector(VT_BSTR, 1, 3);
  ASSERT_NE(psa, nullptr);
  LONG lower = 0, upper = 0;
  EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(psa, 1, &upper), S_OK);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 3);
  EXPECT_EQ(SafeArrayGetDim(psa), 1u);
  EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lower), DISP_E_BADINDEX);

  BSTR text = SysAllocString(L"second");
  LONG index = 2;
  EXPECT_EQ(SafeArrayPutElement(psa, &index, text), S_OK);
  SysFreeString(text);
  BSTR back = nullptr;
  EXPECT_EQ(SafeArrayGetElement(psa, &index, &back), S_OK);
  EXPECT_STREQ(back, L"second");
  SysFreeString(back);
  index = 4;
  EXPECT_EQ(SafeArrayPutElement(psa, &index, text), DISP_E_BADINDEX);
  index = 0;
  EXPECT_EQ(SafeArrayGetElement(psa, &index, &back), DISP_E_BADINDEX);

  void *data = nullptr;
  EXPECT_EQ(SafeArrayAccessData(psa, &data), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  EXPECT_EQ(SafeArrayCreateVector(static_cast<VARTYPE>(36), 0, 1), nullptr);
}

TEST(SafeArray, VariantsOfArraysCopyDeeplyAndCrossTheWire)
{
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_ARRAY | VT_VARIANT;
  value.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_BSTR;
  item.bstrVal = SysAllocString(L"inner");
  LONG index = 0;
  SafeArrayPutElement(value.parray, &index, &item);
  // Putting the element copied the string, so this frees only the local one. It also leaves item
  // empty and ready to take the number.
  VariantClear(&item);
  item.vt = VT_I4;
  item.lVal = 42;
  index = 1;
  SafeArrayPutElement(value.parray, &index, &item);

  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &value), S_OK);
  ASSERT_NE(copy.parray, value.parray);
  // Clearing the source first means the copy must own its elements, or the writer below would read
  // freed strings.
  ASSERT_EQ(VariantClear(&value), S_OK);

  aur::com::CWireWriter out;
  out.PutVariant(copy);
  ASSERT_EQ(out.Error(), S_OK);
  aur::com::CWireReader in(out.Data().data(), out.Data().size());
  VARIANT back;
  ASSERT_TRUE(in.GetVariant(&back));
  EXPECT_TRUE(in.Finish());
  ASSERT_EQ(back.vt, VT_ARRAY | VT_VARIANT);
  VARIANT got;
  VariantInit(&got);
  index = 0;
  ASSERT_EQ(SafeArrayGetElement(back.parray, &index, &got), S_OK);
  EXPECT_EQ(got.vt, VT_BSTR);
  EXPECT_STREQ(got.bstrVal, L"inner");
  // SafeArrayGetElement overwrites its target without freeing it, so the string goes before got is
  // used again.
  VariantClear(&got);
  index = 1;
  ASSERT_EQ(SafeArrayGetElement(back.parray, &index, &got), S_OK);
  EXPECT_EQ(got.lVal, 42);
  VariantClear(&back);
  VariantClear(&copy);
}

} // namespace
