// One framed entry of the rollout panel's column: a window hosting one child control's window
// under an owner-drawn title button. Clicking the title (or the space bar on it) rolls the
// rollout up to its title or out again; disabling it rolls it up. Mouse actions on the
// child's empty area are passed to the column so that the whole column can be grabbed.
#pragma once

#include "ui/core/aur_window.h"

#include <atlwin.h>

class CAurRolloutPanel;

// Messages a rollout window answers.
#define WM_AUR_ROLLOUT_TOGGLE (WM_USER + 2)
// The item's message map catches this whole group with one range handler running from the toggle
// message to the rectangle query (WM_USER + 2 to WM_USER + 6). Keep the numbers contiguous, and
// add a new message inside that range or widen the range with it.
#define WM_AUR_ROLLOUT_EXPAND (WM_USER + 3)
#define WM_AUR_ROLLOUT_COLLAPSE (WM_USER + 4)
#define WM_AUR_ROLLOUT_IS_EXPANDED (WM_USER + 5)
#define WM_AUR_ROLLOUT_GET_RECT (WM_USER + 6)

typedef ATL::CWinTraits<0x56030000, 0> CRolloutButtonTraits;

// The title part of a rollout. It keeps its own flag word, apart from the one in CAurRolloutItem,
// and takes over painting, mouse, focus and keyboard from the system button.
class CRolloutCtrlButton : public ATL::CWindowImpl<CRolloutCtrlButton, ATL::CWindow, CRolloutButtonTraits>
{
public:
  // Superclassing keeps the system button's window procedure underneath: a message the map does
  // not handle, or a handler that clears bHandled, falls through to it.
  DECLARE_WND_SUPERCLASS(L"AurRolloutItemButton", L"BUTTON")

  enum Flag : unsigned
  {
    kExpanded = 0x1,
    kFocused = 0x2,
    kPressed = 0x4,
    kEnabled = 0x8,
  };

  bool IsExpanded() const { return (m_flags & kExpanded) != 0; }
  void SetExpanded(bool expanded);
  bool IsPressed() const { return (m_flags & kPressed) != 0; }
  // Draws the title into the DC (the button's WM_PAINT and WM_PRINTCLIENT).
  void Draw(HDC dc);

  // Both paint messages share OnPaint because WM_PRINTCLIENT brings its DC in wParam, while
  // WM_PAINT has to open one. The two focus messages share OnFocus in the same way, and uMsg tells
  // them apart.
  BEGIN_MSG_MAP(CRolloutCtrlButton)
  MESSAGE_HANDLER(WM_CREATE, OnCreate)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  MESSAGE_HANDLER(WM_PRINTCLIENT, OnPaint)
  MESSAGE_HANDLER(WM_ENABLE, OnEnable)
  MESSAGE_HANDLER(WM_LBUTTONDOWN, OnButtonDown)
  MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnDoubleClick)
  MESSAGE_HANDLER(WM_LBUTTONUP, OnButtonUp)
  MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
  MESSAGE_HANDLER(WM_SETFOCUS, OnFocus)
  MESSAGE_HANDLER(WM_KILLFOCUS, OnFocus)
  MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
  MESSAGE_HANDLER(WM_KEYUP, OnKeyUp)
  MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
  END_MSG_MAP()

