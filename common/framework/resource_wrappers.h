// The texts, bitmaps, icons and fonts that controls keep as members. Each holds one resource,
// taken by identifier or as a ready handle, knows whether it must free what it holds, and calls
// its change handler after every change so that its owner can redraw or re-measure.
//
// Ownership: a bitmap, icon or font taken by id belongs to its cache (resource_cache.h) and is
// never freed here. A bitmap or icon handed over with SetHandle (or a bitmap loaded from a
// file) belongs to the resource. An icon given with AttachHandle, and a predefined system
// icon, stay their owner's. A font handle is never deleted by a resource.
//
// Resources belong to the UI thread of their control and take no locks.
#pragma once

#include "framework/notify_event.h"
#include "framework/tstring.h"

#include <cstdint>
#include <windows.h>

// The change handler slot of a resource. The handler is owned; it is never copied from
// another resource.
class CResourcePtr
{
public:
  CResourcePtr() = default;
  CResourcePtr(const CResourcePtr &) = delete;
  CResourcePtr &operator=(const CResourcePtr &) = delete;
  ~CResourcePtr();

  // Replaces the handler (null removes it), deleting the one held before.
  void Reset(CNotifyEvent *handler);
  // Calls the handler when one is held and delivery is enabled.
  void Notify();
  void SetEnabled(bool enabled) { m_enabled = enabled ? 1 : 0; }
  bool IsEnabled() const { return m_enabled != 0; }
  CNotifyEvent *Get() const { return m_handler; }

private:
  int32_t m_enabled = 1;
  CNotifyEvent *m_handler = nullptr;
};

class CStringResource
{
public:
  CStringResource() = default;
  CStringResource(const CStringResource &) = delete;
  CStringResource &operator=(const CStringResource &) = delete;
  ~CStringResource() = default;

  // Loads the string-table text (empty when the table has none) when the id differs.
  virtual void SetId(int id);

  const aur::tstring &GetText() const { return m_text; }
  // When the text differs: stores it and forgets the id.
  void SetText(const aur::tstring &text);
  // -1 when the text was set directly.
  int GetId() const { return m_id; }

  CResourcePtr &ChangeHandler() { return m_changed; }

private:
  int32_t m_id = -1;
  CResourcePtr m_changed;
  aur::tstring m_text;
};

class CBitmapResource
{
public:
  CBitmapResource() = default;
  CBitmapResource(const CBitmapResource &) = delete;
  CBitmapResource &operator=(const CBitmapResource &) = delete;
  ~CBitmapResource();

  // Takes the cached bitmap of the id at its own size.
  virtual void SetId(int id);
  // Adopts the bitmap: it is deleted when replaced or when the resource goes.
  virtual void SetHandle(HBITMAP bitmap);

  // Loads a bitmap file as a DIB section at its natural size and adopts it (null on failure).
  void LoadFile(const wchar_t *path);

  int GetId() const { return m_id; }
  HBITMAP GetHandle() const { return m_bitmap; }
  // 0 by 0 without a bitmap.
  SIZE GetSize() const;
  int GetWidth() const { return GetSize().cx; }
  int GetHeight() const { return GetSize().cy; }

  CResourcePtr &ChangeHandler() { return m_changed; }

private:
  void ReleaseBitmap();

  int32_t m_id = -1;
  HBITMAP m_bitmap = nullptr;
  CResourcePtr m_changed;
};

class CIconResource
{
public:
  explicit CIconResource(int cx = 0, int cy = 0) : m_cx(cx), m_cy(cy) {}
  CIconResource(const CIconResource &) = delete;
  CIconResource &operator=(const CIconResource &) = delete;
  ~CIconResource();

  // Takes the cached icon of (id, requested width, requested height).
  virtual void SetId(int id);
  // Adopts the icon: it is destroyed when replaced or when the resource goes.
  virtual void SetHandle(HICON icon);
  // Changes what the next load asks for; reloads and notifies nothing.
  virtual CIconResource &SetRequestedSize(int cx, int cy);

