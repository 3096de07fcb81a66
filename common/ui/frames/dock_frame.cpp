/*
 * Runs a top-level docking window with two objects on one handle: the kit's frame creates it, then
 * the toolkit's frame subclasses it. CreateChildren next makes the client, gives its handle to the
 * kit and only then initialises docking; the application frame adds its bars after that and lays
 * out again. The client keeps one content window at its own size and passes the focus to it. Key
 * messages go through the application frame's filter, first to accelerators, then to mnemonics of
 * the content.
 */
#include "ui/frames/dock_frame.h"

#include "framework/app_context.h"
#include "ui/core/accelerators.h"
#include "ui/frames/dock_window.h"

#include <algorithm>
#include <commctrl.h>

// --- The kit frame

ATL::CWndClassInfo &CAurDockFrameImpl::GetWndClassInfo()
{
  static ATL::CWndClassInfo info =
      AurWindowClassInfo(L"AurDockFrame", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, COLOR_WINDOW);
  return info;
}

// --- The auto-hide bars

ATL::CWndClassInfo &CAurAutoHideManager::GetWndClassInfo()
{
  static ATL::CWndClassInfo info =
      AurWindowClassInfo(L"AurDockManager", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, COLOR_WINDOW);
  return info;
}

bool CAurAutoHideManager::CloseSlidOutPane()
{
  // Read before the kit's close, after which the manager may no longer name the pane. The window
  // is tested again below because closing may have destroyed it.
  HWND pane = GetSlidOutPane();
  if (!KitBase::CloseSlidOutPane())
    return false;
  if (::IsWindow(pane))
    ::SendMessageW(pane, aur::frames::kPaneDockChanged, 0, 0);
  return true;
}

void CAurDockFrameImpl::AdjustMinMaxInfo(MINMAXINFO *info)
{
  // Without content or a layout item the limits already in the structure stand.
  IAurWindow *content = m_owner ? m_owner->GetContent() : nullptr;
  IAurLayoutableItem *item = content ? content->GetLayoutItem() : nullptr;
  if (!item)
    return;
  // The content's size joins the client's own minimum (the dock sites) before the window's
  // frame goes round it once. The system's smallest window stays a floor, not a summand: added
  // to it, a frame could never open at a size its content fits in.
  const SIZE desired = item->GetDesiredSize();
  const SIZE sites = GetDockMinimumSize();
  // For sites of 200x100, content of 600x400 and borders adding 16 and 39, the minimum becomes
  // 816x539. On a work area 800 wide the width is then cut to 800. The call below passes FALSE for
  // the menu, in keeping with CreateChildren, which takes the menu off the window.
  RECT frame{0, 0, sites.cx + desired.cx, sites.cy + desired.cy};
  ::AdjustWindowRectEx(&frame, GetStyle(), FALSE, GetExStyle());
  info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, frame.right - frame.left);
  info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, frame.bottom - frame.top);
  // Never more than the work area: on a small screen a cramped frame beats one that hangs off
  // its edge.
  RECT area{};
  if (::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0) && area.right > area.left &&
      area.bottom > area.top) {
    info->ptMinTrackSize.x = std::min<LONG>(info->ptMinTrackSize.x, area.right - area.left);
    info->ptMinTrackSize.y = std::min<LONG>(info->ptMinTrackSize.y, area.bottom - area.top);
  }
}

