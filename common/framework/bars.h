// The faces of the main frame's rebar and status bar, as the application context holds them
// and other code reaches them. Bands and panes are found by name, never by index.
#pragma once

#include "framework/tstring.h"

#include <cstdint>
#include <windows.h>

class IAurWindow;
class IAurReBar;
class IAurStatusBar;

class IAurReBarBand
{
public:
  virtual const char *GetName() = 0;
  virtual int GetIndex() = 0;
  // Null without an owner.
  virtual IAurReBar *GetReBar() = 0;
  virtual IAurWindow *GetChild() = 0;
  // A different child replaces the current one, whose window is destroyed.
  virtual void SetChild(IAurWindow *child) = 0;
  // 3 fills the row's free width (the default); other values keep the band at its minimum.
  virtual int GetSizeMode() = 0;
  virtual void SetSizeMode(int mode) = 0;
  virtual bool IsBreak() = 0;
  virtual void SetBreak(bool lineBreak) = 0;
  virtual void Maximize() = 0;
  virtual void Minimize() = 0;
  virtual void Update() = 0;

protected:
  ~IAurReBarBand() = default;
};

class IAurReBar
{
public:
  // The band of that name (compared without regard to case), made when there is none.
  virtual IAurReBarBand *AddBand(const cstring &name) = 0;
  virtual int GetBandCount() = 0;
  virtual HWND GetHwnd() = 0;
  // Gives each row's free width to its filling band.
  virtual void UpdateLayout() = 0;

protected:
  ~IAurReBar() = default;
};

class IAurStatusBarPane
{
public:
  virtual const cstring &GetName() = 0;
  // -1 before the first layout.
  virtual int GetIndex() = 0;
  virtual IAurStatusBar *GetStatusBar() = 0;
  virtual int GetWidth() = 0;
  virtual void SetWidth(int width) = 0;
  virtual int GetStretch() = 0;
  virtual void SetStretch(int stretch) = 0;
  virtual const wchar_t *GetText() = 0;
  virtual void SetText(const wchar_t *text) = 0;
  // flags bit 0: the pane's own balloon tip; bit 1: shown at once.
  virtual void SetTipText(const wchar_t *text, uint32_t flags) = 0;
  virtual void SetTipTitle(uint32_t icon, const wchar_t *title) = 0;
  virtual HICON GetIcon() = 0;
  virtual void SetIcon(HICON icon) = 0;
  virtual uint32_t GetUserData() = 0;
  virtual void SetUserData(uint32_t data) = 0;
  virtual bool IsOwnerDraw() = 0;
  virtual void SetOwnerDraw(bool ownerDraw) = 0;
  virtual void Invalidate(bool updateNow) = 0;

protected:
  ~IAurStatusBarPane() = default;
};

class IAurStatusBar
{
public:
  // The pane of that name, made (width 1, stretch 1) when there is none; null while the bar has
  // no window.
  virtual IAurStatusBarPane *AddPane(const cstring &name) = 0;
  virtual int GetPaneCount() = 0;
  virtual HWND GetHwnd() = 0;

protected:
  ~IAurStatusBar() = default;
};