  // A predefined system icon (IDI_ value), shared and never destroyed.
  void SetSystemIcon(int id);
  // Holds the icon without owning it.
  void AttachHandle(HICON icon);

  SIZE GetRequestedSize() const { return SIZE{m_cx, m_cy}; }
  int GetId() const { return m_id; }
  HICON GetHandle() const { return m_icon; }
  // The colour bitmap's size; 0 by 0 without an icon or a colour bitmap.
  SIZE GetSize() const;
  int GetWidth() const { return GetSize().cx; }
  int GetHeight() const { return GetSize().cy; }

  CResourcePtr &ChangeHandler() { return m_changed; }

private:
  void ReleaseIcon();

  int32_t m_id = -1;
  HICON m_icon = nullptr;
  CResourcePtr m_changed;
  // Set for an adopted icon and for one from the cache (which the release forgets because it
  // has an id); clear for system icons and attached handles.
  bool m_owned = false;
  int32_t m_cx = 0;
  int32_t m_cy = 0;
};

class CFontResource
{
public:
  CFontResource() = default;
  // Copies stock index, description, handle and flag; the change handler stays behind.
  CFontResource(const CFontResource &other);
  CFontResource &operator=(const CFontResource &other);
  ~CFontResource() = default;

  // Setters that change the description forget the handle first; the next GetHandle takes the
  // handle for the new description from the font cache.
  virtual void SetStockFont(int index);
  // Weight 700 or 400, when IsBold differs.
  virtual void SetBold(bool bold);
  // At most 31 characters are kept; a longer name is cut.
  virtual void SetFaceName(const wchar_t *faceName);
  // Reads the description of the font; the handle stays the caller's.
  virtual void SetFromHandle(HFONT font);
  virtual void SetItalic(bool italic);
  // Tenths of a degree, into both lfEscapement and lfOrientation.
  virtual void SetEscapement(int escapement);
  virtual void SetHeight(int height);
  virtual void SetPointSize(int points);
  virtual void SetStrikeOut(bool strikeOut);
  virtual void SetUnderline(bool underline);
  // The low four bits of lfPitchAndFamily.
  virtual void SetPitch(int pitch);
  // The high four bits of lfPitchAndFamily.
  virtual void SetFamily(int family);

  // Always notify, also when nothing changed.
  void SetLogFont(const LOGFONTW &logFont);
  void SetFont(LONG height, LONG width, LONG escapement, LONG orientation, LONG weight, BYTE italic,
               BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
               BYTE quality, BYTE pitchAndFamily, const wchar_t *faceName);
  // Holds the font (not deleted here) and reads its description.
  void AttachHandle(HFONT font);

  HFONT GetHandle();
  int GetStockFont() const { return m_stockIndex; }
  const LOGFONTW &GetLogFont() const { return m_logFont; }
  bool IsBold() const { return m_logFont.lfWeight >= FW_BOLD; }
  bool IsItalic() const { return m_logFont.lfItalic != 0; }
  bool IsUnderline() const { return m_logFont.lfUnderline != 0; }
  bool IsStrikeOut() const { return m_logFont.lfStrikeOut != 0; }
  int GetEscapement() const { return m_logFont.lfOrientation; }
  int GetHeight() const { return m_logFont.lfHeight; }
  int GetPointSize() const;
  int GetPitch() const { return m_logFont.lfPitchAndFamily & 0x0F; }
  int GetFamily() const { return m_logFont.lfPitchAndFamily & 0xF0; }
  aur::tstring GetFaceName() const;
  // tmHeight of the font selected in dc now (this resource's font is not selected by it).
  static int GetTextHeight(HDC dc);

  CResourcePtr &ChangeHandler() { return m_changed; }

private:
  void Detach();
  void ReadDescription(HFONT font);

  int32_t m_stockIndex = -1;
  CResourcePtr m_changed;
  LOGFONTW m_logFont{};
  HFONT m_font = nullptr;
  // The handle was given (stock object or attached) rather than taken from the cache.
  bool m_handleGiven = false;
};
