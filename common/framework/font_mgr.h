// The application's font manager as the application context holds it. The font operations
// join this interface with the font manager itself.
#pragma once

#include <cstdint>
#include <windows.h>

class ISubject;

// Named application fonts (ui/core's CAurFontMgr implements every operation). Observers of
// GetSubject hear change mask 0x100 after each change. The inert defaults let stand-ins that
// only take part in the context's ownership implement Destroy alone.
class IFontMgr
{
public:
  // Holds change notifications back until EndUpdate, which then raises one.
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}
  // The font takes the description of the handle, which stays the caller's.
  virtual void SetFontFromHandle(const char *name, HFONT font)
  {
    (void)name;
    (void)font;
  }
  virtual void SetFontFace(const char *name, int32_t points, const wchar_t *faceName)
  {
    (void)name;
    (void)points;
    (void)faceName;
  }
  // Null removes the font (and still notifies).
  virtual void SetLogFont(const char *name, const LOGFONTW *logFont)
  {
    (void)name;
    (void)logFont;
  }
  virtual bool RemoveFont(const char *name)
  {
    (void)name;
    return false;
  }
  // A name never set gets the system's default choice of font.
  virtual HFONT GetFont(const char *name)
  {
    (void)name;
    return nullptr;
  }
  virtual ISubject *GetSubject() { return nullptr; }
  // Deletes the font manager whose face this is.
  virtual void Destroy() = 0;

protected:
  ~IFontMgr() = default;
};
