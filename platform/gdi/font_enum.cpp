// EnumFontFamiliesExW and EnumFontFamiliesW over the scalable families fontconfig lists: with
// no face name one call per family, with a face name one call per style of that family. The
// fonts are all TrueType-like outlines of the Western character set here.
#include "font_engine.h"

#include <cwchar>

namespace aur::platform::gdi {

namespace {

BYTE PitchAndFamily(const FontFamilyInfo &family)
{
  if (family.fixedPitch)
    return FIXED_PITCH | FF_MODERN;
  return static_cast<BYTE>(VARIABLE_PITCH | (family.name.find(L"Serif") != std::wstring::npos &&
                                                     family.name.find(L"Sans") == std::wstring::npos
                                                 ? FF_ROMAN
                                                 : FF_SWISS));
}

void CopyName(WCHAR *to, size_t capacity, const std::wstring &from)
{
  const size_t count = std::min(capacity - 1, from.size());
  wmemcpy(to, from.data(), count);
  to[count] = 0;
}

// The records of one style of a family, as the callback receives them.
void Describe(const FontFamilyInfo &family, const FontFamilyStyle &style, ENUMLOGFONTEXW &elf,
              NEWTEXTMETRICEXW &ntm)
{
  elf = {};
  ntm = {};
  LOGFONTW &lf = elf.elfLogFont;
  lf.lfHeight = 16;
  lf.lfWeight = style.weight;
  lf.lfItalic = style.italic ? 1 : 0;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = PitchAndFamily(family);
  CopyName(lf.lfFaceName, LF_FACESIZE, family.name);
  const bool regular = style.weight == FW_NORMAL && !style.italic;
  CopyName(elf.elfFullName, LF_FULLFACESIZE, regular ? family.name : family.name + L" " + style.name);
  CopyName(elf.elfStyle, LF_FACESIZE, style.name.empty() ? std::wstring(L"Regular") : style.name);
  CopyName(elf.elfScript, LF_FACESIZE, L"Western");
  NEWTEXTMETRICW &tm = ntm.ntmTm;
  tm.tmHeight = 16;
  tm.tmWeight = style.weight;
  tm.tmItalic = lf.lfItalic;
  tm.tmCharSet = ANSI_CHARSET;
  // TMPF_FIXED_PITCH set means a variable pitch, as GDI has it.
  tm.tmPitchAndFamily =
      static_cast<BYTE>(TMPF_TRUETYPE | TMPF_VECTOR | (family.fixedPitch ? 0 : TMPF_FIXED_PITCH) |
                        (lf.lfPitchAndFamily & 0xF0));
  tm.ntmFlags = (regular ? NTM_REGULAR : 0) | (style.weight >= FW_BOLD ? NTM_BOLD : 0) |
                (style.italic ? NTM_ITALIC : 0);
  tm.ntmSizeEM = 2048;
  ntm.ntmFontSig.fsCsb[0] = 1; // Latin 1
}

bool SameFace(const std::wstring &a, const WCHAR *b)
{
  return wcsncasecmp(a.c_str(), b, LF_FACESIZE) == 0 && a.size() == wcsnlen(b, LF_FACESIZE);
}

} // namespace

} // namespace aur::platform::gdi

using namespace aur::platform::gdi;

extern "C" int WINAPI EnumFontFamiliesExW(HDC, LPLOGFONTW lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam,
                                          DWORD)
{
  if (!lpLogfont || !lpProc)
    return 0;
  if (lpLogfont->lfCharSet != DEFAULT_CHARSET && lpLogfont->lfCharSet != ANSI_CHARSET)
    return 1;
  const bool allFamilies = lpLogfont->lfFaceName[0] == 0;
  int last = 1;
  for (const FontFamilyInfo &family : InstalledFontFamilies()) {
    if (!allFamilies && !SameFace(family.name, lpLogfont->lfFaceName))
      continue;
    for (const FontFamilyStyle &style : family.styles) {
      ENUMLOGFONTEXW elf;
      NEWTEXTMETRICEXW ntm;
      Describe(family, style, elf, ntm);
      last = lpProc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICW *>(&ntm), TRUETYPE_FONTTYPE, lParam);
      if (last == 0)
        return 0;
      if (allFamilies)
        break; // one call per family
    }
  }
  return last;
}

extern "C" int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam)
{
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  if (lpLogfont) {
    const size_t count = std::min<size_t>(LF_FACESIZE - 1, wcslen(lpLogfont));
    wmemcpy(lf.lfFaceName, lpLogfont, count);
  }
  return EnumFontFamiliesExW(hdc, &lf, lpProc, lParam, 0);
}
