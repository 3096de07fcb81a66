// ATL's CRegKey: an owning wrapper of one registry key handle, with typed reads and writes.
// The typed reads fail with ERROR_INVALID_DATA for a value of another type or shape and leave
// their output alone unless they succeed.
#pragma once

#include "winreg.h"

#include <wchar.h>

namespace ATL {

// Keeps at most one open key handle and closes it on destruction, on reopening and on attaching
// another. Create and Open fill the handle, and the value and sub-key methods then work relative
// to it. Typed writes funnel into SetValue; typed reads go through QueryValue, fixed-size ones by
// way of QueryFixed and texts by way of QueryText, which check the stored type and size before
// reporting success. Failures come back as registry error codes, not as exceptions. Copying is
// disabled because two owners would close the same handle twice.
class CRegKey
{
public:
  // Null means that no key is held; Close then does nothing and succeeds.
  HKEY m_hKey = nullptr;

  CRegKey() noexcept = default;
  // Takes ownership: the destructor closes hKey, so the caller must not.
  explicit CRegKey(HKEY hKey) noexcept : m_hKey(hKey) {}
  CRegKey(const CRegKey &) = delete;
  CRegKey &operator=(const CRegKey &) = delete;
  ~CRegKey() noexcept { Close(); }

  // Lends the handle without giving it up; it is valid only while this object holds the key.
  operator HKEY() const noexcept { return m_hKey; }

  LONG Create(HKEY hKeyParent, LPCWSTR lpszKeyName, LPWSTR lpszClass = nullptr,
              DWORD dwOptions = REG_OPTION_NON_VOLATILE, REGSAM samDesired = KEY_READ | KEY_WRITE,
              struct _SECURITY_ATTRIBUTES *lpSecAttr = nullptr, LPDWORD lpdwDisposition = nullptr) noexcept
  {
    HKEY hKey = nullptr;
    DWORD disposition = 0;
    LONG rc = RegCreateKeyExW(hKeyParent, lpszKeyName, 0, lpszClass, dwOptions, samDesired, lpSecAttr, &hKey,
                              &disposition);
    if (lpdwDisposition)
      *lpdwDisposition = disposition;
    if (rc == ERROR_SUCCESS) {
      // The old key is closed only once the new one is open. A failed call therefore keeps the key
      // held before, and hKeyParent may be this object's own handle.
      rc = Close();
      m_hKey = hKey;
    }
    return rc;
  }

  LONG Open(HKEY hKeyParent, LPCWSTR lpszKeyName, REGSAM samDesired = KEY_READ | KEY_WRITE) noexcept
  {
    HKEY hKey = nullptr;
    LONG rc = RegOpenKeyExW(hKeyParent, lpszKeyName, 0, samDesired, &hKey);
    if (rc == ERROR_SUCCESS) {
      rc = Close();
      m_hKey = hKey;
    }
    return rc;
  }

  LONG Close() noexcept
  {
    if (!m_hKey)
      return ERROR_SUCCESS;
    const LONG rc = RegCloseKey(m_hKey);
    // Cleared whatever RegCloseKey returned, so the destructor cannot close the same handle again.
    m_hKey = nullptr;
    return rc;
  }

  // Takes ownership of hKey; a key held before is closed rather than leaked.
  void Attach(HKEY hKey) noexcept
  {
    // Attaching the handle already held must not close it, or the object would keep a dead handle.
    if (m_hKey != hKey)
      Close();
    m_hKey = hKey;
  }

  // Gives the handle to the caller, who must close it; the destructor then finds nothing to close.
  HKEY Detach() noexcept
  {
    HKEY hKey = m_hKey;
    m_hKey = nullptr;
    return hKey;
  }

  LONG SetValue(LPCWSTR pszValueName, DWORD dwType, const void *pValue, ULONG nBytes) noexcept
  {
    return RegSetValueExW(m_hKey, pszValueName, 0, dwType, static_cast<const BYTE *>(pValue), nBytes);
  }

  LONG QueryValue(LPCWSTR pszValueName, DWORD *pdwType, void *pData, ULONG *pnBytes) noexcept
  {
    return RegQueryValueExW(m_hKey, pszValueName, nullptr, pdwType, static_cast<LPBYTE>(pData), pnBytes);
  }

