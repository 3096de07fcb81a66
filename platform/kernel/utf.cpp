/*
 * Converts text between UTF-8 and UTF-16 units, and maps and compares case with a fixed table.
 * Each converter decodes one code point at a time, checks it, and hands it to an Append helper
 * that does no checking of its own. The case functions all rest on UpcaseChar, so a change to its
 * ranges also changes DowncaseChar and the order CompareNoCase gives.
 */
#include "utf.h"

#include <cstdint>

namespace aur::platform {

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

void AppendUtf16(std::wstring &out, uint32_t cp)
{
  // U+1F600 leaves 0xF600 after the subtraction: the top bits 0x3D give 0xD83D, the low ten bits
  // 0x200 give 0xDE00.
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<wchar_t>(cp));
  }
}

void AppendUtf8(std::string &out, uint32_t cp)
{
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

} // namespace

bool Utf8ToUtf16(std::string_view in, std::wstring &out, bool strict)
{
  out.clear();
  // Enough for any input, since no sequence yields more units than it has bytes.
  out.reserve(in.size());
  const auto *p = reinterpret_cast<const unsigned char *>(in.data());
  const size_t n = in.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    // Well-formed sequences per Unicode table 3-7; anything else is replaced one maximal
    // subpart at a time.
    int need = 0;
    uint32_t cp = 0;
    // Bounds for the first continuation byte only; the loop widens them again after it. The
    // narrower ones refuse overlong forms (after E0 and F0), surrogates (after ED) and values
    // above U+10FFFF (after F4).
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0)
        lo = 0xA0;
      else if (b == 0xED)
        hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0)
        lo = 0x90;
      else if (b == 0xF4)
        hi = 0x8F;
    } else {
      if (strict)
        return false;
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= n || p[j] < lo || p[j] > hi) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (p[j] & 0x3F);
      lo = 0x80;
      hi = 0xBF;
    }
    if (!ok) {
      if (strict)
        return false;
      out.push_back(kReplacement);
      // j is at the byte that broke the sequence, which is read again as a possible start: E2 82
      // 41 gives U+FFFD and then 'A'.
      i = j;
      continue;
    }
    AppendUtf16(out, cp);
    i = j;
  }
  return true;
}

bool Utf16ToUtf8(std::wstring_view in, std::string &out, bool strict)
{
  out.clear();
  out.reserve(in.size());
  const size_t n = in.size();
  for (size_t i = 0; i < n; ++i) {
    uint32_t u = static_cast<uint32_t>(in[i]);
    // The compiler stores a wide literal outside the BMP as one UTF-32 unit: take it whole.
    if (u > 0xFFFF) {
      if (u > 0x10FFFF) {
        if (strict)
          return false;
        u = kReplacement;
      }
      AppendUtf8(out, u);
      continue;
    }
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      const uint32_t v = static_cast<uint32_t>(in[i + 1]);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra increment skips the second
        // unit.
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        ++i;
        continue;
      }
    }
    // Only an unpaired surrogate gets here. After a high one, the next unit is still read on its
    // own.
    if (u >= 0xD800 && u <= 0xDFFF) {
      if (strict)
        return false;
      u = kReplacement;
    }
    AppendUtf8(out, u);
  }
  return true;
}

wchar_t UpcaseChar(wchar_t wc)
{
  const uint32_t c = static_cast<uint32_t>(wc);
  if (c < 0x80)
    return (c >= 'a' && c <= 'z') ? static_cast<wchar_t>(c - 32) : wc;
  // Latin-1 supplement (but not the sharp s and y with diaeresis, which have no single upper form here).
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
    return static_cast<wchar_t>(c - 32);
  if (c == 0xFF)
    return 0x178;
  // Latin Extended-A: alternating pairs, with the two runs that start on an odd code.
  if (c >= 0x100 && c <= 0x17F) {
    // In these runs the upper-case form is the odd code, so 0x13A maps to 0x139; elsewhere in the
    // block 0x101 maps to 0x100.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
      return (c & 1) == 0 ? static_cast<wchar_t>(c - 1) : wc;
    // Without this test the odd codes here would fall to the unrelated one below, such as 0x149 to
    // 0x148.
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
      return wc;
    return (c & 1) == 1 ? static_cast<wchar_t>(c - 1) : wc;
  }
  // Greek and Cyrillic.
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2)
    return static_cast<wchar_t>(c - 32);
  if (c >= 0x430 && c <= 0x44F)
    return static_cast<wchar_t>(c - 32);
  if (c >= 0x450 && c <= 0x45F)
    return static_cast<wchar_t>(c - 80);
  // Full-width Latin letters.
  if (c >= 0xFF41 && c <= 0xFF5A)
    return static_cast<wchar_t>(c - 32);
  return wc;
}

std::wstring Upcase(std::wstring_view s)
{
  std::wstring out(s);
  for (auto &c : out)
    c = UpcaseChar(c);
  return out;
}

wchar_t DowncaseChar(wchar_t wc)
{
  const uint32_t c = static_cast<uint32_t>(wc);
  // The one mapping that goes up instead of down, so the distances below cannot find it.
  if (c == 0x178)
    return static_cast<wchar_t>(0xFF);
  // Every mapping of UpcaseChar moves down by one of these distances.
  for (uint32_t distance : {32u, 80u, 1u}) {
    const auto lower = static_cast<wchar_t>(c + distance);
    // Asking UpcaseChar rejects a wrong distance: for 0x400, 0x420 does not map back, but 0x450
    // does.
    if (UpcaseChar(lower) == wc)
      return lower;
  }
  return wc;
}

int CompareNoCase(std::wstring_view a, std::wstring_view b)
{
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Upper-casing affects order as well as equality: '_' (0x5F) sorts after 'a', which counts as
    // 0x41.
    const uint32_t x = static_cast<uint32_t>(UpcaseChar(a[i])) & 0xFFFF;
    const uint32_t y = static_cast<uint32_t>(UpcaseChar(b[i])) & 0xFFFF;
    if (x != y)
      return x < y ? -1 : 1;
  }
  // With a common prefix the shorter text comes first: "ab" against "ABC" gives -1.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace aur::platform
