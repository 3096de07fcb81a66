/*
 * Converts strings by explicit length in both directions, so embedded NULs survive and an empty
 * text becomes a real zero-length BSTR, leaving null to mean a failed allocation.
 */
#include "com_text.h"

#include "framework/text.h"

namespace findery {

std::string BstrToUtf8(BSTR text)
{
  if (!text)
    return {};
  return aur::WideToUtf8String(std::wstring(text, SysStringLen(text)));
}

BSTR Utf8ToBstr(const std::string &text)
{
  const std::wstring wide = aur::Utf8ToWideString(text);
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

HRESULT ReturnBstr(const std::string &text, BSTR *out)
{
  if (!out)
    return E_POINTER;
  *out = Utf8ToBstr(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace findery