  LONG SetDWORDValue(LPCWSTR pszValueName, DWORD dwValue) noexcept
  {
    return SetValue(pszValueName, REG_DWORD, &dwValue, sizeof(DWORD));
  }

  LONG QueryDWORDValue(LPCWSTR pszValueName, DWORD &dwValue) noexcept
  {
    DWORD value = 0;
    return QueryFixed(pszValueName, REG_DWORD, &value, sizeof(value), dwValue);
  }

  LONG SetQWORDValue(LPCWSTR pszValueName, ULONGLONG qwValue) noexcept
  {
    return SetValue(pszValueName, REG_QWORD, &qwValue, sizeof(ULONGLONG));
  }

  LONG QueryQWORDValue(LPCWSTR pszValueName, ULONGLONG &qwValue) noexcept
  {
    ULONGLONG value = 0;
    return QueryFixed(pszValueName, REG_QWORD, &value, sizeof(value), qwValue);
  }

  LONG SetBinaryValue(LPCWSTR pszValueName, const void *pValue, ULONG nBytes) noexcept
  {
    return SetValue(pszValueName, REG_BINARY, pValue, nBytes);
  }

  // pnBytes: the buffer's size in, the value's size out (also with ERROR_MORE_DATA, and for a
  // null buffer).
  LONG QueryBinaryValue(LPCWSTR pszValueName, void *pValue, ULONG *pnBytes) noexcept
  {
    if (!pnBytes)
      return ERROR_INVALID_PARAMETER;
    DWORD type = 0;
    const LONG rc = QueryValue(pszValueName, &type, pValue, pnBytes);
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA)
      return rc;
    // The type is checked for ERROR_MORE_DATA too, so a caller does not size a buffer for a value
    // that is not binary.
    return type == REG_BINARY ? rc : ERROR_INVALID_DATA;
  }

  LONG SetStringValue(LPCWSTR pszValueName, LPCWSTR pszValue, DWORD dwType = REG_SZ) noexcept
  {
    if (!pszValue)
      return ERROR_INVALID_DATA;
    if (dwType != REG_SZ && dwType != REG_EXPAND_SZ)
      return ERROR_INVALID_PARAMETER;
    // The stored size counts the terminator: "abc" is written as 4 characters. QueryText rejects a
    // text stored without one.
    return SetValue(pszValueName, dwType, pszValue,
                    static_cast<ULONG>((wcslen(pszValue) + 1) * sizeof(WCHAR)));
  }

  // pnChars: the buffer's size in characters in; out the characters of the text with its
  // terminator, also with ERROR_MORE_DATA (what the buffer must hold) and for a null buffer.
  LONG QueryStringValue(LPCWSTR pszValueName, LPWSTR pszValue, ULONG *pnChars) noexcept
  {
    return QueryText(pszValueName, pszValue, pnChars, false);
  }

  // The strings one after the other, each with its terminator, and one more terminator.
  LONG SetMultiStringValue(LPCWSTR pszValueName, LPCWSTR pszValue) noexcept
  {
    if (!pszValue)
      return ERROR_INVALID_DATA;
    size_t chars = 0;
    size_t length;
    // Adds up string lengths, terminators included, until an empty string ends the list. For "a",
    // "bc" the lengths are 2, 3 and 1, so 6 characters are stored; an empty list stores a single
    // terminator.
    do {
      length = wcslen(pszValue + chars) + 1;
      chars += length;
    } while (length != 1);
    return SetValue(pszValueName, REG_MULTI_SZ, pszValue, static_cast<ULONG>(chars * sizeof(WCHAR)));
  }

  LONG QueryMultiStringValue(LPCWSTR pszValueName, LPWSTR pszValue, ULONG *pnChars) noexcept
  {
    return QueryText(pszValueName, pszValue, pnChars, true);
  }

  LONG DeleteValue(LPCWSTR lpszValue) noexcept { return RegDeleteValueW(m_hKey, lpszValue); }

  // RegDeleteKeyW refuses a key that still has sub-keys; RecurseDeleteKey empties it first.
  LONG DeleteSubKey(LPCWSTR lpszSubKey) noexcept { return RegDeleteKeyW(m_hKey, lpszSubKey); }

