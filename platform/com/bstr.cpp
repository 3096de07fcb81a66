// BSTR: a block holding the byte length, the characters and a NUL; the BSTR points at the
// characters.
#include "oleauto.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr size_t kPrefix = sizeof(UINT);
static_assert(kPrefix % alignof(OLECHAR) == 0, "the characters must be aligned after the prefix");

UINT *Header(BSTR text)
{
  return reinterpret_cast<UINT *>(reinterpret_cast<char *>(text) - kPrefix);
}

// Room for len characters; null when the byte length would not fit its 32-bit prefix.
BSTR Allocate(size_t len)
{
  constexpr size_t maxChars = (std::numeric_limits<UINT>::max() - kPrefix) / sizeof(OLECHAR) - 1;
  if (len > maxChars)
    return nullptr;
  void *block = std::malloc(kPrefix + (len + 1) * sizeof(OLECHAR));
  if (!block)
    return nullptr;
  *static_cast<UINT *>(block) = static_cast<UINT>(len * sizeof(OLECHAR));
  BSTR text = reinterpret_cast<BSTR>(static_cast<char *>(block) + kPrefix);
  text[len] = 0;
  return text;
}

BSTR Copy(const OLECHAR *source, size_t len)
{
  BSTR text = Allocate(len);
  if (!text)
    return nullptr;
  if (source)
    std::memcpy(text, source, len * sizeof(OLECHAR));
  else
    std::memset(text, 0, len * sizeof(OLECHAR));
  return text;
}

} // namespace

extern "C" {

BSTR WINAPI SysAllocString(const OLECHAR *psz)
{
  if (!psz)
    return nullptr;
  return Copy(psz, std::char_traits<OLECHAR>::length(psz));
}

BSTR WINAPI SysAllocStringLen(const OLECHAR *strIn, UINT ui)
{
  return Copy(strIn, ui);
}

void WINAPI SysFreeString(BSTR bstrString)
{
  if (bstrString)
    std::free(Header(bstrString));
}

UINT WINAPI SysStringLen(BSTR pbstr)
{
  return pbstr ? *Header(pbstr) / sizeof(OLECHAR) : 0;
}

UINT WINAPI SysStringByteLen(BSTR bstr)
{
  return bstr ? *Header(bstr) : 0;
}

INT WINAPI SysReAllocStringLen(BSTR *pbstr, const OLECHAR *psz, unsigned int len)
{
  if (!pbstr)
    return FALSE;
  // Copied before the old text is freed: psz may point into it.
  BSTR text = Copy(psz, len);
  if (!text)
    return FALSE;
  SysFreeString(*pbstr);
  *pbstr = text;
  return TRUE;
}

INT WINAPI SysReAllocString(BSTR *pbstr, const OLECHAR *psz)
{
  if (!pbstr)
    return FALSE;
  if (!psz) {
    SysFreeString(*pbstr);
    *pbstr = nullptr;
    return TRUE;
  }
  return SysReAllocStringLen(pbstr, psz, static_cast<unsigned>(std::char_traits<OLECHAR>::length(psz)));
}

} // extern "C"
