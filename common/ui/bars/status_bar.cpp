/*
 * Lays out a status bar's parts from its panes and carries their text, icon, owner drawing and
 * tips to the native control. The bar owns its panes, and their order in its vector decides the
 * part indexes. UpdateParts runs for a new pane, a changed width or weight and a new size; it
 * sends the part edges first and then hands out the indexes, upon which a pane pushes its stored
 * state. Clicks and draw requests come back reflected and are mapped from part to pane before an
 * event is raised. A balloon starts a timer on the bar, which later turns it into a hover tip.
 */
#include "ui/bars/status_bar.h"

#include "framework/app_context.h"

#include <algorithm>

namespace {

// Panes beyond this number stay in the list with index -1 and no part.
constexpr int kMaxParts = 16;
// A pane's timer id is this plus its tool id, which is the part index plus one: part 0 uses timer
// 1503. OnTimer undoes the sum.
constexpr UINT_PTR kFirstBarTimer = 1502;
constexpr int kTipWidth = 232;

} // namespace

// ---- CAurStatusBarPane ----

CAurStatusBarPane::CAurStatusBarPane(CAurStatusBar *owner, const aur::cstring &name)
    : m_owner(owner), m_name(name)
{
}

CAurStatusBarPane::~CAurStatusBarPane()
{
  // The tooltip is an owned popup, so the system may already have destroyed it together with its
  // owner.
  if (m_tooltip && ::IsWindow(m_tooltip))
    ::DestroyWindow(m_tooltip);
  m_tooltip = nullptr;
}

IAurStatusBar *CAurStatusBarPane::GetStatusBar()
{
  return m_owner;
}

HWND CAurStatusBarPane::BarWindow() const
{
  return m_owner ? m_owner->GetHwnd() : nullptr;
}

void CAurStatusBarPane::SetWidth(int width)
{
  if (width == m_width)
    return;
  m_width = width;
  if (m_owner)
    m_owner->UpdateParts();
}

void CAurStatusBarPane::SetStretch(int stretch)
{
  if (stretch == m_stretch)
    return;
  m_stretch = stretch;
  if (m_owner)
    m_owner->UpdateParts();
}

void CAurStatusBarPane::SetIndex(int index)
{
  // A layout that leaves the pane at its index sends nothing again. A pane that gets its first
  // part pushes what was set on it before.
  const bool moved = index != m_index;
  m_index = index;
  if (moved && index >= 0)
    ApplyPart();
}

// The part gets the pane's text (or owner drawing) and icon; a pane without a part sends
// nothing, since index -1 would address the simple-mode part with every type bit set.
void CAurStatusBarPane::ApplyPart()
{
  HWND bar = BarWindow();
  if (m_index < 0 || !::IsWindow(bar))
    return;
  if (m_ownerDraw)
    ::SendMessageW(bar, SB_SETTEXTW, static_cast<WPARAM>(m_index) | SBT_OWNERDRAW, 0);
  else
    ::SendMessageW(bar, SB_SETTEXTW, static_cast<WPARAM>(m_index), reinterpret_cast<LPARAM>(m_text.c_str()));
  ::SendMessageW(bar, SB_SETICON, static_cast<WPARAM>(m_index), reinterpret_cast<LPARAM>(m_icon));
}

void CAurStatusBarPane::SetText(const wchar_t *text)
{
  // The text is kept even without a part, so that ApplyPart can send it later. Null is stored as
  // an empty text.
  m_text = text ? text : L"";
  HWND bar = BarWindow();
  if (m_index >= 0 && ::IsWindow(bar))
    ::SendMessageW(bar, SB_SETTEXTW, static_cast<WPARAM>(m_index), reinterpret_cast<LPARAM>(m_text.c_str()));
}

// With flags 0 the control shows the tip itself. Otherwise the control's tip is cleared, so that
// the two do not compete, and the pane's own balloon takes over. Unlike a text, a tip set on a
// pane without a part is dropped.
void CAurStatusBarPane::SetTipText(const wchar_t *text, uint32_t flags)
{
  HWND bar = BarWindow();
  if (m_index < 0 || !::IsWindow(bar))
    return;
  if (flags == 0) {
    ::SendMessageW(bar, SB_SETTIPTEXTW, static_cast<WPARAM>(m_index), reinterpret_cast<LPARAM>(text));
    return;
  }
  ::SendMessageW(bar, SB_SETTIPTEXTW, static_cast<WPARAM>(m_index), 0);
  ShowTip(m_index + 1, text ? text : L"", flags);
}

