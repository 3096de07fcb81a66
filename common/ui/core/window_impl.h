// The three templates that every concrete window of the toolkit stacks over its window base
// (CAurWindow, a container, or a control wrapper over CAurWindow):
//   CAsyncWindowImpl   the native window procedure and closures posted from other threads;
//   CActionWindowImpl  command and accelerator routing, the ancestor query, menu set-up;
//   CAurWindowImpl     the eight window events, the style caches and WM_GETFONT.
// A concrete class puts its own entries first and ends its map with CAurWindowImpl's.
#pragma once

#include "ui/core/accelerators.h"
#include "ui/core/action_handler.h"
#include "ui/core/async_lambda.h"
#include "ui/core/aur_window.h"
#include "ui/core/event.h"
#include "ui/core/menu_handler.h"

#include <atlwin.h>
#include <functional>

// Sent up the window chain with the command id in lParam; only the answer 1 means that it was
// executed.
#define WM_AUR_EXECUTE_COMMAND (WM_APP + 21)
#define WM_AUR_QUERY_PARENT (WM_APP + 28)

// ATL uses these styles when Create is given style 0. Any other value replaces them whole, so it
// must name WS_CHILD and the rest itself.
typedef ATL::CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0> CAurWinTraits;

// The class information of a window class of the toolkit's own (no superclass): the class
// styles, the system colour of the background and the arrow cursor.
inline ATL::CWndClassInfo AurWindowClassInfo(LPCWSTR name, UINT style, int backgroundColour)
{
  // Windows takes a system colour as a class brush in the form index + 1, which keeps colour 0
  // apart from a null brush: COLOR_WINDOW, 5, is passed as 6.
  return ATL::CWndClassInfo{{sizeof(WNDCLASSEXW), style, ATL::CWndProcBinding::BoundWindowProc, 0, 0, nullptr,
                             nullptr, ::LoadCursorW(nullptr, IDC_ARROW),
                             reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(backgroundColour + 1)), nullptr,
                             name, nullptr},
                            nullptr,
                            nullptr,
                            nullptr,
                            TRUE,
                            0,
                            L""};
}

template <class T, class TBase = CAurWindow>
class CAsyncWindowImpl : public ATL::CWindowImpl<T, TBase, CAurWinTraits>
{
  typedef ATL::CWindowImpl<T, TBase, CAurWinTraits> BaseImpl;

public:
  // ATL passes the messages that the maps leave unhandled to this procedure.
  CAsyncWindowImpl() { this->m_pfnSuperWindowProc = ::DefWindowProcW; }

  // The window base's Create (state pushed into a new native window) and ATL's, which makes
  // the native window itself and which CreateNativeWindow calls.
  HWND Create(HWND parent) override { return TBase::Create(parent); }
  // Declared beside the one-argument form because a Create in this class hides the inherited
  // overloads.
  HWND Create(HWND parent, ATL::_U_RECT rect, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
              ATL::_U_MENUorID menuOrId = 0U, LPVOID createParam = nullptr)
  {
    return BaseImpl::Create(parent, rect, name, style, exStyle, menuOrId, createParam);
  }

  // Runs the function on this window's thread; callable from any thread.
  bool PostAsyncLambda(std::function<void()> function)
  {
    return aur::PostAsyncLambda(this->m_hWnd, std::move(function));
  }

  BEGIN_MSG_MAP(CAsyncWindowImpl)
  MESSAGE_HANDLER(WM_AUR_ASYNC_EXECUTE, OnAsyncExecute)
  MESSAGE_HANDLER(WM_NCDESTROY, OnAsyncWindowGone)
  END_MSG_MAP()

protected:
  LRESULT OnAsyncExecute(UINT, WPARAM, LPARAM lParam, BOOL &)
  {
    aur::ExecuteAsyncMessage(this->m_hWnd, lParam);
    return 0;
  }
  LRESULT OnAsyncWindowGone(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    // WM_NCDESTROY is the last message a window gets, so closures still waiting could not be
    // delivered after it.
    aur::DiscardAsyncClosures(this->m_hWnd);
    // Left unhandled so that ATL does its own clean-up for the dying window.
    bHandled = FALSE;
    return 0;
  }
};