void aur::frames::FillClientWith(HWND host, IAurWindow *content)
{
  if (!content || !::IsWindow(host) || !::IsWindow(content->GetHwnd()))
    return;
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  RECT client{};
  ::GetClientRect(host, &client);
  ::SetWindowPos(content->GetHwnd(), nullptr, 0, 0, client.right, client.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- The client

ATL::CWndClassInfo &CAurDockClient::GetWndClassInfo()
{
  static ATL::CWndClassInfo info = [] {
    ATL::CWndClassInfo made = AurWindowClassInfo(L"AurDockClient", CS_DBLCLKS, COLOR_WINDOW);
    // No class brush: OnEraseBackground alone decides what is painted behind the content.
    made.m_wc.hbrBackground = nullptr;
    return made;
  }();
  return info;
}

CAurDockClient::CAurDockClient(IAurWindow *content) : m_content(content)
{
  m_style |= WS_VISIBLE | WS_CLIPCHILDREN;
  m_exStyle |= WS_EX_CONTROLPARENT;
}

CAurDockClient::~CAurDockClient()
{
  // The content's window goes through its own object first, rather than being taken down with its
  // parent's.
  if (m_content)
    m_content->DestroyWindow();
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
}

HWND CAurDockClient::SetFocus()
{
  // The client's own window takes the focus when there is no content or the content returned no
  // window.
  if (m_content) {
    if (HWND focused = m_content->SetFocus())
      return focused;
  }
  return CAurWindow::SetFocus();
}

HWND CAurDockClient::CreateNativeWindow(HWND parent)
{
  return BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, m_style, m_exStyle,
                          0U);
}

void CAurDockClient::CreateChildren(HWND hwnd)
{
  CAurWindow::CreateChildren(hwnd);
  if (m_content) {
    m_content->Create(hwnd);
    aur::frames::FillClientWith(hwnd, m_content);
  }
}

void CAurDockClient::DestroyChildren()
{
  // Only the window goes; the pointer stays, so CreateChildren can create the content again in a
  // new client window.
  if (m_content)
    m_content->DestroyWindow();
  CAurWindow::DestroyChildren();
}

// Before the client has a window the content is just stored, and CreateChildren creates it later.
// With a window, the new content is created, sized and focused before the old window is destroyed,
// so the focus does not sit in a window that is going away.
void CAurDockClient::SetContent(IAurWindow *content)
{
  if (content == m_content)
    return;
  if (::IsWindow(m_hWnd) && content) {
    content->Create(m_hWnd);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    ::SetWindowPos(content->GetHwnd(), nullptr, 0, 0, client.right, client.bottom,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    content->SetFocus();
  }
  if (m_content)
    m_content->DestroyWindow();
  m_content = content;
  // With the content gone, a repaint is needed for OnEraseBackground to fill the bare area.
  if (::IsWindow(m_hWnd) && !content)
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Fills only when there is no content, since content covers the whole client area and a fill
// beneath it would flicker. Returning 1 tells Windows that the background is done.
LRESULT CAurDockClient::OnEraseBackground(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  if (!m_content) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    ::FillRect(reinterpret_cast<HDC>(wParam), &client, ::GetSysColorBrush(COLOR_APPWORKSPACE));
  }
  return 1;
}

LRESULT CAurDockClient::OnSize(UINT, WPARAM, LPARAM, BOOL &)
{
  aur::frames::FillClientWith(m_hWnd, m_content);
  return 0;
}

// --- The docking frame

CAurDockFrame::CAurDockFrame() : m_client(std::make_unique<CAurDockClient>())
{
  SetActionHandler(this);
  SetBackgroundColor(::GetSysColor(COLOR_BTNFACE));
  // CreateNativeWindow passes the same two values as literals, so a change made only here does not
  // reach the call that makes the window.
  m_style = 0x06CF0000;
  m_exStyle = 0x40100;
}

CAurDockFrame::~CAurDockFrame()
{
  // Destroyed while both objects still answer it; nothing is left pointing at freed memory.
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
  m_client.reset();
  m_kit.reset();
  SetActionHandler(nullptr);
}

HWND CAurDockFrame::CreateNativeWindow(HWND parent)
{
  // Each native window gets a new kit object. When a step fails it is dropped again, and the
  // methods that test m_kit then do nothing.
  m_kit = std::make_unique<CAurDockFrameImpl>(this);
  HWND hwnd = m_kit->Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, 0x06CF0000, 0x40100);
  if (!hwnd) {
    m_kit.reset();
    return nullptr;
  }
  // On success this sets m_hWnd. On failure the window is still served by the kit's object, so it
  // is destroyed before that object is.
  if (!SubclassWindow(hwnd)) {
    ::DestroyWindow(hwnd);
    m_kit.reset();
    return nullptr;
  }
  return m_hWnd;
}

HWND CAurDockFrame::CreateHandle(HWND parent)
{
  HWND hwnd = CAurWindow::CreateHandle(parent);
  // OnIconChanged sends nothing while there is no window; an icon set that early reaches the
  // window here.
  if (hwnd)
    ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon.GetHandle()));
  return hwnd;
}

