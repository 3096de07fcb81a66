/*
 * Implements the text, bitmap, icon and font holders and the handler slot through which each
 * reports a change. The usual setter returns early when nothing differs, lets go of the old
 * resource, stores the new state and notifies last, so that a handler calling the getters sees the
 * finished state. Bitmaps and icons are fetched as soon as they are set, and their id decides how
 * they are released. Fonts work lazily: a changed description only drops the handle, and GetHandle
 * asks the font cache for one when it is next needed.
 */
#include "framework/resource_wrappers.h"

#include "framework/resource_cache.h"
#include "framework/screen_dc.h"
#include "framework/string_resource.h"

#include <cwchar>

// --- Change handler slot

CResourcePtr::~CResourcePtr()
{
  delete m_handler;
}

void CResourcePtr::Reset(CNotifyEvent *handler)
{
  // Setting the handler already held must stop here, or the delete below would destroy the one
  // just stored.
  if (handler == m_handler)
    return;
  CNotifyEvent *old = m_handler;
  // The slot points to the new handler before the old one is deleted, so it never holds a dangling
  // pointer, even while the old destructor runs.
  m_handler = handler;
  delete old;
}

void CResourcePtr::Notify()
{
  if (m_enabled != 0 && m_handler)
    m_handler->Invoke();
}

// --- Text

void CStringResource::SetId(int id)
{
  if (id == m_id)
    return;
  m_id = id;
  // A negative id has no string-table entry and gives an empty text.
  m_text = id >= 0 ? aur::LoadString(static_cast<UINT>(id)) : aur::tstring();
  m_changed.Notify();
}

void CStringResource::SetText(const aur::tstring &text)
{
  // An equal text keeps the current id as well: setting the very text that an id loaded does not
  // turn it into a directly set one.
  if (text == m_text)
    return;
  m_text = text;
  m_id = -1;
  m_changed.Notify();
}

// --- Bitmap

CBitmapResource::~CBitmapResource()
{
  ReleaseBitmap();
}

// Lets go of the bitmap according to its origin: an id other than -1 means that the cache owns it,
// so the pointer is cleared before the delete below can reach it. Calling it again does nothing,
// as both members are then back at their empty values.
void CBitmapResource::ReleaseBitmap()
{
  if (m_id != -1) {
    m_bitmap = nullptr;
    m_id = -1;
  }
  if (m_bitmap) {
    DeleteObject(m_bitmap);
    m_bitmap = nullptr;
  }
}

void CBitmapResource::SetId(int id)
{
  if (id == m_id)
    return;
  // Must run while m_id still describes the old bitmap; with the new id stored first, an adopted
  // bitmap would be taken for a cached one and leak.
  ReleaseBitmap();
  m_id = id;
  if (id != -1)
    m_bitmap = CBitmapCache::Get(id, 0, 0);
  m_changed.Notify();
}

void CBitmapResource::SetHandle(HBITMAP bitmap)
{
  if (bitmap == m_bitmap)
    return;
  ReleaseBitmap();
  m_id = -1;
  m_bitmap = bitmap;
  m_changed.Notify();
}

