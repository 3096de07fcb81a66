/*
 * Creates font objects from a LOGFONTW and realises them on demand. CreateFontW packs its
 * arguments into the structure and passes it to CreateFontIndirectW, which stores a Font behind a
 * handle. Creation does no realising; that waits for the first call of Instance.
 */
#include "font.h"

#include <cstring>

namespace aur::platform::gdi {

std::shared_ptr<FontInstance> Font::Instance() const
{
  // Threads that ask at the same time share one realisation. Its result is kept even if it is
  // null, so a font that could not be realised is not tried again.
  std::call_once(m_once, [this] { m_instance = FontInstance::Realise(log); });
  return m_instance;
}

int Font::Describe(int size, void *buffer) const
{
  // A null buffer asks for the size needed.
  if (!buffer)
    return sizeof(LOGFONTW);
  if (size <= 0)
    return 0;
  // Windows copies as much of the LOGFONT as the buffer holds.
  const int n = std::min<int>(size, sizeof(LOGFONTW));
  std::memcpy(buffer, &log, static_cast<size_t>(n));
  return n;
}

} // namespace aur::platform::gdi

using namespace aur::platform::gdi;

extern "C" {

HFONT WINAPI CreateFontIndirectW(const LOGFONTW *lplf)
{
  if (!lplf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LOGFONTW lf = *lplf;
  // The caller's name may fill the whole array, so the copy is ended by force.
  lf.lfFaceName[LF_FACESIZE - 1] = L'\0';
  return static_cast<HFONT>(InsertObject(std::make_shared<Font>(lf)));
}

HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                         DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                         DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily,
                         LPCWSTR pszFaceName)
{
  LOGFONTW lf{};
  lf.lfHeight = cHeight;
  lf.lfWidth = cWidth;
  lf.lfEscapement = cEscapement;
  lf.lfOrientation = cOrientation;
  lf.lfWeight = cWeight;
  // Compared with 0 before narrowing, as a plain cast would turn 0x100 into 0.
  lf.lfItalic = static_cast<BYTE>(bItalic != 0);
  lf.lfUnderline = static_cast<BYTE>(bUnderline != 0);
  lf.lfStrikeOut = static_cast<BYTE>(bStrikeOut != 0);
  lf.lfCharSet = static_cast<BYTE>(iCharSet);
  lf.lfOutPrecision = static_cast<BYTE>(iOutPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(iClipPrecision);
  lf.lfQuality = static_cast<BYTE>(iQuality);
  lf.lfPitchAndFamily = static_cast<BYTE>(iPitchAndFamily);
  if (pszFaceName) {
    size_t i = 0;
    // Stops one short of the array to leave room for the null; longer names are cut. A null name
    // leaves the field empty.
    for (; i + 1 < LF_FACESIZE && pszFaceName[i]; ++i)
      lf.lfFaceName[i] = pszFaceName[i];
    lf.lfFaceName[i] = L'\0';
  }
  return CreateFontIndirectW(&lf);
}

} // extern "C"