void CAurDockFrame::CreateChildren(HWND hwnd)
{
  m_client->SetParent(this);
  m_client->Create(hwnd);
  // The kit needs the client's handle before docking is initialised, which is why its own
  // WM_CREATE handling is bypassed in CAurDockFrameImpl.
  m_kit->m_hWndClient = m_client->GetHwnd();
  m_kit->InitializeDockingFrame(aur::frames::kDockKeepDragStyle | aur::frames::kDockGhostDrag |
                                aur::frames::kDockFullWindowDrag);
  ::SetMenu(hwnd, nullptr);
}

void CAurDockFrame::OnIconChanged()
{
  CAurWindow::OnIconChanged();
  if (::IsWindow(m_hWnd) && m_icon.GetHandle())
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon.GetHandle()));
}

bool CAurDockFrame::Show(int command)
{
  return ::ShowWindow(m_hWnd, command) != FALSE;
}

void CAurDockFrame::Close()
{
  // Posted, not sent: the call returns before the window closes, so a handler running inside the
  // frame can finish first.
  if (::IsWindow(m_hWnd))
    ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
}

void CAurDockFrame::SetContent(IAurWindow *content)
{
  HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  m_client->SetContent(content);
  // Any pending paint of the client is done now, while the wait cursor still shows.
  if (::IsWindow(m_client->GetHwnd()))
    ::UpdateWindow(m_client->GetHwnd());
  ::SetCursor(previous);
}

void CAurDockFrame::UpdateLayout()
{
  if (m_kit && ::IsWindow(m_hWnd))
    m_kit->UpdateLayout(TRUE);
}

bool CAurDockFrame::HideAutoHidePane()
{
  // Without a kit there is no pane to hide, which counts as success.
  return !m_kit || m_kit->GetAutoHideManager().HideSlidOut();
}

bool CAurDockFrame::CreateDockWindow(const aur::tstring &name, IAurDockWindow **dockWindow)
{
  if (!dockWindow)
    return false;
  *dockWindow = nullptr;
  ATL::CComObject<CAurDockWindow> *made = nullptr;
  if (FAILED(ATL::CComObject<CAurDockWindow>::CreateInstance(&made)) || !made)
    return false;
  made->Initialise(name, this);
  // CreateInstance leaves the reference count at zero, and the caller's reference from
  // QueryInterface is the first. If that fails nobody owns the object, so it is deleted directly.
  if (FAILED(made->QueryInterface(__uuidof(IAurDockWindow), reinterpret_cast<void **>(dockWindow)))) {
    delete made;
    return false;
  }
  return true;
}

LRESULT CAurDockFrame::OnActivate(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  HWND other = reinterpret_cast<HWND>(lParam);
  // Activation that moves between windows of the same module, such as the frame and one of its own
  // popups, is no change for the application: the saved focus and the active state stay as they
  // are.
  if (::IsWindow(other) &&
      ::GetWindowLongPtrW(other, GWLP_HINSTANCE) == ::GetWindowLongPtrW(m_hWnd, GWLP_HINSTANCE)) {
    bHandled = FALSE;
    return 0;
  }
  // The high word tells whether the window is minimised, so only the low word may be compared.
  const WORD state = LOWORD(wParam);
  if (state != WA_INACTIVE) {
    // The saved window may have been destroyed or hidden meanwhile. Default handling then focuses
    // the frame, and OnSetFocusMessage passes that on to the content.
    if (::IsWindow(m_savedFocus) && ::IsWindowVisible(m_savedFocus))
      ::SetFocus(m_savedFocus);
    else
      bHandled = FALSE;
  } else {
    m_savedFocus = ::GetFocus();
  }
  if (IAppContext *context = GetAppContext())
    context->SetAppActive(state != WA_INACTIVE);
  return 0;
}