void CAurStatusBarPane::SetTipTitle(uint32_t icon, const wchar_t *title)
{
  if (m_tooltip && ::IsWindow(m_tooltip))
    ::SendMessageW(m_tooltip, TTM_SETTITLEW, icon, reinterpret_cast<LPARAM>(title));
}

HICON CAurStatusBarPane::GetIcon()
{
  HWND bar = BarWindow();
  if (m_index < 0 || !::IsWindow(bar))
    return m_icon;
  return reinterpret_cast<HICON>(::SendMessageW(bar, SB_GETICON, static_cast<WPARAM>(m_index), 0));
}

void CAurStatusBarPane::SetIcon(HICON icon)
{
  m_icon = icon;
  HWND bar = BarWindow();
  if (m_index >= 0 && ::IsWindow(bar))
    ::SendMessageW(bar, SB_SETICON, static_cast<WPARAM>(m_index), reinterpret_cast<LPARAM>(icon));
}

void CAurStatusBarPane::SetOwnerDraw(bool ownerDraw)
{
  m_ownerDraw = ownerDraw;
  HWND bar = BarWindow();
  if (m_index >= 0 && ::IsWindow(bar))
    ::SendMessageW(bar, SB_SETTEXTW, static_cast<WPARAM>(m_index) | (ownerDraw ? SBT_OWNERDRAW : 0), 0);
}

void CAurStatusBarPane::Invalidate(bool updateNow)
{
  HWND bar = BarWindow();
  if (m_index < 0 || !::IsWindow(bar))
    return;
  RECT rect{};
  // If the control has no such part, the rectangle is not filled in and nothing is invalidated.
  if (::SendMessageW(bar, SB_GETRECT, static_cast<WPARAM>(m_index), reinterpret_cast<LPARAM>(&rect)))
    ::InvalidateRect(bar, &rect, TRUE);
  if (updateNow)
    ::UpdateWindow(bar);
}

void CAurStatusBarPane::CreateTip(HWND bar)
{
  // The bar calls this after each layout, so a tooltip that exists is kept.
  if (m_tooltip || !::IsWindow(bar))
    return;
  m_tooltip = ::CreateWindowExW(WS_EX_TOOLWINDOW, TOOLTIPS_CLASSW, nullptr,
                                WS_POPUP | TTS_BALLOON | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, bar, nullptr, nullptr, nullptr);
  if (m_tooltip)
    ::SendMessageW(m_tooltip, TTM_SETMAXTIPWIDTH, 0, kTipWidth);
}

