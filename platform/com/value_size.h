// The size in memory of a value of a plain Automation type: one that owns nothing, so that it
// is created by zeroing, copied by copying its bytes and cleared by zeroing again. Record
// fields, array elements and the wire form share it.
#pragma once

#include <oaidl.h>

namespace aur::com {

// 0 for a type that owns what it holds (BSTR, interfaces, VARIANT) or that is not supported.
inline ULONG PlainValueSize(VARTYPE vt)
{
  switch (vt) {
  case VT_I1:
  case VT_UI1:
    return 1;
  case VT_I2:
  case VT_UI2:
  case VT_BOOL:
    return 2;
  case VT_I4:
  case VT_UI4:
  case VT_INT:
  case VT_UINT:
  case VT_R4:
  case VT_ERROR:
    return 4;
  case VT_I8:
  case VT_UI8:
  case VT_R8:
  case VT_DATE:
    return 8;
  default:
    return 0;
  }
}

} // namespace aur::com