LRESULT CAurDockFrame::OnChevronPushed(int, LPNMHDR header, BOOL &bHandled)
{
  CAurDockFrameImpl::_ChevronMenuInfo info;
  info.lpnm = reinterpret_cast<LPNMREBARCHEVRON>(header);
  // Cleanup is called only after a successful preparation; otherwise the notification is left to
  // the next handler.
  if (!m_kit || !m_kit->PrepareChevronMenu(info)) {
    bHandled = FALSE;
    return 0;
  }
  m_kit->DisplayChevronMenu(info);
  m_kit->CleanupChevronMenu(info);
  return 0;
}

LRESULT CAurDockFrame::OnSetFocusMessage(UINT, WPARAM, LPARAM, BOOL &)
{
  m_client->SetFocus();
  return 0;
}

// --- The application frame

CAurAppDockFrame::~CAurAppDockFrame()
{
  if (m_rebar)
    m_rebar->Destroy();
  m_rebar = nullptr;
  if (m_statusBar)
    m_statusBar->Destroy();
  m_statusBar = nullptr;
}

void CAurAppDockFrame::CreateChildren(HWND hwnd)
{
  // The base goes first because it creates the client and initialises docking. A bar is handed to
  // the kit only if its window was created, and the closing layout makes room for the bars.
  CAurDockFrame::CreateChildren(hwnd);
  if (m_rebar && m_rebar->Create(hwnd))
    GetDockFrameImpl()->m_hWndToolBar = m_rebar->GetHwnd();
  if (m_statusBar && m_statusBar->Create(hwnd))
    GetDockFrameImpl()->m_hWndStatusBar = m_statusBar->GetHwnd();
  GetDockFrameImpl()->UpdateLayout(TRUE);
}

BOOL CAurAppDockFrame::PreTranslateMessage(MSG *msg)
{
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
    return FALSE;
  // Accelerators come first, so an Alt combination bound to an action wins over a control with the
  // same letter. TRUE keeps the message from being dispatched further.
  if (::TranslateActionAccelerator(msg, m_hWnd))
    return TRUE;
  return msg->message == WM_SYSKEYDOWN && HandleContentMnemonic(*msg) ? TRUE : FALSE;
}

bool CAurAppDockFrame::HandleContentMnemonic(const MSG &msg)
{
  // Alt with a letter reaches the controls of the frame's content as in a dialog, so that an
  // underlined letter of a button works though the frame is no dialog; a letter no control
  // there has goes on to the menu bar.
  const wchar_t key = static_cast<wchar_t>(::MapVirtualKeyW(static_cast<UINT>(msg.wParam), MAPVK_VK_TO_CHAR));
  IAurWindow *content = GetClient() ? GetContent() : nullptr;
  HWND view = content ? content->GetHwnd() : nullptr;
  // Keys without a character map to 0 and Alt+Space to a blank, so Alt+F4 and the system menu keep
  // working. The message must also belong to the frame's own window tree; one for another
  // top-level window is left alone.
  if (key <= L' ' || !::IsWindow(view) || !::IsWindowVisible(view) ||
      (msg.hwnd != m_hWnd && !::IsChild(m_hWnd, msg.hwnd)))
    return false;
  if (!content->HandleMnemonic(key))
    return false;
  // The dialog manager's mnemonic, as the letter typed with Alt; the key itself is consumed.
  MSG letter = msg;
  letter.message = WM_SYSCHAR;
  letter.wParam = key;
  if (letter.hwnd != view && !::IsChild(view, letter.hwnd))
    letter.hwnd = view; // the focus is outside the content (a bar): the content takes the letter
  // IsDialogMessage also serves windows that are not dialogs. When it returns true the key message
  // is consumed and never translated, so the letter does not arrive a second time.
  return ::IsDialogMessageW(view, &letter) != FALSE;
}

// Only stores the pointer; the window is made in CreateChildren, so the bar has to be set before
// that to be created and given to the kit.
void CAurAppDockFrame::SetReBar(CAurWindow *rebar)
{
  m_rebar = rebar;
  if (rebar)
    rebar->SetParent(this);
}

// Follows the same order as the rebar. Null leaves the frame with no status bar to create or
// destroy.
void CAurAppDockFrame::SetStatusBar(CAurWindow *statusBar)
{
  m_statusBar = statusBar;
  if (statusBar)
    statusBar->SetParent(this);
}