private:
  // Changes the given bit and leaves the others alone: 0x1 with kPressed switched on becomes 0x5,
  // and switched off again it returns to 0x1.
  void SetFlag(unsigned flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
  void Redraw();
  void Clicked();
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &bHandled);
  // A nonzero result tells Windows that the background is done, so the paint code has to cover the
  // whole client area itself.
  LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
  LRESULT OnPaint(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnEnable(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnButtonDown(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnDoubleClick(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnButtonUp(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnFocus(UINT uMsg, WPARAM, LPARAM, BOOL &bHandled);
  LRESULT OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL &);

  // A new title counts as expanded, matching the start value in CAurRolloutItem. The kEnabled bit
  // is clear until something sets it.
  unsigned m_flags = kExpanded;
};

// WS_EX_CONTROLPARENT lets dialog navigation descend into the rollout, so that Tab can reach the
// controls inside it.
typedef ATL::CWinTraits<0x56030000, WS_EX_CONTROLPARENT> CRolloutItemTraits;

// The panel drives an item in a fixed order: CreateRolloutWindow, SetUpRollout, then a place in
// the column. At the end the hooks are released and the window is destroyed before the object is
// deleted.
class CAurRolloutItem : public ATL::CWindowImpl<CAurRolloutItem, ATL::CWindow, CRolloutItemTraits>
{
public:
  DECLARE_WND_SUPERCLASS(L"AurRolloutItem", L"BUTTON")

  explicit CAurRolloutItem(CAurRolloutPanel *owner, IAurWindow *child);
  ~CAurRolloutItem() override;

  virtual bool TranslateAccelerator(MSG *msg, WPARAM request);
  virtual bool ExecuteCommand(UINT command);

  HWND CreateRolloutWindow(HWND parent);
  // Needs the window from CreateRolloutWindow, and has to run before the column receives the
  // rollout.
  void SetUpRollout();
  void Expand(bool expand);
  // Lets go of the title button's and the child's windows (before the rollout is destroyed).
  void ReleaseHooks();

  // Reads the item's own flag, not the button's. The state is stored in both places, so a change
  // has to reach both.
  bool IsExpanded() const { return (m_flags & kExpandedFlag) != 0; }
  // The panel settles the child's fate: it destroys or releases the child before it deletes the
  // item.
  IAurWindow *GetChild() const { return m_child; }
  CRolloutCtrlButton &GetButton() { return m_button; }
  RECT GetExpandedRect() const { return m_expanded; }
  RECT GetCollapsedRect() const { return m_collapsed; }
  RECT GetTitleRect() const { return m_title; }

  // The first section serves the rollout's own window. Sections 1 and 2 serve contained windows,
  // which select a section by the map id given at their construction. The two WM_APP messages lead
  // to the same handlers from the main section and from section 2.
  BEGIN_MSG_MAP(CAurRolloutItem)
  MESSAGE_HANDLER(WM_CREATE, OnCreate)
  MESSAGE_HANDLER(WM_COMMAND, OnCommand)
  MESSAGE_HANDLER(WM_APP + 20, OnTranslateAccelerator)
  MESSAGE_HANDLER(WM_APP + 21, OnExecuteCommand)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  MESSAGE_HANDLER(WM_PRINTCLIENT, OnPaint)
  MESSAGE_HANDLER(WM_ENABLE, OnEnable)
  MESSAGE_HANDLER(WM_MOVE, OnMove)
  MESSAGE_HANDLER(WM_SIZE, OnSize)
  MESSAGE_RANGE_HANDLER(WM_AUR_ROLLOUT_TOGGLE, WM_AUR_ROLLOUT_GET_RECT, OnRolloutMessage)
  ALT_MSG_MAP(1)
  MESSAGE_HANDLER(WM_LBUTTONDOWN, OnChildMouse)
  MESSAGE_HANDLER(WM_LBUTTONUP, OnChildMouse)
  MESSAGE_HANDLER(WM_MOUSEMOVE, OnChildMouse)
  MESSAGE_HANDLER(WM_CONTEXTMENU, OnChildMouse)
  MESSAGE_HANDLER(WM_SETCURSOR, OnChildMouse)
  ALT_MSG_MAP(2)
  MESSAGE_HANDLER(WM_COMMAND, OnButtonCommand)
  MESSAGE_HANDLER(WM_APP + 20, OnTranslateAccelerator)
  MESSAGE_HANDLER(WM_APP + 21, OnExecuteCommand)
  END_MSG_MAP()

private:
  // These bits have the same values as kExpanded and kEnabled of the button, but they live in a
  // separate flag word.
  static constexpr unsigned kExpandedFlag = 0x1;
  static constexpr unsigned kEnabledFlag = 0x8;

  void NotifyParent();
  void Paint(HDC dc);
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &bHandled);
  LRESULT OnCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL &);
  LRESULT OnButtonCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnTranslateAccelerator(UINT, WPARAM wParam, LPARAM lParam, BOOL &);
  LRESULT OnExecuteCommand(UINT, WPARAM, LPARAM lParam, BOOL &);
  LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
  LRESULT OnPaint(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnEnable(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnMove(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnSize(UINT, WPARAM, LPARAM lParam, BOOL &);
  LRESULT OnRolloutMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &);
  LRESULT OnChildMouse(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &bHandled);

  ATL::CContainedWindowT<ATL::CWindow> m_childHook;
  // The three rectangles are empty until layout fills them, and the getters hand out copies, so a
  // caller cannot alter them.
  RECT m_expanded{0, 0, 0, 0};
  RECT m_collapsed{0, 0, 0, 0};
  RECT m_title{0, 0, 0, 0};
  int m_edgeX = 0;
  int m_edgeY = 0;
  // Held by value, so the button's window must be gone before the item is deleted; ATL requires a
  // window to end before its CWindowImpl object.
  CRolloutCtrlButton m_button;
  unsigned m_collapseWhenDisabled = 1;
  unsigned m_flags = kExpandedFlag;
  [[maybe_unused]] CAurRolloutPanel *m_owner; // the panel that made the rollout
  IAurWindow *m_child;
  ATL::CContainedWindowT<ATL::CWindow> m_buttonHook;
};