  // Deletes the sub-key with everything below it, deepest keys first.
  LONG RecurseDeleteKey(LPCWSTR lpszKey) noexcept
  {
    CRegKey key;
    LONG rc = key.Open(m_hKey, lpszKey, KEY_READ | KEY_WRITE);
    if (rc != ERROR_SUCCESS)
      return rc;
    WCHAR name[256];
    DWORD size = 256;
    // The index stays 0 because each pass deletes the key just found and the next one moves into
    // its place. A failed deletion returns at once, which also keeps the loop from meeting the
    // same key forever; keys deleted by then stay deleted.
    while (RegEnumKeyExW(key.m_hKey, 0, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
      if ((rc = key.RecurseDeleteKey(name)) != ERROR_SUCCESS)
        return rc;
      // The enumeration replaced size with the length of the name found, so the buffer's capacity
      // is set again.
      size = 256;
    }
    // Releases this object's own handle before the key itself is deleted.
    key.Close();
    return DeleteSubKey(lpszKey);
  }

  // pnNameLength is the buffer's size in characters going in, terminator included, and the name's
  // length without it coming out.
  LONG EnumKey(DWORD iIndex, LPWSTR pszName, LPDWORD pnNameLength,
               FILETIME *pftLastWriteTime = nullptr) noexcept
  {
    FILETIME written;
    return RegEnumKeyExW(m_hKey, iIndex, pszName, pnNameLength, nullptr, nullptr, nullptr,
                         pftLastWriteTime ? pftLastWriteTime : &written);
  }

private:
  // Reads into value, a temporary of the caller, and assigns out only after both checks pass.
  template <typename T>
  LONG QueryFixed(LPCWSTR pszValueName, DWORD wanted, T *value, ULONG size, T &out) noexcept
  {
    DWORD type = 0;
    ULONG bytes = size;
    const LONG rc = QueryValue(pszValueName, &type, value, &bytes);
    if (rc != ERROR_SUCCESS)
      return rc;
    // A short value passes the query, so its size is compared as well: a REG_DWORD stored with 2
    // bytes is refused.
    if (type != wanted || bytes != size)
      return ERROR_INVALID_DATA;
    out = *value;
    return ERROR_SUCCESS;
  }

  // Shared by the single and multi-string reads. It converts between the caller's characters and
  // the registry's bytes, and checks that the stored text is terminated.
  LONG QueryText(LPCWSTR pszValueName, LPWSTR pszValue, ULONG *pnChars, bool multi) noexcept
  {
    if (!pnChars)
      return ERROR_INVALID_PARAMETER;
    DWORD type = 0;
    ULONG bytes = *pnChars * static_cast<ULONG>(sizeof(WCHAR));
    const LONG rc = QueryValue(pszValueName, &type, pszValue, &bytes);
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA)
      return rc;
    const bool typeOk = multi ? type == REG_MULTI_SZ : (type == REG_SZ || type == REG_EXPAND_SZ);
    if (!typeOk)
      return ERROR_INVALID_DATA;
    // Only the size is known here, so the text is not checked. Bytes round up to whole characters:
    // with 2-byte characters, 7 bytes ask for 4.
    if (rc == ERROR_MORE_DATA || !pszValue) {
      *pnChars = static_cast<ULONG>((bytes + sizeof(WCHAR) - 1) / sizeof(WCHAR));
      return rc;
    }
    const ULONG chars = bytes / static_cast<ULONG>(sizeof(WCHAR));
    if (bytes % sizeof(WCHAR) != 0)
      return ERROR_INVALID_DATA;
    if (chars == 0) {
      // An empty value reads as an empty text (or list) where there is room for one.
      if (*pnChars < (multi ? 2u : 1u)) {
        *pnChars = multi ? 2 : 1;
        return ERROR_MORE_DATA;
      }
      pszValue[0] = 0;
      if (multi)
        pszValue[1] = 0;
      *pnChars = multi ? 2 : 1;
      return ERROR_SUCCESS;
    }
    // A list must end in two terminators, except that a lone one passes as the empty list
    // SetMultiStringValue writes.
    if (pszValue[chars - 1] != 0 || (multi && chars > 1 && pszValue[chars - 2] != 0))
      return ERROR_INVALID_DATA;
    *pnChars = chars;
    return ERROR_SUCCESS;
  }
};

} // namespace ATL
