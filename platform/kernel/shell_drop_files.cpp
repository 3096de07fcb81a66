// The file lists of CF_HDROP blocks.
#include "platform/kernel/utf.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <shellapi.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// The names of the block; false when it is no well-formed list.
bool ReadNames(HDROP drop, std::vector<std::wstring> &names)
{
  names.clear();
  // The size in bytes of the whole block; the reads below stay within it.
  const SIZE_T size = GlobalSize(reinterpret_cast<HGLOBAL>(drop));
  const auto *bytes = static_cast<const unsigned char *>(GlobalLock(reinterpret_cast<HGLOBAL>(drop)));
  // Failures after this point clear ok instead of returning, so that the GlobalUnlock at the end
  // is reached.
  if (!bytes)
    return false;
  bool ok = false;
  DROPFILES header{};
  if (size >= sizeof(DROPFILES)) {
    std::memcpy(&header, bytes, sizeof header);
    // pFiles is a byte offset from the start of the block. One below the header's size would read
    // header bytes as names; one equal to size passes here, but the loops then find no end and
    // refuse the list.
    ok = header.pFiles >= sizeof(DROPFILES) && header.pFiles <= size;
  }
  if (ok && header.fWide) {
    // Names up to the empty one; a list without its end is refused.
    ok = false;
    std::wstring name;
    // L"a\0b\0\0" gives a and b, while L"a\0b\0" runs out of bytes and is refused. A zero right at
    // the start is a valid list with no names.
    for (SIZE_T at = header.pFiles; at + sizeof(WCHAR) <= size; at += sizeof(WCHAR)) {
      WCHAR c = 0;
      std::memcpy(&c, bytes + at, sizeof c);
      if (c != 0) {
        name += c;
        continue;
      }
      if (name.empty()) {
        ok = true;
        break;
      }
      names.push_back(name);
      name.clear();
    }
  } else if (ok) {
    ok = false;
    std::string name;
    for (SIZE_T at = header.pFiles; at < size; ++at) {
      if (bytes[at] != 0) {
        name += static_cast<char>(bytes[at]);
        continue;
      }
      if (name.empty()) {
        ok = true;
        break;
      }
      // Narrow names are read as UTF-8.
      names.push_back(aur::platform::Utf8ToUtf16(name));
      name.clear();
    }
  }
  GlobalUnlock(reinterpret_cast<HGLOBAL>(drop));
  if (!ok)
    names.clear();
  return ok;
}

} // namespace

extern "C" UINT WINAPI DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch)
{
  std::vector<std::wstring> names;
  if (!hDrop || !ReadNames(hDrop, names))
    return 0;
  if (iFile == 0xFFFFFFFF)
    return static_cast<UINT>(names.size());
  if (iFile >= names.size())
    return 0;
  const std::wstring &name = names[iFile];
  if (!lpszFile)
    return static_cast<UINT>(name.size());
  if (cch == 0)
    return 0;
  // cch counts the terminator: a name of 10 with cch 4 gives 3 characters, the zero, and a result
  // of 3.
  const size_t copied = std::min<size_t>(name.size(), cch - 1);
  std::wmemcpy(lpszFile, name.data(), copied);
  lpszFile[copied] = 0;
  return static_cast<UINT>(copied);
}