void CAurStatusBarPane::ShowTip(int toolId, const std::wstring &text, uint32_t flags)
{
  HWND bar = BarWindow();
  // Without a balloon window the tip falls back to the control's part tip; the tool id is turned
  // back into a part index.
  if (!m_tooltip) {
    ::SendMessageW(bar, SB_SETTIPTEXTW, static_cast<WPARAM>(toolId - 1),
                   reinterpret_cast<LPARAM>(text.c_str()));
    return;
  }
  // The text stays with the pane, so that the auto-hide can show it again.
  m_tipText = text;
  HWND main = GetAppContext()->GetMainWindow();
  RECT rect{};
  ::SendMessageW(bar, SB_GETRECT, static_cast<WPARAM>(toolId - 1), reinterpret_cast<LPARAM>(&rect));
  ::InflateRect(&rect, -1, -1);
  // An earlier balloon must be taken down while its tool still exists. The tool is then deleted
  // and added anew, because its flags differ between a tracked and a hover tip.
  HideTip(true);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = bar;
  tool.uId = static_cast<UINT_PTR>(toolId);
  ::SendMessageW(m_tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  tool.rect = rect;
  tool.lpszText = m_tipText.data();
  const bool minimised = main && ::IsIconic(main);
  // Bit 2 asks for the balloon at once. A minimised window or a hidden bar gives it no place to
  // point at, so the text then waits as a hover tip.
  if ((flags & 2) && !minimised && ::IsWindowVisible(bar)) {
    tool.uFlags = TTF_TRACK | TTF_PARSELINKS;
    ::SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    ::MapWindowPoints(bar, nullptr, corners, 2);
    ::SendMessageW(m_tooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    // The balloon points at the middle of the part's top edge: screen edges 100 and 300 give 200.
    const int centre = (corners[0].x + corners[1].x) / 2;
    ::SendMessageW(m_tooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(centre, corners[0].y));
    m_trackedTool = toolId;
    // A tracked tip does not time out by itself, so the tooltip's own auto-hide delay is given to
    // a timer on the bar.
    const UINT delay = static_cast<UINT>(::SendMessageW(m_tooltip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0));
    ::SetTimer(bar, static_cast<UINT_PTR>(toolId) + kFirstBarTimer, delay, nullptr);
  } else {
    // With TTF_SUBCLASS the tooltip watches the bar's mouse messages itself.
    tool.uFlags = TTF_SUBCLASS | TTF_PARSELINKS;
    ::SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void CAurStatusBarPane::HideTip(bool forgetTracked)
{
  if (!m_tooltip)
    return;
  if (m_trackedTool >= 0) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = BarWindow();
    tool.uId = static_cast<UINT_PTR>(m_trackedTool);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    ::SendMessageW(m_tooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
    if (forgetTracked)
      m_trackedTool = -1;
  }
  ::SendMessageW(m_tooltip, TTM_POP, 0, 0);
}

void CAurStatusBarPane::OnTipTimer()
{
  if (m_trackedTool < 0)
    return;
  // ShowTip resets m_trackedTool through HideTip, so the id is copied first; the text is copied
  // because ShowTip assigns to m_tipText.
  const int tool = m_trackedTool;
  // Once it is a hover tip the timer has nothing more to do.
  ::KillTimer(BarWindow(), static_cast<UINT_PTR>(tool) + kFirstBarTimer);
  ShowTip(tool, std::wstring(m_tipText), 0);
}

// ---- CAurStatusBar ----

CAurStatusBar::CAurStatusBar()
{
  m_style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBARS_TOOLTIPS | SBARS_SIZEGRIP;
  m_exStyle |= WS_EX_COMPOSITED;
}

CAurStatusBar::~CAurStatusBar()
{
  for (CAurStatusBarPane *pane : m_panes)
    delete pane;
  m_panes.clear();
}

IAurStatusBarPane *CAurStatusBar::AddPane(const aur::cstring &name)
{
  // Part edges need a client width, so there are no panes before the window. An existing name
  // returns its pane, which makes this the lookup as well.
  if (!::IsWindow(m_hWnd))
    return nullptr;
  for (CAurStatusBarPane *pane : m_panes)
    if (pane->GetName() == name)
      return pane;
  auto *pane = new CAurStatusBarPane(this, name);
  m_panes.push_back(pane);
  // The new pane gets its part now: text set on it must show before the next resize.
  UpdateParts();
  return pane;
}

void CAurStatusBar::SetSizeGrip(bool on)
{
  // The member serves a window created later and HasSizeGrip; a live window needs its own style
  // changed too.
  m_style = on ? (m_style | SBARS_SIZEGRIP) : (m_style & ~static_cast<DWORD>(SBARS_SIZEGRIP));
  if (::IsWindow(m_hWnd)) {
    const LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
    ::SetWindowLongW(m_hWnd, GWL_STYLE, on ? (style | SBARS_SIZEGRIP) : (style & ~SBARS_SIZEGRIP));
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
  }
}

bool CAurStatusBar::GetIntProperty(int key, int *value)
{
  if (key != kAurPropSizeGrip)
    return BaseImpl::GetIntProperty(key, value);
  if (!value)
    return false;
  *value = HasSizeGrip() ? 1 : 0;
  return true;
}

bool CAurStatusBar::SetIntProperty(int key, int value)
{
  if (key != kAurPropSizeGrip)
    return BaseImpl::SetIntProperty(key, value);
  SetSizeGrip(value != 0);
  return true;
}

HWND CAurStatusBar::CreateNativeWindow(HWND parent)
{
  HWND hwnd = BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, m_style,
                               m_exStyle, kAurStatusBarId);
  if (hwnd)
    ::SendMessageW(hwnd, SB_SIMPLE, FALSE, 0);
  return hwnd;
}

void CAurStatusBar::UpdateParts()
{
  if (!::IsWindow(m_hWnd))
    return;
  // The panes that come first get the parts.
  const int count = std::min(static_cast<int>(m_panes.size()), kMaxParts);
  if (count == 0)
    return;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  int widths = 0, weights = 0;
  for (int i = 0; i < count; ++i) {
    widths += m_panes[static_cast<size_t>(i)]->GetWidth();
    weights += m_panes[static_cast<size_t>(i)]->GetStretch();
  }
  // With width 1000 and panes of 325 (weight 1) and 425 (weight 5), 250 is left over; the first
  // grows by 250 / 6 = 41 to 366. A surplus of zero or less, or weights summing to 0, leaves the
  // exact widths.
  const int surplus = (client.right - client.left) - widths;
  std::vector<int> rights(static_cast<size_t>(count));
  int x = 0;
  for (int i = 0; i < count; ++i) {
    CAurStatusBarPane *pane = m_panes[static_cast<size_t>(i)];
    int width = pane->GetWidth();
    if (weights > 0 && surplus > 0)
      width += pane->GetStretch() * surplus / weights;
    x += width;
    rights[static_cast<size_t>(i)] = x;
  }
  // The last part runs to the bar's edge, which also takes up what the integer divisions dropped.
  rights.back() = -1;
  ::SendMessageW(m_hWnd, SB_SETPARTS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(rights.data()));
  // The parts must exist by now, since SetIndex sends text and icon to them.
  for (int i = 0; i < count; ++i) {
    m_panes[static_cast<size_t>(i)]->SetIndex(i);
    m_panes[static_cast<size_t>(i)]->CreateTip(m_hWnd);
  }
}

CAurStatusBarPane *CAurStatusBar::PaneAtIndex(int index) const
{
  // Panes without a part hold -1, so a negative index must not match one of them.
  if (index < 0)
    return nullptr;
  for (CAurStatusBarPane *pane : m_panes)
    if (pane->GetIndex() == index)
      return pane;
  return nullptr;
}

LRESULT CAurStatusBar::OnReflectedNotify(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  auto *mouse = reinterpret_cast<NMMOUSE *>(lParam);
  if (!mouse ||
      (mouse->hdr.code != static_cast<UINT>(NM_CLICK) && mouse->hdr.code != static_cast<UINT>(NM_DBLCLK))) {
    bHandled = FALSE;
    return 0;
  }
  // The range is tested before the cast, so that a large item value cannot wrap into a valid
  // index.
  const int index =
      mouse->dwItemSpec <= static_cast<DWORD_PTR>(kMaxParts) ? static_cast<int>(mouse->dwItemSpec) : -1;
  CAurStatusBarPane *pane = PaneAtIndex(index);
  if (!pane)
    return 0;
  CPaneEventArgs args(this, mouse->pt, pane);
  (mouse->hdr.code == static_cast<UINT>(NM_CLICK) ? PaneClick : PaneDoubleClick).Raise(args);
  return args.handled ? 1 : 0;
}

LRESULT CAurStatusBar::OnReflectedDrawItem(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  auto *draw = reinterpret_cast<DRAWITEMSTRUCT *>(lParam);
  CAurStatusBarPane *pane = draw ? PaneAtIndex(static_cast<int>(draw->itemID)) : nullptr;
  // Without a pane or a handler the request is left unhandled and goes on to other processing.
  if (!pane || !DrawPane.HasHandlers()) {
    bHandled = FALSE;
    return TRUE;
  }
  const POINT origin{0, 0};
  CDrawPaneEventArgs args(this, origin, pane, draw);
  DrawPane.Raise(args);
  bHandled = args.handled ? TRUE : FALSE;
  return TRUE;
}

LRESULT CAurStatusBar::OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &)
{
  // The control adapts itself to the size first, so that UpdateParts reads the final client width.
  DefWindowProc(uMsg, wParam, lParam);
  UpdateParts();
  return 0;
}

LRESULT CAurStatusBar::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  if (wParam < kFirstBarTimer) {
    bHandled = FALSE;
    return 0;
  }
  // Timer 1504 gives part 1.
  if (CAurStatusBarPane *pane = PaneAtIndex(static_cast<int>(wParam) - static_cast<int>(kFirstBarTimer) - 1))
    pane->OnTipTimer();
  return 0;
}

CAurStatusLine::CAurStatusLine(int row)
{
  SetRow(row);
  SetHorizontalAlignment(3);
  SetIntProperty(54, 1);
  // Clears the bit in the stored style, so the window is later created without the grip.
  SetSizeGrip(false);
}

HWND CAurStatusLine::CreateNativeWindow(HWND parent)
{
  HWND hwnd = CAurStatusBar::CreateNativeWindow(parent);
  // AddPane needs the window, so the pane cannot be made in the constructor.
  if (IAurStatusBarPane *pane = hwnd ? AddPane("status") : nullptr)
    pane->SetStretch(1);
  return hwnd;
}

void CAurStatusLine::SetLine(const wchar_t *text)
{
  if (IAurStatusBarPane *pane = AddPane("status"))
    pane->SetText(text ? text : L"");
}

std::wstring CAurStatusLine::GetLine()
{
  IAurStatusBarPane *pane = AddPane("status");
  const wchar_t *text = pane ? pane->GetText() : nullptr;
  return text ? text : L"";
}