void CBitmapResource::LoadFile(const wchar_t *path)
{
  HBITMAP bitmap = nullptr;
  if (path)
    bitmap = static_cast<HBITMAP>(
        LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  // A null path or a failed load passes null on, which drops the bitmap held before; if none was
  // held, SetHandle returns without notifying.
  SetHandle(bitmap);
}

SIZE CBitmapResource::GetSize() const
{
  BITMAP info{};
  if (!m_bitmap || !GetObjectW(m_bitmap, sizeof(info), &info))
    return SIZE{0, 0};
  return SIZE{info.bmWidth, info.bmHeight};
}

// --- Icon

CIconResource::~CIconResource()
{
  ReleaseIcon();
}

// Tells three cases apart by m_id and m_owned. With an id and the owned flag the icon is the
// cache's and is only forgotten; without an id an owned icon is destroyed; an icon that is not
// owned, system or attached, is merely dropped.
void CIconResource::ReleaseIcon()
{
  if (m_id != -1) {
    // An owned icon with an id came from the cache, which keeps it.
    if (m_owned)
      m_icon = nullptr;
    m_id = -1;
  }
  if (m_icon) {
    if (m_owned)
      DestroyIcon(m_icon);
    m_icon = nullptr;
  }
  m_owned = false;
}

void CIconResource::SetId(int id)
{
  if (id == m_id)
    return;
  ReleaseIcon();
  m_id = id;
  if (id != -1) {
    // The requested size is read only at load time, so SetRequestedSize has to come before SetId
    // to affect this icon.
    m_icon = CIconCache::Get(id, m_cx, m_cy);
    m_owned = true;
  }
  m_changed.Notify();
}

void CIconResource::SetSystemIcon(int id)
{
  if (id == m_id)
    return;
  ReleaseIcon();
  m_id = id;
  if (id != -1)
    m_icon = static_cast<HICON>(
        LoadImageW(nullptr, MAKEINTRESOURCEW(id), IMAGE_ICON, m_cx, m_cy, LR_SHARED | LR_DEFAULTSIZE));
  // LR_SHARED icons belong to the system and must not be destroyed, so the flag stays clear
  // although an id is set.
  m_owned = false;
  m_changed.Notify();
}

void CIconResource::SetHandle(HICON icon)
{
  if (icon == m_icon)
    return;
  ReleaseIcon();
  m_id = -1;
  m_icon = icon;
  m_owned = true;
  m_changed.Notify();
}

void CIconResource::AttachHandle(HICON icon)
{
  if (icon == m_icon)
    return;
  ReleaseIcon();
  m_id = -1;
  m_icon = icon;
  m_owned = false;
  m_changed.Notify();
}

CIconResource &CIconResource::SetRequestedSize(int cx, int cy)
{
  m_cx = cx;
  m_cy = cy;
  return *this;
}

SIZE CIconResource::GetSize() const
{
  SIZE size{0, 0};
  ICONINFO info{};
  // GetIconInfo creates new bitmaps for the caller, which is why both are deleted below whether or
  // not the size could be read.
  if (!m_icon || !GetIconInfo(m_icon, &info))
    return size;
  if (info.hbmColor) {
    BITMAP bitmap{};
    if (GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap))
      size = SIZE{bitmap.bmWidth, bitmap.bmHeight};
    DeleteObject(info.hbmColor);
  }
  if (info.hbmMask)
    DeleteObject(info.hbmMask);
  return size;
}

// --- Font

namespace {

// Copies a face name into the 32-character field, cut to fit, the rest of the field zero.
void StoreFaceName(LOGFONTW &logFont, const wchar_t *faceName)
{
  std::wmemset(logFont.lfFaceName, 0, LF_FACESIZE);
  if (!faceName)
    return;
  for (size_t i = 0; i + 1 < LF_FACESIZE && faceName[i]; ++i)
    logFont.lfFaceName[i] = faceName[i];
}

} // namespace

// The handle can be shared between copies because no font resource deletes one.
CFontResource::CFontResource(const CFontResource &other)
    : m_stockIndex(other.m_stockIndex), m_logFont(other.m_logFont), m_font(other.m_font),
      m_handleGiven(other.m_handleGiven)
{
}

// Unlike the copy constructor, takes over no handle: a stock font is fetched again by its index,
// and otherwise the next GetHandle asks the cache with the copied description.
CFontResource &CFontResource::operator=(const CFontResource &other)
{
  if (this == &other)
    return *this;
  Detach();
  m_stockIndex = other.m_stockIndex;
  m_logFont = other.m_logFont;
  if (m_stockIndex != -1) {
    m_font = static_cast<HFONT>(GetStockObject(m_stockIndex));
    m_handleGiven = true;
    ReadDescription(m_font);
  }
  m_changed.Notify();
  return *this;
}

void CFontResource::Detach()
{
  m_font = nullptr;
  m_stockIndex = -1;
  m_handleGiven = false;
}

// Overwrites the whole description; for a null font the previous one stays.
void CFontResource::ReadDescription(HFONT font)
{
  if (font)
    GetObjectW(font, sizeof(m_logFont), &m_logFont);
}

void CFontResource::SetLogFont(const LOGFONTW &logFont)
{
  Detach();
  m_logFont = logFont;
  m_changed.Notify();
}

void CFontResource::SetFont(LONG height, LONG width, LONG escapement, LONG orientation, LONG weight,
                            BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                            BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, const wchar_t *faceName)
{
  Detach();
  m_logFont.lfHeight = height;
  m_logFont.lfWidth = width;
  m_logFont.lfEscapement = escapement;
  m_logFont.lfOrientation = orientation;
  m_logFont.lfWeight = weight;
  m_logFont.lfItalic = italic;
  m_logFont.lfUnderline = underline;
  m_logFont.lfStrikeOut = strikeOut;
  m_logFont.lfCharSet = charSet;
  m_logFont.lfOutPrecision = outPrecision;
  m_logFont.lfClipPrecision = clipPrecision;
  m_logFont.lfQuality = quality;
  m_logFont.lfPitchAndFamily = pitchAndFamily;
  StoreFaceName(m_logFont, faceName);
  m_changed.Notify();
}

