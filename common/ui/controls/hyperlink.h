// A clickable text link. A click hands the link to the click event's handlers when there are
// any, else opens the URL on the desktop (ShellExecuteW "open"); either way the link is then
// shown as visited. Over the link the cursor is the hand and the text takes the hover colour
// and an underline.
#pragma once

#include "framework/resource_wrappers.h"
#include "ui/controls/relayout.h"
#include "ui/core/event.h"
#include "ui/core/window_impl.h"

class CAurHyperLink : public CAurWindowImpl<CAurHyperLink, CAurWindow>
{
  typedef CAurWindowImpl<CAurHyperLink, CAurWindow> BaseImpl;

public:
  static ATL::CWndClassInfo &GetWndClassInfo();

  CAurHyperLink();
  ~CAurHyperLink() override;

  bool SetStringProperty(int key, const char *value) override;
  bool GetStringProperty(int key, aur::cstring &value) override;
  HWND CreateNativeWindow(HWND parent) override;
  void OnTextChanged() override;
  void Measure() override;

  virtual void SetNormalColor(COLORREF colour) { m_normalColour = colour; }
  virtual void SetHoverColor(COLORREF colour) { m_hoverColour = colour; }
  virtual void SetVisitedColor(COLORREF colour) { m_visitedColour = colour; }
  // The window takes the URL set since its creation.
  virtual void UpdateUrl();

  COLORREF GetNormalColor() const { return m_normalColour; }
  COLORREF GetHoverColor() const { return m_hoverColour; }
  COLORREF GetVisitedColor() const { return m_visitedColour; }
  void SetUrl(const aur::tstring &url) { m_url.SetText(url); }
  const aur::tstring &GetUrl() const { return m_url.GetText(); }
  bool IsVisited() const { return m_visited; }
  bool IsHover() const { return m_hover; }
  // The text cell of the label in client co-ordinates.
  RECT GetLinkRect() const { return m_linkRect; }
  // Runs the link as a click does; false when the desktop could not open it.
  bool Navigate();

  aur::CEvent<CEventArgs> ClickEvent;

  BEGIN_MSG_MAP(CAurHyperLink)
  MESSAGE_HANDLER(WM_SIZE, OnSize)
  MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
  MESSAGE_HANDLER(WM_MOUSELEAVE, OnMouseLeave)
  MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
  MESSAGE_HANDLER(WM_LBUTTONDOWN, OnButtonDown)
  MESSAGE_HANDLER(WM_LBUTTONUP, OnButtonUp)
  MESSAGE_HANDLER(WM_CHAR, OnChar)
  MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
  MESSAGE_HANDLER(WM_SETFOCUS, OnFocus)
  MESSAGE_HANDLER(WM_KILLFOCUS, OnFocus)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
  MESSAGE_HANDLER(aur::CPostedRelayout::kMessage, OnRelayout)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

private:
  const aur::tstring &Label() const;
  void UpdateLinkRect();
  void Paint(HDC dc);
  bool InLink(LPARAM lParam) const;
  HFONT UnderlinedFont();

  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &bHandled);
  LRESULT OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL &bHandled);
  LRESULT OnMouseLeave(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL &bHandled);
  LRESULT OnButtonDown(UINT, WPARAM, LPARAM lParam, BOOL &bHandled);
  LRESULT OnButtonUp(UINT, WPARAM, LPARAM lParam, BOOL &bHandled);
  LRESULT OnChar(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL &) { return DLGC_WANTCHARS; }
  LRESULT OnFocus(UINT, WPARAM, LPARAM, BOOL &bHandled);
  LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnPrintClient(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnRelayout(UINT, WPARAM, LPARAM, BOOL &)
  {
    m_relayout.Run(this);
    return 0;
  }

  CStringResource m_url;
  COLORREF m_normalColour = 0xFF0000;
  COLORREF m_hoverColour = 0xFFA000;
  COLORREF m_visitedColour = 0x800080;
  // The URL the window opens: taken at creation and by UpdateUrl.
  aur::tstring m_windowUrl;
  RECT m_linkRect{0, 0, 0, 0};
  HFONT m_underlined = nullptr;
  HFONT m_underlinedFrom = nullptr;
  bool m_created = false;
  bool m_hover = false;
  bool m_visited = false;
  bool m_pressed = false;
  aur::CPostedRelayout m_relayout;
};