// Offers each request to this window's own handlers first and then to the windows above. The
// message handlers call the same virtual methods as direct callers do, so an override in a
// concrete class serves both ways in.
template <class T, class TBase = CAurWindow> class CActionWindowImpl : public CAsyncWindowImpl<T, TBase>
{
  typedef CAsyncWindowImpl<T, TBase> AsyncBase;

public:
  // GetParent gives a child's parent but an owned popup's owner, so commands from a popup reach
  // the window that owns it. Null ends the climb.
  virtual HWND GetCommandTargetWindow() { return ::GetParent(this->m_hWnd); }

  virtual bool TranslateAccelerator(MSG *msg, bool bubble)
  {
    IActionHandler *handler = this->GetActionHandler();
    const bool translated = handler && handler->TranslateAccelerator(msg);
    if (translated || !bubble)
      return translated;
    // Ancestors try only their own actions; this window climbs the chain itself.
    for (HWND window = GetCommandTargetWindow(); ::IsWindow(window); window = ::GetParent(window)) {
      // The 0 in wParam arrives as bubble = false, so that the ancestor does not start a climb of
      // its own and ask the windows above it twice.
      const LRESULT answer =
          ::SendMessageW(window, WM_AUR_TRANSLATE_ACCELERATOR, 0, reinterpret_cast<LPARAM>(msg));
      // OnTranslateAcceleratorMessage answers 1 or 2. A 0 therefore comes from a window that does
      // not know the message, and the climb stops there.
      if (answer == 0)
        return false;
      if (answer == 2)
        return true;
    }
    return translated;
  }

  virtual bool ExecuteCommand(UINT command)
  {
    if (IMenuHandler *menu = this->GetMenuHandler()) {
      int result = 0;
      // Only the return value decides whether the command was taken; result is not used.
      if (menu->OnCommand(command, &result, nullptr))
        return true;
    }
    if (IActionHandler *handler = this->GetActionHandler()) {
      if (handler->ExecuteCommand(static_cast<int>(command)))
        return true;
    }
    // Unlike accelerators, commands climb by nesting: the target's handler runs its own
    // ExecuteCommand, which may send further up, and the answer returns down through every level.
    if (HWND target = GetCommandTargetWindow())
      return ::SendMessageW(target, WM_AUR_EXECUTE_COMMAND, 0, static_cast<LPARAM>(command)) == 1;
    return false;
  }

  // Asks upwards until an override answers for itself. If no window on the way overrides it, the
  // top one has no target and the answer is false.
  virtual bool QueryParent()
  {
    HWND target = GetCommandTargetWindow();
    return ::IsWindow(target) && ::SendMessageW(target, WM_AUR_QUERY_PARENT, 0, 0) != 0;
  }

  BEGIN_MSG_MAP(CActionWindowImpl)
  MESSAGE_HANDLER(WM_AUR_TRANSLATE_ACCELERATOR, OnTranslateAcceleratorMessage)
  MESSAGE_HANDLER(WM_AUR_EXECUTE_COMMAND, OnExecuteCommandMessage)
  MESSAGE_HANDLER(WM_COMMAND, OnCommandMessage)
  MESSAGE_HANDLER(WM_INITMENUPOPUP, OnInitMenuPopupMessage)
  MESSAGE_HANDLER(WM_AUR_QUERY_PARENT, OnQueryParentMessage)
  CHAIN_MSG_MAP(AsyncBase)
  END_MSG_MAP()

protected:
  LRESULT OnTranslateAcceleratorMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL &)
  {
    return TranslateAccelerator(reinterpret_cast<MSG *>(lParam), wParam != 0) ? 2 : 1;
  }
  LRESULT OnExecuteCommandMessage(UINT, WPARAM, LPARAM lParam, BOOL &)
  {
    return ExecuteCommand(static_cast<UINT>(lParam)) ? 1 : 0;
  }
  // Menu and accelerator commands (code 0 or no control) only; control notifications pass.
  LRESULT OnCommandMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
  {
    // The high word is the notification code: 0 for a menu, 1 for an accelerator, whose lParam is
    // 0. A button click (BN_CLICKED) is also 0 and so runs as a command, while EN_CHANGE, 0x0300
    // with the edit control in lParam, passes on.
    if (HIWORD(wParam) == 0 || lParam == 0)
      bHandled = ExecuteCommand(LOWORD(wParam)) ? TRUE : FALSE;
    else
      bHandled = FALSE;
    return 0;
  }
  LRESULT OnInitMenuPopupMessage(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
  {
    if (IMenuHandler *menu = this->GetMenuHandler())
      menu->OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
    // The handler only prepares the menu; the message still goes on to the default processing.
    bHandled = FALSE;
    return 0;
  }
  LRESULT OnQueryParentMessage(UINT, WPARAM, LPARAM, BOOL &) { return QueryParent() ? 1 : 0; }
};

