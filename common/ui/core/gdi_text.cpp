/*
 * Converts fonts to and from a stored line of text, measures them against the screen's resolution,
 * and handles labels with '&' marks and the clipboard's text. The writer and the reader of the
 * stored line share one field order, five longs, eight bytes, then the face name, so a change to
 * one must be matched in the other. The two size functions hold a screen DC only for the call.
 */
#include "ui/core/gdi_text.h"

#include "framework/screen_dc.h"
#include "platform/kernel/utf.h"

#include <cwchar>
#include <string>

namespace {

// The bounded length keeps the read inside the array even when the name fills it without a
// terminator.
std::wstring FaceName(const LOGFONTW &logFont)
{
  return std::wstring(logFont.lfFaceName, wcsnlen(logFont.lfFaceName, LF_FACESIZE));
}

// A decimal with optional leading white space and sign, as the stored texts were written;
// wraps to 32 bits like a C long of the original platform. Advances past what was read.
bool ReadInteger(const wchar_t *&p, int32_t &value)
{
  while (*p == L' ' || (*p >= L'\t' && *p <= L'\r'))
    ++p;
  const wchar_t *q = p;
  bool negative = false;
  if (*q == L'+' || *q == L'-')
    negative = *q++ == L'-';
  // Failing here leaves value as it was, though p has already moved past the white space.
  if (*q < L'0' || *q > L'9')
    return false;
  // Unsigned arithmetic keeps overflow well defined: 4294967297 wraps to 1, and "-5" becomes 0u -
  // 5, which casts to -5.
  uint32_t magnitude = 0;
  while (*q >= L'0' && *q <= L'9')
    magnitude = magnitude * 10 + static_cast<uint32_t>(*q++ - L'0');
  value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
  p = q;
  return true;
}

bool ReadComma(const wchar_t *&p)
{
  if (*p != L',')
    return false;
  ++p;
  return true;
}

} // namespace

aur::tstring LogFontToString(const LOGFONTW &f)
{
  std::wstring text;
  for (LONG value : {f.lfHeight, f.lfWidth, f.lfEscapement, f.lfOrientation, f.lfWeight})
    text += std::to_wstring(value) + L',';
  for (BYTE value : {f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision,
                     f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily})
    text += std::to_wstring(static_cast<unsigned>(value)) + L',';
  text += FaceName(f);
  return text;
}

bool StringToLogFont(const wchar_t *text, LOGFONTW &f)
{
  if (!text)
    return false;
  const wchar_t *p = text;
  LONG *const longs[] = {&f.lfHeight, &f.lfWidth, &f.lfEscapement, &f.lfOrientation, &f.lfWeight};
  BYTE *const bytes[] = {&f.lfItalic,       &f.lfUnderline,     &f.lfStrikeOut, &f.lfCharSet,
                         &f.lfOutPrecision, &f.lfClipPrecision, &f.lfQuality,   &f.lfPitchAndFamily};
  for (LONG *field : longs) {
    int32_t value = 0;
    if (!ReadInteger(p, value))
      return false;
    *field = value;
    if (!ReadComma(p))
      return false;
  }
  for (BYTE *field : bytes) {
    // Numbers outside a byte keep their low eight bits: 256 is stored as 0 and -1 as 255.
    int32_t value = 0;
    if (!ReadInteger(p, value))
      return false;
    *field = static_cast<BYTE>(value);
    if (!ReadComma(p))
      return false;
  }
  // Clearing the whole field supplies the terminator, as the loop below stops one character short
  // of the end.
  std::wmemset(f.lfFaceName, 0, LF_FACESIZE);
  for (size_t i = 0; i + 1 < LF_FACESIZE && p[i] && p[i] != L'"'; ++i)
    f.lfFaceName[i] = p[i];
  return true;
}

int LogFontToPointSize(const LOGFONTW &logFont)
{
  aur::CScreenDC screen;
  if (!screen.Get())
    return 0;
  HFONT font = CreateFontIndirectW(&logFont);
  HGDIOBJ previous = SelectObject(screen, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(screen, &metrics);
  // The height without internal leading is the character height: 16 pixels at 96 dots per inch
  // give 16 * 72 / 96 = 12 points.
  const int points =
      MulDiv(metrics.tmHeight - metrics.tmInternalLeading, 72, GetDeviceCaps(screen, LOGPIXELSY));
  SelectObject(screen, previous);
  DeleteObject(font);
  return points;
}

int FontHeightToDecipoints(int height)
{
  aur::CScreenDC screen;
  if (!screen.Get())
    return 0;
  // 720 is 72 points per inch times ten: a height of -16 at 96 dots per inch gives -120, returned
  // as 120.
  const int decipoints = MulDiv(height, 720, GetDeviceCaps(screen, LOGPIXELSY));
  return decipoints < 0 ? -decipoints : decipoints;
}

aur::tstring CFontDescription::GetDisplayText(const LOGFONTW &logFont)
{
  std::wstring text = FaceName(logFont) + L", " + std::to_wstring(LogFontToPointSize(logFont)) + L", ";
  text += logFont.lfWeight == FW_BOLD ? L"Bold" : L"Regular";
  if (logFont.lfItalic)
    text += L" Italic";
  if (logFont.lfUnderline)
    text += L" Underline";
  if (logFont.lfStrikeOut)
    text += L" Strikeout";
  return text;
}

bool HasMnemonic(const wchar_t *text, wchar_t key)
{
  if (!text)
    return false;
  const wchar_t wanted = aur::platform::UpcaseChar(key);
  for (const wchar_t *p = text; *p; ++p) {
    if (*p != L'&')
      continue;
    const wchar_t next = p[1];
    if (next == L'\0')
      return false;
    // Both characters of the pair are passed over, so the second is not taken for a mark: in
    // "A&&B&C" only C is a mnemonic.
    if (next == L'&') {
      ++p;
      continue;
    }
    if (aur::platform::UpcaseChar(next) == wanted)
      return true;
  }
  return false;
}

void StripClipboardTextToAscii()
{
  if (!OpenClipboard(nullptr))
    return;
  HANDLE text = GetClipboardData(CF_TEXT);
  if (!text) {
    CloseClipboard();
    return;
  }
  const SIZE_T size = GlobalSize(text);
  // An empty block gets no copy and so takes the early way out below.
  HGLOBAL copy = size > 0 ? GlobalAlloc(GMEM_FIXED, size) : nullptr;
  const auto *from = static_cast<const unsigned char *>(GlobalLock(text));
  auto *to = static_cast<char *>(copy ? GlobalLock(copy) : nullptr);
  if (!from || !to) {
    // Nothing could be copied: the clipboard keeps what it held rather than losing the text.
    if (from)
      GlobalUnlock(text);
    if (to)
      GlobalUnlock(copy);
    GlobalFree(copy);
    CloseClipboard();
    return;
  }
  SIZE_T i = 0;
  // The last byte is kept back for the terminator: a block of 4 bytes takes at most 3 characters,
  // even if the source has no zero.
  for (; i + 1 < size && from[i] != 0; ++i)
    to[i] = from[i] >= 0x80 ? ' ' : static_cast<char>(from[i]);
  to[i] = '\0';
  GlobalUnlock(text);
  GlobalUnlock(copy);
  // The copy must be complete by now, since emptying the clipboard frees the block behind text.
  EmptyClipboard();
  // On success the system owns the copy; only a refusal leaves it to be freed here.
  if (!SetClipboardData(CF_TEXT, copy))
    GlobalFree(copy);
  CloseClipboard();
}
