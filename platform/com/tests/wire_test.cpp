// The wire form: values written and read back, and the reader's refusals of malformed input.
#include "platform/com/channel.h"

#include <gtest/gtest.h>
#include <oleauto.h>

namespace {

using aur::com::CWireReader;
using aur::com::CWireWriter;

// The reads have to follow the order of the writes exactly, because each getter takes its value
// from wherever the one before it stopped.
TEST(ComWire, ValuesComeBackAsWritten)
{
  CWireWriter out;
  out.PutLong(-5);
  out.PutUShort(0xBEEF);
  out.PutBool(VARIANT_TRUE);
  // The zero in the middle shows that the length is carried as a count and not found by a
  // terminator, and 0x1F600 needs more than 16 bits.
  const wchar_t text[] = {L'a', 0, 0x1F600, L'z'};
  BSTR bstr = SysAllocStringLen(text, 4);
  out.PutBstr(bstr);
  out.PutBstr(nullptr);
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_R8;
  number.dblVal = 2.25;
  out.PutVariant(number);
  const GUID guid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  out.PutGuid(guid);
  ASSERT_EQ(out.Error(), S_OK);

  CWireReader in(out.Data().data(), out.Data().size());
  LONG l = 0;
  USHORT us = 0;
  VARIANT_BOOL b = 0;
  // `none` starts as a non-null pointer, so the later check proves that the reader itself wrote
  // null for the null text.
  BSTR back = nullptr, none = reinterpret_cast<BSTR>(1);
  VARIANT v;
  GUID g{};
  // The chain stops at the first read that fails, so the values after it would keep their starting
  // contents.
  EXPECT_TRUE(in.GetLong(l) && in.GetUShort(us) && in.GetBool(b) && in.GetBstr(&back) && in.GetBstr(&none) &&
              in.GetVariant(&v) && in.GetGuid(g));
  // Finish succeeds here because the seven reads consumed exactly what the seven writes produced.
  EXPECT_TRUE(in.Finish());
  EXPECT_EQ(l, -5);
  EXPECT_EQ(us, 0xBEEF);
  EXPECT_EQ(b, VARIANT_TRUE);
  // The length has to be settled before four characters are taken from `back`, so a mismatch ends
  // the test here.
  ASSERT_EQ(SysStringLen(back), 4u);
  EXPECT_EQ(std::wstring(back, 4), std::wstring(text, 4));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(v.vt, VT_R8);
  EXPECT_EQ(v.dblVal, 2.25);
  EXPECT_EQ(g, guid);
  SysFreeString(bstr);
  SysFreeString(back);
}

// Every malformed input fails with RPC_E_INVALID_DATAPACKET, leaves nothing allocated and
// makes every later read fail too.
TEST(ComWire, MalformedInputIsRefused)
{
  // One malformed input, with the getter that should refuse it.
  struct Case
  {
    const char *what;
    std::vector<uint8_t> bytes;
    int read; // 0: a LONG, 1: a BSTR, 2: a VARIANT, 3: an interface
  };
  const Case cases[] = {
      {"short integer", {1, 2, 3}, 0},
      {"text count beyond the frame", {0xFF, 0xFF, 0xFF, 0x00, 'a', 0, 0, 0}, 1},
      {"text cut short", {2, 0, 0, 0, 'a', 0, 0, 0}, 1},
      {"unknown VARIANT type", {0x77, 0x00}, 2},
      {"by-reference VARIANT", {0x03, 0x40, 1, 0, 0, 0}, 2},
      {"array count beyond the frame", {0x03, 0x20, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}, 2},
      {"array of an unknown type", {0x77, 0x20, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 2},
      {"arrays nested too deep",
       {0x0C, 0x20, 1,    0,    0, 0, 0, 1, 0, 0, 0, 0x0C, 0x20, 1,    0, 0, 0, 0, 1, 0, 0,
        0,    0x0C, 0x20, 1,    0, 0, 0, 0, 1, 0, 0, 0,    0x0C, 0x20, 1, 0, 0, 0, 0, 1, 0,
        0,    0,    0x0C, 0x20, 1, 0, 0, 0, 0, 1, 0, 0,    0,    3,    0, 1, 0, 0, 0},
       2},
      {"interface tag unknown", {9, 1, 0, 0, 0, 0, 0, 0, 0}, 3},
      {"record cut short in its library's identity", {0x24, 0x00, 1, 2, 3}, 2},
  };
  for (const Case &c : cases) {
    CWireReader in(c.bytes.data(), c.bytes.size());
    bool ok = true;
    LONG l = 0;
    BSTR text = nullptr;
    VARIANT v;
    // The outputs start empty and the getters must leave them so, which is how the test knows that
    // nothing was allocated and nothing needs freeing.
    VariantInit(&v);
    IUnknown *itf = nullptr;
    switch (c.read) {
    case 0:
      ok = in.GetLong(l);
      break;
    case 1:
      ok = in.GetBstr(&text);
      EXPECT_EQ(text, nullptr) << c.what;
      break;
    case 2:
      ok = in.GetVariant(&v);
      EXPECT_EQ(v.vt, VT_EMPTY) << c.what;
      break;
    default:
      ok = in.GetInterface(IID_IUnknown, reinterpret_cast<void **>(&itf));
      EXPECT_EQ(itf, nullptr) << c.what;
    }
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(in.Error(), RPC_E_INVALID_DATAPACKET) << c.what;
    // `l` serves merely as scratch space for one byte. The read must fail even where bytes are
    // left, because the first error sticks.
    EXPECT_FALSE(in.GetU8(*reinterpret_cast<uint8_t *>(&l))) << c.what;
    EXPECT_FALSE(in.Finish()) << c.what;
  }
}

// A record goes only with a description; one that names a library nobody registered is refused
// with the library's error and nothing allocated.
TEST(ComWire, RecordsNeedTheirDescription)
{
  // The zeroed record has no description attached, so the writer has nothing to identify its type
  // with and records an error instead.
  VARIANT record{};
  record.vt = VT_RECORD;
  CWireWriter out;
  out.PutVariant(record);
  EXPECT_EQ(out.Error(), DISP_E_BADVARTYPE);

  // The record is put together field by field, since PutVariant refuses one without a description.
  // It has to be well formed up to the library lookup for that lookup to be what fails.
  CWireWriter unknown;
  unknown.PutU16(VT_RECORD);
  const GUID libid = {0x1234, 0x5678, 0x9ABC, {1, 2, 3, 4, 5, 6, 7, 8}};
  unknown.PutGuid(libid);
  unknown.PutU16(1);
  unknown.PutU16(0);
  unknown.PutU32(0);
  unknown.PutGuid(libid);
  unknown.PutU32(4);
  unknown.PutU32(7);
  CWireReader in(unknown.Data().data(), unknown.Data().size());
  // Left uninitialised on purpose of the check below: GetVariant must set it to VT_EMPTY even when
  // it fails.
  VARIANT value;
  EXPECT_FALSE(in.GetVariant(&value));
  EXPECT_EQ(value.vt, VT_EMPTY);
  // The error of the lookup comes through as it is, not replaced by the one for malformed data.
  EXPECT_EQ(in.Error(), TYPE_E_LIBNOTREGISTERED);
}

TEST(ComWire, BytesLeftOverFailTheFinish)
{
  // The LONG takes four of the five bytes and reads correctly. The fifth is no error until Finish
  // finds it unread.
  const uint8_t bytes[] = {1, 0, 0, 0, 7};
  CWireReader in(bytes, sizeof bytes);
  LONG l = 0;
  EXPECT_TRUE(in.GetLong(l));
  EXPECT_FALSE(in.Finish());
  EXPECT_EQ(in.Error(), RPC_E_INVALID_DATAPACKET);
}

} // namespace
