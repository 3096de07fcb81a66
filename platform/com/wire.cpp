// The wire form of arguments and its strict reader.
#include "channel.h"
#include "value_size.h"

#include <cstring>
#include <oleauto.h>
#include <winerror.h>

namespace aur::com {
namespace {

// The longest text and the deepest VARIANT nesting a frame may carry; frames themselves are
// bounded by the channel, this keeps a reader from being led into deep recursion.
constexpr uint32_t kLongestText = 1u << 22;
// GetVariantDepth accepts an array at depths 0 to 3 and hands depth + 1 to GetSafeArray; an array
// met at depth 4 is refused as a bad packet.
constexpr int kDeepestVariant = 4;

// The byte that opens an interface reference. kRefNull stands alone; the other tags are followed
// by eight bytes, an id known to the channel or, for kRefLocal, the pointer itself.
enum : uint8_t
{
  kRefNull = 0,
  kRefSenders = 1,   // an object of the sending side
  kRefReceivers = 2, // an object of the receiving side coming home
  kRefLocal = 3,     // a pointer, only between a writer and reader of one process
};

// A plain value travels as the little-endian unsigned integer of its size, whatever its type.
void PutPlain(CWireWriter &out, const VARIANT &value, ULONG size)
{
  // The sizes come from PlainValueSize, which leaves 8 for the default. The union member of that
  // width gives the raw bits: a VT_I2 of -2 is read as 0xFFFE and goes out as FE FF.
  switch (size) {
  case 1:
    out.PutU8(value.bVal);
    break;
  case 2:
    out.PutU16(value.uiVal);
    break;
  case 4:
    out.PutU32(value.ulVal);
    break;
  default:
    out.PutU64(value.ullVal);
  }
}

// The counterpart of PutPlain: the bits go into the unsigned member of the same width, and
// made.vt, set by the caller, says how they are to be read.
bool GetPlain(CWireReader &in, VARIANT &made, ULONG size)
{
  switch (size) {
  case 1:
    return in.GetU8(made.bVal);
  case 2:
    return in.GetU16(made.uiVal);
  case 4: {
    uint32_t raw = 0;
    const bool ok = in.GetU32(raw);
    made.ulVal = raw;
    return ok;
  }
  default: {
    uint64_t raw = 0;
    const bool ok = in.GetU64(raw);
    made.ullVal = raw;
    return ok;
  }
  }
}

} // namespace

// The low byte goes first, so 0x1234 becomes 34 12. The wider writers split their value in halves
// and end up here, which gives them the same order.
void CWireWriter::PutU16(uint16_t v)
{
  PutU8(static_cast<uint8_t>(v));
  PutU8(static_cast<uint8_t>(v >> 8));
}

void CWireWriter::PutU32(uint32_t v)
{
  PutU16(static_cast<uint16_t>(v));
  PutU16(static_cast<uint16_t>(v >> 16));
}

void CWireWriter::PutU64(uint64_t v)
{
  PutU32(static_cast<uint32_t>(v));
  PutU32(static_cast<uint32_t>(v >> 32));
}

void CWireWriter::PutBstr(BSTR text)
{
  if (!text) {
    // All ones marks a null string, which keeps it apart from an empty one, written as length 0.
    PutU32(0xFFFFFFFFu);
    return;
  }
  const UINT length = SysStringLen(text);
  PutU32(length);
  // A character takes four bytes whatever the width of OLECHAR, so a text of two characters takes
  // 4 + 8 = 12 bytes. The count comes from SysStringLen, so embedded zeros travel too.
  for (UINT i = 0; i < length; ++i)
    PutU32(static_cast<uint32_t>(text[i]));
}

// The first three fields go as little-endian integers and Data4 as bytes in order, 16 bytes in
// all.
void CWireWriter::PutGuid(const GUID &guid)
{
  PutU32(guid.Data1);
  PutU16(guid.Data2);
  PutU16(guid.Data3);
  PutBytes(guid.Data4, sizeof guid.Data4);
}

void CWireWriter::PutBytes(const void *data, size_t size)
{
  const auto *bytes = static_cast<const uint8_t *>(data);
  m_data.insert(m_data.end(), bytes, bytes + size);
}

// The type goes first, in two bytes, and tells the reader which payload follows. The Put methods
// return nothing, so a value that cannot be sent shows up in m_error, where the first failure
// stays.
void CWireWriter::PutVariant(const VARIANT &value)
{
  PutU16(value.vt);
  if (const ULONG size = PlainValueSize(value.vt)) {
    PutPlain(*this, value, size);
    return;
  }
  switch (value.vt) {
  case VT_EMPTY:
  case VT_NULL:
    break;
  case VT_BSTR:
    PutBstr(value.bstrVal);
    break;
  case VT_UNKNOWN:
    PutInterface(value.punkVal, IID_IUnknown);
    break;
  case VT_DISPATCH:
    PutInterface(value.pdispVal, IID_IDispatch);
    break;
  case VT_RECORD:
    PutRecord(value);
    break;
  default:
    // Array types carry the VT_ARRAY flag beside the element type, so no case above matches them.
    if (value.vt & VT_ARRAY) {
      PutSafeArray(*this, value);
      break;
    }
    if (SUCCEEDED(m_error))
      m_error = DISP_E_BADVARTYPE;
  }
}

// A record goes as its library (LIBID, version, locale), its type's GUID, its size and its
// bytes; the reader finds the same description through the registered library.
void CWireWriter::PutRecord(const VARIANT &value)
{
  IRecordInfo *record = value.pRecInfo;
  ITypeInfo *info = nullptr;
  ITypeLib *lib = nullptr;
  TLIBATTR *attr = nullptr;
  GUID guid{};
  ULONG size = 0;
  UINT index = 0;
  // The order matters: the type info leads to the library and the library to its attributes. The
  // attributes come last, so a failure leaves at most lib and info to release.
  if (!record || FAILED(record->GetGuid(&guid)) || FAILED(record->GetSize(&size)) ||
      FAILED(record->GetTypeInfo(&info)) || FAILED(info->GetContainingTypeLib(&lib, &index)) ||
      FAILED(lib->GetLibAttr(&attr))) {
    if (lib)
      lib->Release();
    if (info)
      info->Release();
    if (SUCCEEDED(m_error))
      m_error = DISP_E_BADVARTYPE;
    return;
  }
  PutGuid(attr->guid);
  PutU16(attr->wMajorVerNum);
  PutU16(attr->wMinorVerNum);
  PutU32(attr->lcid);
  PutGuid(guid);
  // The attributes have to be written before this call, and the library has to outlive it.
  lib->ReleaseTLibAttr(attr);
  lib->Release();
  info->Release();
  if (!value.pvRecord) {
    // A null record still sends its type, with all ones in place of the size.
    PutU32(0xFFFFFFFF);
    return;
  }
  PutU32(size);
  PutBytes(value.pvRecord, size);
}

void CWireWriter::PutInterface(IUnknown *itf, const IID &iid)
{
  if (!itf) {
    PutU8(kRefNull);
    return;
  }
  if (!m_channel) {
    PutU8(kRefLocal);
    // This reference travels with the bytes and GetInterface gives it up, so a frame written
    // without a channel has to be read exactly once.
    itf->AddRef();
    PutU64(reinterpret_cast<uintptr_t>(itf));
    return;
  }
  uint8_t tag = 0;
  uint64_t id = 0;
  const HRESULT hr = m_channel->Export(itf, iid, tag, id);
  if (FAILED(hr)) {
    if (SUCCEEDED(m_error))
      m_error = hr;
    // A null reference keeps the frame well formed while m_error carries the failure.
    PutU8(kRefNull);
    return;
  }
  PutU8(tag);
  PutU64(id);
}

// The first error stays, as later ones are mostly its consequences.
void CWireReader::Fail(HRESULT error)
{
  if (SUCCEEDED(m_error))
    m_error = error;
}

// Every read of bytes ends up here. It returns a pointer into the frame without copying, and after
// an error it refuses all further reads, so callers may chain reads and check once.
bool CWireReader::Take(size_t size, const uint8_t *&at)
{
  if (FAILED(m_error))
    return false;
  // Comparing with what is left cannot overflow, as m_offset + size could; it relies on m_offset
  // never passing m_size, which this check maintains.
  if (size > m_size - m_offset) {
    Fail(RPC_E_INVALID_DATAPACKET);
    return false;
  }
  at = m_data + m_offset;
  m_offset += size;
  return true;
}

bool CWireReader::GetU8(uint8_t &v)
{
  const uint8_t *at = nullptr;
  if (!Take(1, at))
    return false;
  v = at[0];
  return true;
}

bool CWireReader::GetU16(uint16_t &v)
{
  const uint8_t *at = nullptr;
  if (!Take(2, at))
    return false;
  v = static_cast<uint16_t>(at[0] | at[1] << 8);
  return true;
}

bool CWireReader::GetU32(uint32_t &v)
{
  const uint8_t *at = nullptr;
  if (!Take(4, at))
    return false;
  // The bytes are widened before the shift, because a top byte of 0x80 or more would run into the
  // sign bit of an int.
  v = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
      static_cast<uint32_t>(at[3]) << 24;
  return true;
}

bool CWireReader::GetU64(uint64_t &v)
{
  uint32_t low = 0, high = 0;
  if (!GetU32(low) || !GetU32(high))
    return false;
  v = static_cast<uint64_t>(high) << 32 | low;
  return true;
}

namespace {

// A value of T read as the unsigned integer of its size.
template <class T> bool GetAs(CWireReader &in, T &v)
{
  // T has to be two or four bytes wide. The local is needed because the readers take references to
  // exact types; the cast then restores the sign, so 0xFFFE becomes -2 in a SHORT.
  if constexpr (sizeof(T) == 2) {
    uint16_t raw = 0;
    if (!in.GetU16(raw))
      return false;
    v = static_cast<T>(raw);
  } else {
    uint32_t raw = 0;
    if (!in.GetU32(raw))
      return false;
    v = static_cast<T>(raw);
  }
  return true;
}

} // namespace

bool CWireReader::GetLong(LONG &v)
{
  return GetAs(*this, v);
}

bool CWireReader::GetULong(ULONG &v)
{
  return GetAs(*this, v);
}

bool CWireReader::GetUInt(UINT &v)
{
  return GetAs(*this, v);
}

bool CWireReader::GetShort(SHORT &v)
{
  return GetAs(*this, v);
}

bool CWireReader::GetUShort(USHORT &v)
{
  return GetU16(v);
}

bool CWireReader::GetBool(VARIANT_BOOL &v)
{
  return GetAs(*this, v);
}

bool CWireReader::GetBstr(BSTR *text)
{
  *text = nullptr;
  uint32_t length = 0;
  if (!GetU32(length))
    return false;
  if (length == 0xFFFFFFFFu)
    return true;
  // Checked before anything is allocated: the count must fit in what is left.
  if (length > kLongestText || length > Remaining() / 4) {
    Fail(RPC_E_INVALID_DATAPACKET);
    return false;
  }
  BSTR made = SysAllocStringLen(nullptr, length);
  if (!made) {
    Fail(E_OUTOFMEMORY);
    return false;
  }
  for (uint32_t i = 0; i < length; ++i) {
    uint32_t unit = 0;
    // The result can be ignored: the count was held against what is left, at four bytes a
    // character. A length of 3 with 11 bytes left was refused above, as 11 / 4 is 2.
    GetU32(unit);
    made[i] = static_cast<OLECHAR>(unit);
  }
  *text = made;
  return true;
}

bool CWireReader::GetGuid(GUID &guid)
{
  uint32_t d1 = 0;
  uint16_t d2 = 0, d3 = 0;
  if (!GetU32(d1) || !GetU16(d2) || !GetU16(d3))
    return false;
  guid.Data1 = d1;
  guid.Data2 = d2;
  guid.Data3 = d3;
  return GetBytes(guid.Data4, sizeof guid.Data4);
}

// The target is written only when all the bytes are there.
bool CWireReader::GetBytes(void *data, size_t size)
{
  const uint8_t *at = nullptr;
  if (!Take(size, at))
    return false;
  std::memcpy(data, at, size);
  return true;
}

bool CWireReader::GetVariant(VARIANT *value)
{
  return GetVariantDepth(value, 0);
}

// The value is overwritten and not released, so it must own nothing on entry. It starts out empty
// and is filled last, so a failed read leaves VT_EMPTY.
bool CWireReader::GetVariantDepth(VARIANT *value, int depth)
{
  VariantInit(value);
  uint16_t vt = 0;
  if (!GetU16(vt))
    return false;
  VARIANT made;
  VariantInit(&made);
  made.vt = vt;
  bool ok = true;
  if (const ULONG size = PlainValueSize(vt)) {
    ok = GetPlain(*this, made, size);
  } else {
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
      break;
    case VT_BSTR:
      ok = GetBstr(&made.bstrVal);
      break;
    case VT_UNKNOWN:
      ok = GetInterface(IID_IUnknown, reinterpret_cast<void **>(&made.punkVal));
      break;
    case VT_DISPATCH:
      ok = GetInterface(IID_IDispatch, reinterpret_cast<void **>(&made.pdispVal));
      break;
    case VT_RECORD:
      ok = GetRecord(made);
      break;
    default:
      if ((vt & VT_ARRAY) && depth < kDeepestVariant) {
        ok = GetSafeArray(*this, made, depth + 1);
        break;
      }
      Fail(RPC_E_INVALID_DATAPACKET);
      return false;
    }
  }
  if (!ok) {
    // made is dropped without VariantClear, so a getter that fails has to release whatever it had
    // taken.
    made.vt = VT_EMPTY;
    return false;
  }
  *value = made;
  return true;
}

