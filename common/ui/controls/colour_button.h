// Self-drawn colour controls: a button that shows its colour and opens the colour dialog (or
// hands the click to the program's handlers), and a swatch that only shows a colour.
#pragma once

#include "ui/core/custom_control.h"
#include "ui/core/event.h"

#include <commdlg.h> // ChooseColor below is the wide name, as everywhere on this platform
#include <uxtheme.h>

// A click takes a press and a release on the same button, with the enabled state checked at the
// release. Losing the focus in between cancels it.
class CAurColorButton : public CAurCustom
{
public:
  CAurColorButton();
  ~CAurColorButton() override;

  bool GetIntProperty(int key, int *value) override;
  bool SetIntProperty(int key, int value) override;
  void GetPropertySchema(std::vector<std::pair<int, char>> &list) override;
  void SetEnabled(bool enabled) override;

  virtual void SetColor(COLORREF colour);
  COLORREF GetColor() const { return m_colour; }
  // The handlers' click when there are any, else the colour dialog.
  void Click();
  // Modal: returns after the dialog has closed. A ClickEvent handler can call it to keep the
  // standard choice.
  void ChooseColor();

  // Raised when GetColor already returns the new value, before the repaint is requested.
  aur::CEvent<CEventArgs> ColorChanged;
  // A handler here replaces the built-in dialog.
  aur::CEvent<CEventArgs> ClickEvent;

  BEGIN_MSG_MAP(CAurColorButton)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
  MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
  MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
  MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
  MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
  MESSAGE_HANDLER(WM_KEYUP, OnKeyUp)
  MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
  MESSAGE_HANDLER(WM_MOUSELEAVE, OnMouseLeave)
  MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
  MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
  MESSAGE_HANDLER(WM_THEMECHANGED, OnThemeChanged)
  CHAIN_MSG_MAP(CAurCustom)
  END_MSG_MAP()

  UINT GetFaceState() const { return m_state; }

private:
  // Changes the given bit and leaves the others as they are; works before the window exists.
  void SetFaceBit(UINT bit, bool on);
  void Paint(HDC dc);
  // Returning 1 reports the background as done, which avoids flicker; Paint covers the client area
  // itself.
  LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnPrintClient(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnKillFocus(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnGetDlgCode(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnMouseMove(UINT, WPARAM wParam, LPARAM lParam, BOOL &);
  LRESULT OnMouseLeave(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL &);
  LRESULT OnThemeChanged(UINT, WPARAM, LPARAM, BOOL &);

  COLORREF m_colour = 0;
  // DFCS_* bits, handed unchanged to DrawFrameControl for an enabled, unthemed button, so
  // DFCS_BUTTONPUSH must stay set.
  UINT m_state = DFCS_BUTTONPUSH;
  // Set from press to release or focus loss. It outlasts DFCS_PUSHED, which goes off while the
  // pointer is dragged outside.
  bool m_buttonDown = false;
  // Set once leave tracking is armed; cleared on leave and on focus loss so that the next move
  // arms it again.
  bool m_tracking = false;
  // Owned handle, opened by Paint and closed on a theme change or by the destructor.
  HTHEME m_theme = nullptr;
};

// Has no input handling of its own; the colour changes only through SetColor, directly or by
// property.
class CAurColorSwatch : public CAurCustom
{
public:
  CAurColorSwatch();
  ~CAurColorSwatch() override;

  bool GetIntProperty(int key, int *value) override;
  bool SetIntProperty(int key, int value) override;
  void GetPropertySchema(std::vector<std::pair<int, char>> &list) override;

  virtual void SetColor(COLORREF colour);
  COLORREF GetColor() const { return m_colour; }

  BEGIN_MSG_MAP(CAurColorSwatch)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
  CHAIN_MSG_MAP(CAurCustom)
  END_MSG_MAP()

private:
  void Paint(HDC dc);
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnPrintClient(UINT, WPARAM wParam, LPARAM, BOOL &)
  {
    Paint(reinterpret_cast<HDC>(wParam));
    return 0;
  }
  LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL &) { return 1; }

  COLORREF m_colour = 0;
};