template <class T, class TBase = CAurWindow> class CAurWindowImpl : public CActionWindowImpl<T, TBase>
{
  typedef CActionWindowImpl<T, TBase> ActionBase;

public:
  // The position is in screen coordinates here, but in client coordinates for the three button
  // events below.
  aur::CEvent<CWin32PosArgs> ContextMenuEvent;
  aur::CEvent<CWin32PosArgs> LButtonDownEvent;
  aur::CEvent<CWin32PosArgs> LButtonUpEvent;
  aur::CEvent<CWin32PosArgs> LButtonDblClkEvent;
  // Carries the window that loses the focus, and KillFocusEvent the one that receives it; either
  // may be null.
  aur::CEvent<CWin32HWNDArgs> SetFocusEvent;
  aur::CEvent<CWin32HWNDArgs> KillFocusEvent;
  aur::CEvent<CWin32Args> KeyDownEvent;
  aur::CEvent<CWin32Args> KeyUpEvent;

  CAurWindowImpl() = default;
  // By now the concrete class's own part is destroyed, so the messages that DestroyWindow sends
  // are dispatched through this class's map. A concrete class that must see WM_DESTROY has to
  // destroy the window in its own destructor.
  ~CAurWindowImpl() override
  {
    if (::IsWindow(this->m_hWnd))
      ::DestroyWindow(this->m_hWnd);
    this->m_hWnd = nullptr;
  }

  // The reflection entry stands last, so that a notification reflected by the parent gets default
  // processing only after the maps before it have declined it.
  BEGIN_MSG_MAP(CAurWindowImpl)
  MESSAGE_HANDLER(WM_STYLECHANGED, OnStyleChanged)
  MESSAGE_HANDLER(WM_CONTEXTMENU, OnContextMenuEvent)
  MESSAGE_HANDLER(WM_LBUTTONDOWN, OnMouseEvent)
  MESSAGE_HANDLER(WM_LBUTTONUP, OnMouseEvent)
  MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnMouseEvent)
  MESSAGE_HANDLER(WM_SETFOCUS, OnFocusEvent)
  MESSAGE_HANDLER(WM_KILLFOCUS, OnFocusEvent)
  MESSAGE_HANDLER(WM_KEYDOWN, OnKeyEvent)
  MESSAGE_HANDLER(WM_KEYUP, OnKeyEvent)
  MESSAGE_HANDLER(WM_COMMAND, this->OnCommandMessage)
  MESSAGE_HANDLER(WM_GETFONT, OnGetFont)
  CHAIN_MSG_MAP(ActionBase)
  DEFAULT_REFLECTION_HANDLER()
  END_MSG_MAP()

protected:
  // Keeps the cached styles in step with the native window when they are changed directly, for
  // instance through SetWindowLong.
  LRESULT OnStyleChanged(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
  {
    const auto *styles = reinterpret_cast<const STYLESTRUCT *>(lParam);
    // The index is negative (GWL_STYLE is -16, GWL_EXSTYLE -20), so the unsigned wParam is turned
    // back into a signed number before the comparison.
    const int which = static_cast<int>(static_cast<LONG_PTR>(wParam));
    if (!styles || (which != GWL_EXSTYLE && which != GWL_STYLE)) {
      bHandled = FALSE;
      return 0;
    }
    if (which == GWL_EXSTYLE)
      this->UpdateExStyleCache(styles->styleNew);
    else
      this->UpdateStyleCache(styles->styleNew);
    return 0;
  }

  LRESULT OnContextMenuEvent(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
  {
    // The halves must be read as signed: a monitor left of the primary one gives negative
    // positions, and the keyboard's menu key sends -1, -1. LOWORD would turn -1 into 65535.
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return RaiseFor(ContextMenuEvent, CWin32PosArgs(this, point, 0), bHandled);
  }

  LRESULT OnMouseEvent(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
  {
    // The last branch takes any other message, so a further message mapped to this handler would
    // raise the double-click event.
    aur::CEvent<CWin32PosArgs> &event = uMsg == WM_LBUTTONDOWN ? LButtonDownEvent
                                        : uMsg == WM_LBUTTONUP ? LButtonUpEvent
                                                               : LButtonDblClkEvent;
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return RaiseFor(event, CWin32PosArgs(this, point, static_cast<uint32_t>(wParam)), bHandled);
  }

  LRESULT OnFocusEvent(UINT uMsg, WPARAM wParam, LPARAM, BOOL &bHandled)
  {
    aur::CEvent<CWin32HWNDArgs> &event = uMsg == WM_SETFOCUS ? SetFocusEvent : KillFocusEvent;
    return RaiseFor(event, CWin32HWNDArgs(this, reinterpret_cast<HWND>(wParam)), bHandled);
  }

  LRESULT OnKeyEvent(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
  {
    aur::CEvent<CWin32Args> &event = uMsg == WM_KEYDOWN ? KeyDownEvent : KeyUpEvent;
    const auto flags = static_cast<uint32_t>(lParam);
    // Splits lParam into the repeat count (low word) and the scan code with its state bits (high
    // word). A first press of A, 0x001E0001, gives key 0x41, count 1 and flags 0x001E.
    return RaiseFor(event, CWin32Args(this, LOWORD(wParam), LOWORD(flags), HIWORD(flags)), bHandled);
  }

  LRESULT OnGetFont(UINT, WPARAM, LPARAM, BOOL &)
  {
    // The caller only borrows the handle; it must not delete the font.
    return reinterpret_cast<LRESULT>(this->m_font.GetHandle());
  }

private:
  // Without handlers the message is not handled; with them, the flag they leave decides.
  template <class Args> static LRESULT RaiseFor(aur::CEvent<Args> &event, const Args &args, BOOL &bHandled)
  {
    if (!event.HasHandlers()) {
      bHandled = FALSE;
      return 0;
    }
    event.Raise(args);
    // A handled message stops here with result 0: neither the chained maps nor the window's
    // default procedure sees it.
    bHandled = args.handled ? TRUE : FALSE;
    return 0;
  }
};