bool CWireReader::GetRecord(VARIANT &made)
{
  GUID libid{}, guid{};
  uint16_t major = 0, minor = 0;
  uint32_t lcid = 0, size = 0;
  if (!GetGuid(libid) || !GetU16(major) || !GetU16(minor) || !GetU32(lcid) || !GetGuid(guid) || !GetU32(size))
    return false;
  IRecordInfo *record = nullptr;
  // The description comes from this side's own lookup by GUIDs, version and locale; the sender
  // supplies no layout.
  if (const HRESULT hr = GetRecordInfoFromGuids(libid, major, minor, lcid, guid, &record); FAILED(hr)) {
    Fail(hr);
    return false;
  }
  ULONG expected = 0;
  record->GetSize(&expected);
  void *data = nullptr;
  if (size != 0xFFFFFFFF) {
    // The sender's record must be the one this side knows, byte for byte in size.
    const uint8_t *at = nullptr;
    if (size != expected) {
      Fail(RPC_E_INVALID_DATAPACKET);
    } else if (Take(size, at) && !(data = record->RecordCreate())) {
      // Take runs before RecordCreate, so no record is created for bytes that are not there.
      // Either failure leaves data null, which the test below picks up.
      Fail(E_OUTOFMEMORY);
    }
    if (!data) {
      record->Release();
      return false;
    }
    std::memcpy(data, at, size);
  }
  // The record and the reference to its description now belong to made, and VariantClear gives
  // both up.
  made.pvRecord = data;
  made.pRecInfo = record;
  return true;
}