void CFontResource::SetStockFont(int index)
{
  if (index == m_stockIndex)
    return;
  Detach();
  m_stockIndex = index;
  m_font = static_cast<HFONT>(GetStockObject(index));
  m_handleGiven = true;
  ReadDescription(m_font);
  m_changed.Notify();
}

void CFontResource::AttachHandle(HFONT font)
{
  if (font == m_font)
    return;
  Detach();
  m_font = font;
  m_handleGiven = true;
  ReadDescription(font);
  m_changed.Notify();
}

void CFontResource::SetFromHandle(HFONT font)
{
  if (font == m_font)
    return;
  Detach();
  ReadDescription(font);
  m_changed.Notify();
}

// Fetches the cached handle on first use after a Detach and keeps it until the next one, so
// several description changes in a row cost a single lookup.
HFONT CFontResource::GetHandle()
{
  if (!m_font) {
    m_handleGiven = false;
    m_font = CFontCache::Get(m_logFont);
  }
  return m_font;
}

void CFontResource::SetBold(bool bold)
{
  // Compares boldness, not weight: SetBold(false) leaves a weight of 600 alone, and SetBold(true)
  // leaves 900.
  if (bold == IsBold())
    return;
  Detach();
  m_logFont.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  m_changed.Notify();
}

void CFontResource::SetItalic(bool italic)
{
  if (italic == IsItalic())
    return;
  Detach();
  m_logFont.lfItalic = italic ? 1 : 0;
  m_changed.Notify();
}

void CFontResource::SetUnderline(bool underline)
{
  if (underline == IsUnderline())
    return;
  Detach();
  m_logFont.lfUnderline = underline ? 1 : 0;
  m_changed.Notify();
}

void CFontResource::SetStrikeOut(bool strikeOut)
{
  if (strikeOut == IsStrikeOut())
    return;
  Detach();
  m_logFont.lfStrikeOut = strikeOut ? 1 : 0;
  m_changed.Notify();
}

void CFontResource::SetEscapement(int escapement)
{
  if (escapement == m_logFont.lfOrientation)
    return;
  Detach();
  m_logFont.lfOrientation = escapement;
  m_logFont.lfEscapement = escapement;
  m_changed.Notify();
}

void CFontResource::SetHeight(int height)
{
  if (height == m_logFont.lfHeight)
    return;
  Detach();
  m_logFont.lfHeight = height;
  m_changed.Notify();
}

int CFontResource::GetPointSize() const
{
  // A negative lfHeight is a character height in pixels, hence the sign change. At 96 pixels per
  // inch, -13 gives 13 * 72 / 96 = 9.75, rounded to 10 points.
  return MulDiv(-m_logFont.lfHeight, 72, aur::ScreenLogPixelsY());
}

void CFontResource::SetPointSize(int points)
{
  // The reverse conversion: 10 points at 96 pixels per inch are 13.33, rounded to 13 and stored as
  // -13.
  SetHeight(-MulDiv(points, aur::ScreenLogPixelsY(), 72));
}

void CFontResource::SetPitch(int pitch)
{
  if ((pitch & 0x0F) == GetPitch())
    return;
  Detach();
  // Replaces the low four bits and keeps the family: 0x22 with pitch 1 becomes 0x21.
  m_logFont.lfPitchAndFamily = static_cast<BYTE>((m_logFont.lfPitchAndFamily & 0xF0) | (pitch & 0x0F));
  m_changed.Notify();
}

void CFontResource::SetFamily(int family)
{
  if ((family & 0xF0) == GetFamily())
    return;
  Detach();
  m_logFont.lfPitchAndFamily = static_cast<BYTE>((m_logFont.lfPitchAndFamily & 0x0F) | (family & 0xF0));
  m_changed.Notify();
}

aur::tstring CFontResource::GetFaceName() const
{
  // The bounded length keeps the read inside the field even when a caller's LOGFONTW filled all 32
  // characters without a terminator.
  return aur::tstring(m_logFont.lfFaceName, wcsnlen(m_logFont.lfFaceName, LF_FACESIZE));
}

void CFontResource::SetFaceName(const wchar_t *faceName)
{
  // The name is cut in a copy first so that the comparison sees what would really be stored;
  // setting the same 40-character name twice therefore notifies only once.
  LOGFONTW changed = m_logFont;
  StoreFaceName(changed, faceName);
  if (std::wcsncmp(changed.lfFaceName, m_logFont.lfFaceName, LF_FACESIZE) == 0)
    return;
  Detach();
  std::wmemcpy(m_logFont.lfFaceName, changed.lfFaceName, LF_FACESIZE);
  m_changed.Notify();
}

int CFontResource::GetTextHeight(HDC dc)
{
  TEXTMETRICW metrics{};
  if (!dc || !GetTextMetricsW(dc, &metrics))
    return 0;
  return metrics.tmHeight;
}
