// IUnknown, and the interface identifiers behind __uuidof.
//
// An interface (or class) gets its identifier with one line after its declaration, in the
// same namespace:
//
//   struct IFoo : IUnknown { ... };
//   AUR_DEFINE_IID(IFoo, "8DDC80E0-409A-4664-A797-5F5E9815302E");
//
// after which __uuidof(IFoo) is a GUID with static storage, one address in the whole program.
// A type without an identifier does not compile with __uuidof.
#pragma once

#include "guiddef.h"
#include "winerror.h"

#ifdef __cplusplus

#include <type_traits>

#define STDMETHODCALLTYPE
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE

namespace aur::com {

constexpr unsigned HexDigit(char c)
{
  if (c >= '0' && c <= '9')
    return unsigned(c - '0');
  if (c >= 'a' && c <= 'f')
    return unsigned(c - 'a' + 10);
  if (c >= 'A' && c <= 'F')
    return unsigned(c - 'A' + 10);
  throw "a GUID text holds a character that is not a hexadecimal digit";
}

constexpr unsigned long long HexField(const char *text, int digits)
{
  unsigned long long value = 0;
  for (int i = 0; i < digits; ++i)
    value = (value << 4) | HexDigit(text[i]);
  return value;
}

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces. Evaluated at compile time,
// where a malformed text is an error.
template <size_t N> constexpr GUID ParseGuid(const char (&text)[N])
{
  static_assert(N == 37 || N == 39, "a GUID text has 36 characters, or 38 with braces");
  const char *p = text;
  if constexpr (N == 39) {
    if (text[0] != '{' || text[37] != '}')
      throw "a GUID text of 38 characters is enclosed in braces";
    ++p;
  }
  if (p[8] != '-' || p[13] != '-' || p[18] != '-' || p[23] != '-')
    throw "a GUID text has its hyphens at 8, 13, 18 and 23";
  GUID guid{};
  guid.Data1 = uint32_t(HexField(p, 8));
  guid.Data2 = uint16_t(HexField(p + 9, 4));
  guid.Data3 = uint16_t(HexField(p + 14, 4));
  guid.Data4[0] = uint8_t(HexField(p + 19, 2));
  guid.Data4[1] = uint8_t(HexField(p + 21, 2));
  for (int i = 0; i < 6; ++i)
    guid.Data4[2 + i] = uint8_t(HexField(p + 24 + 2 * i, 2));
  return guid;
}

template <class T> struct UuidTag
{
};

// Found by argument-dependent lookup of the function that AUR_DEFINE_IID declares beside the
// type; the tag matches that type exactly, so a derived class does not inherit its base's id.
template <class T> struct UuidOf
{
  static constexpr GUID value = AurUuidOf(UuidTag<T>{});
};

} // namespace aur::com

#define AUR_DEFINE_IID(type, text)                                                                           \
  [[maybe_unused]] constexpr GUID AurUuidOf(::aur::com::UuidTag<type>)                                       \
  {                                                                                                          \
    return ::aur::com::ParseGuid(text);                                                                      \
  }

#define __uuidof(type) (::aur::com::UuidOf<std::remove_cv_t<std::remove_reference_t<type>>>::value)

struct IUnknown
{
  STDMETHOD(QueryInterface)(REFIID riid, void **ppvObject) = 0;
  STDMETHOD_(ULONG, AddRef)() = 0;
  STDMETHOD_(ULONG, Release)() = 0;

  // The typed form: the interface's identifier from its type.
  template <class Q> HRESULT QueryInterface(Q **pp) { return QueryInterface(__uuidof(Q), (void **)pp); }
};
typedef IUnknown *LPUNKNOWN;

AUR_DEFINE_IID(IUnknown, "00000000-0000-0000-C000-000000000046");
inline constexpr IID IID_IUnknown = __uuidof(IUnknown);

struct IClassFactory : IUnknown
{
  STDMETHOD(CreateInstance)(IUnknown *pUnkOuter, REFIID riid, void **ppvObject) = 0;
  STDMETHOD(LockServer)(BOOL fLock) = 0;
};
AUR_DEFINE_IID(IClassFactory, "00000001-0000-0000-C000-000000000046");
inline constexpr IID IID_IClassFactory = __uuidof(IClassFactory);

#endif