bool CWireReader::GetInterface(const IID &iid, void **ppv)
{
  *ppv = nullptr;
  uint8_t tag = 0;
  if (!GetU8(tag))
    return false;
  if (tag == kRefNull)
    return true;
  uint64_t id = 0;
  if (!GetU64(id))
    return false;
  if (tag == kRefLocal) {
    // Only a writer of this process with no connection makes these.
    if (m_channel) {
      Fail(RPC_E_INVALID_DATAPACKET);
      return false;
    }
    auto *itf = reinterpret_cast<IUnknown *>(static_cast<uintptr_t>(id));
    const HRESULT hr = itf->QueryInterface(iid, ppv);
    // Gives up the reference PutInterface took, even when the query failed; on success ppv holds
    // its own.
    itf->Release();
    if (FAILED(hr)) {
      Fail(hr);
      return false;
    }
    return true;
  }
  if (!m_channel || (tag != kRefSenders && tag != kRefReceivers)) {
    Fail(RPC_E_INVALID_DATAPACKET);
    return false;
  }
  // The first argument is true for an object of the sending side and false for one of this side
  // coming home.
  const HRESULT hr = m_channel->Import(tag == kRefSenders, id, iid, ppv);
  if (FAILED(hr)) {
    Fail(hr);
    return false;
  }
  return true;
}

// To be called after the last read: bytes left over mean that the two sides disagree about the
// arguments, and that counts as an error like a short frame does.
bool CWireReader::Finish()
{
  if (SUCCEEDED(m_error) && m_offset != m_size)
    Fail(RPC_E_INVALID_DATAPACKET);
  return SUCCEEDED(m_error);
}

CInBstr::~CInBstr()
{
  SysFreeString(m_text);
}

CInVariant::CInVariant()
{
  // The destructor clears the value even when nothing was read into it, so it needs a valid type
  // from the start.
  VariantInit(&m_value);
}

CInVariant::~CInVariant()
{
  VariantClear(&m_value);
}

} // namespace aur::com
