// The "SysTabControl32" class: one row of classic tabs (text and an image-list icon) over a
// raised frame that holds the pages. The user selects a tab by click or arrow keys; the parent
// may refuse with TCN_SELCHANGING and hears TCN_SELCHANGE after. TCS_HOTTRACK shows the tab
// under the mouse in the hot colour; TCS_TOOLTIPS gives each tab a tool whose text the parent
// gives (TTN_GETDISPINFOW with the tab's index as idFrom).
#include "commctrl.h"
#include "control_base.h"
#include "control_classes.h"

#include <algorithm>
#include <string>
#include <vector>

namespace aur::platform::controls {

namespace {

constexpr int kPadding = 6;    // text to tab edge
constexpr int kRaise = 2;      // how far the selected tab stands out
constexpr int kFrameInset = 4; // frame edge and margin around the display area

struct Tab
{
  std::wstring text;
  int image{-1};
  LPARAM param{0};
  // Written by Layout; DrawnRect derives the selected tab's larger place from it.
  RECT rect{}; // unselected place, client coordinates
};

// The selection is either -1 or a valid index. Code that adds or removes tabs must shift it to
// keep it on the same tab, and then call Changed to renew positions and tools.
struct TabData : ControlCommon
{
  // Set by TabControlProc ahead of its own handling of a message, so the helpers need only this
  // struct.
  HWND hwnd{nullptr};
  std::vector<Tab> tabs;
  int cur{-1};
  // Follows the mouse even without TCS_HOTTRACK; the style is tested where the repaint and the
  // colour are chosen.
  int hot{-1};
  bool focused{false};
  bool trackingLeave{false};
  // Borrowed from the caller: it is never destroyed here, and TCM_SETIMAGELIST hands the previous
  // one back.
  HIMAGELIST images{nullptr};
  HWND tooltip{nullptr};
  // Zero means that each tab is as wide as its content.
  int fixedWidth{0};
  // Computed by Layout from the font and image list, so TabsBottom and AdjustRect are right only
  // after it has run.
  int rowHeight{0};

  DWORD Style() const { return StyleOf(hwnd); }
  bool Valid(int index) const { return index >= 0 && index < static_cast<int>(tabs.size()); }
};

SIZE ImageSize(const TabData &data)
{
  int cx = 0, cy = 0;
  if (data.images)
    ImageList_GetIconSize(data.images, &cx, &cy);
  return {cx, cy};
}

// Places the tabs in one row from the left and keeps the tooltips' tools on them.
void Layout(TabData &data)
{
  HDC hdc = GetDC(data.hwnd);
  TEXTMETRICW metrics{};
  FontScope font(hdc, data.font);
  GetTextMetricsW(hdc, &metrics);
  const SIZE image = ImageSize(data);
  // A 16-pixel font with 16-pixel icons gives a row of 21, so the tabs span 2 to 23 vertically.
  data.rowHeight = std::max(static_cast<int>(metrics.tmHeight), static_cast<int>(image.cy)) + 5;
  // Starting at kRaise leaves the first tab room to grow to the left when selected: 2 - 2 = 0,
  // still inside the window.
  int x = kRaise;
  for (Tab &tab : data.tabs) {
    SIZE text{};
    GetTextExtentPoint32W(hdc, tab.text.c_str(), static_cast<int>(tab.text.size()), &text);
    // A 40-pixel text makes a tab of 52; a 16-pixel icon with its 3-pixel gap makes it 71. A fixed
    // width replaces either sum.
    int width = text.cx + 2 * kPadding;
    if (tab.image >= 0 && data.images)
      width += image.cx + 3;
    if (data.fixedWidth > 0)
      width = data.fixedWidth;
    tab.rect = {x, kRaise, x + width, kRaise + data.rowHeight};
    x += width;
  }
  ReleaseDC(data.hwnd, hdc);
  if (data.tooltip) {
    for (size_t i = 0; i < data.tabs.size(); ++i) {
      TTTOOLINFOW tool{};
      tool.cbSize = sizeof(tool);
      tool.hwnd = data.hwnd;
      // A tool's id is its tab's index, the same id that AddTools registers.
      tool.uId = i;
      tool.rect = data.tabs[i].rect;
      SendMessageW(data.tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
  }
}

int TabsBottom(const TabData &data)
{
  return kRaise + data.rowHeight;
}

// The rectangle a tab takes, the selected one standing out.
RECT DrawnRect(const TabData &data, int index)
{
  RECT rect = data.tabs[static_cast<size_t>(index)].rect;
  // The extra 2 pixels at the bottom reach over the frame's top edge, so tab and page look joined.
  // A second tab at {54, 2, 106, 23} is drawn at {52, 0, 108, 25}, while the frame begins at 23.
  if (index == data.cur)
    rect = {rect.left - kRaise, rect.top - kRaise, rect.right + kRaise, rect.bottom + 2};
  return rect;
}

int HitTest(const TabData &data, POINT point, UINT *flags)
{
  for (int i = 0; i < static_cast<int>(data.tabs.size()); ++i) {
    const RECT rect = DrawnRect(data, i);
    if (PtInRect(&rect, point)) {
      if (flags) {
        const Tab &tab = data.tabs[static_cast<size_t>(i)];
        // The padding left of the icon counts as icon too: with a 16-pixel image, the first 22
        // pixels of the tab.
        const bool onIcon =
            tab.image >= 0 && data.images && point.x < rect.left + kPadding + ImageSize(data).cx;
        *flags = onIcon ? TCHT_ONITEMICON : TCHT_ONITEMLABEL;
      }
      return i;
    }
  }
  if (flags)
    *flags = TCHT_NOWHERE;
  return -1;
}

// Ids run from 0 without holes, so only the tail can differ from the tabs. Three tools and five
// tabs add ids 3 and 4; five tools and three tabs delete them. The remaining tools need no new
// text, since it is asked for on demand.
void AddTools(TabData &data)
{
  if (!data.tooltip)
    return;
  const int tools = static_cast<int>(SendMessageW(data.tooltip, TTM_GETTOOLCOUNT, 0, 0));
  for (int i = tools; i < static_cast<int>(data.tabs.size()); ++i) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // TTF_SUBCLASS lets the tooltip watch this window's mouse messages itself, so none are relayed
    // by hand.
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = data.hwnd;
    tool.uId = static_cast<UINT_PTR>(i);
    // Makes the tooltip ask this window for the text, a request that WM_NOTIFY below passes to the
    // parent.
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(data.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  for (int i = static_cast<int>(data.tabs.size()); i < tools; ++i) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = data.hwnd;
    tool.uId = static_cast<UINT_PTR>(i);
    SendMessageW(data.tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void Changed(TabData &data)
{
  Layout(data);
  AddTools(data);
  // AddTools registers new tools with an empty rectangle, so a layout must follow it to put them
  // on their tabs.
  Layout(data);
  InvalidateRect(data.hwnd, nullptr, TRUE);
}

// --- Selection

// A user's choice of a tab: the parent may refuse it before, and hears of it after.
void UserSelect(TabData &data, int index)
{
  // Clicking the selected tab or pressing an arrow at either end stops here, with no notification
  // sent.
  if (!data.Valid(index) || index == data.cur)
    return;
  NMHDR hdr{};
  // A nonzero answer is the parent's refusal; the selection has not changed yet, so nothing needs
  // undoing.
  if (NotifyParent(data.hwnd, hdr, TCN_SELCHANGING))
    return;
  // Set between the two notifications: TCM_GETCURSEL gives the old tab during TCN_SELCHANGING,
  // when the parent can still save its page, and the new one during TCN_SELCHANGE.
  data.cur = index;
  InvalidateRect(data.hwnd, nullptr, TRUE);
  NMHDR after{};
  NotifyParent(data.hwnd, after, TCN_SELCHANGE);
}

// --- Painting

void DrawTab(TabData &data, HDC hdc, int index)
{
  const Tab &tab = data.tabs[static_cast<size_t>(index)];
  RECT rect = DrawnRect(data, index);
  const bool selected = index == data.cur;
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  // Runs down to rect.bottom so that the selected tab's fill wipes out the piece of frame edge
  // beneath it.
  RECT inside{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom};
  FillRect(hdc, &inside, face);
  // Left and top in the highlight colour with cut corners; the right in the two shadows.
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DDKSHADOW));
  HGDIOBJ old = SelectObject(hdc, light);
  // LineTo leaves out its end point, so each stroke stops one pixel short and the next pen begins
  // on a pixel of its own.
  MoveToEx(hdc, rect.left, rect.bottom - 1, nullptr);
  LineTo(hdc, rect.left, rect.top + 2);
  LineTo(hdc, rect.left + 2, rect.top);
  LineTo(hdc, rect.right - 2, rect.top);
  SelectObject(hdc, dark);
  MoveToEx(hdc, rect.right - 2, rect.top + 1, nullptr);
  LineTo(hdc, rect.right - 1, rect.top + 2);
  LineTo(hdc, rect.right - 1, rect.bottom);
  SelectObject(hdc, shadow);
  MoveToEx(hdc, rect.right - 2, rect.top + 2, nullptr);
  LineTo(hdc, rect.right - 2, rect.bottom);
  // The pens can be deleted only once none of them is selected in the device context.
  SelectObject(hdc, old);
  DeleteObject(light);
  DeleteObject(shadow);
  DeleteObject(dark);

  RECT content{rect.left + kPadding, rect.top + 1, rect.right - kPadding, rect.bottom - 1};
  // Lifts icon and text by one pixel with the raised tab.
  if (selected)
    OffsetRect(&content, 0, -1);
  if (tab.image >= 0 && data.images) {
    const SIZE image = ImageSize(data);
    ImageList_Draw(data.images, tab.image, hdc, content.left, (content.top + content.bottom - image.cy) / 2,
                   ILD_TRANSPARENT);
    content.left += image.cx + 3;
  }
  const bool hot = (data.Style() & TCS_HOTTRACK) && index == data.hot;
  const bool enabled = IsWindowEnabled(data.hwnd) != FALSE;
  SetTextColor(hdc, GetSysColor(hot ? COLOR_HOTLIGHT : COLOR_BTNTEXT));
  SetBkMode(hdc, TRANSPARENT);
  RECT text = content;
  DrawControlText(hdc, tab.text, text, DT_CENTER | DT_SINGLELINE | DT_VCENTER, enabled,
                  AcceleratorCuesHidden(data.hwnd));
  if (selected && data.focused && !FocusCuesHidden(data.hwnd)) {
    RECT focus{rect.left + 3, rect.top + 3, rect.right - 3, rect.bottom - 2};
    DrawFocusFrame(hdc, focus);
  }
}

void Paint(TabData &data, HDC hdc)
{
  RECT client{};
  GetClientRect(data.hwnd, &client);
  FontScope font(hdc, data.font);
  // The strip beside the tabs takes the colour the parent answers with, as a static control does,
  // so that it matches the dialog behind it.
  FillBackground(hdc, client, AskParentColour(data.hwnd, hdc, WM_CTLCOLORSTATIC));
  RECT frame = client;
  frame.top = TabsBottom(data);
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  FillRect(hdc, &frame, face);
  DrawEdge(hdc, &frame, EDGE_RAISED, BF_RECT | BF_SOFT);
  for (int i = 0; i < static_cast<int>(data.tabs.size()); ++i)
    if (i != data.cur)
      DrawTab(data, hdc, i);
  // The selected tab last, over its neighbours and the frame's top edge.
  if (data.Valid(data.cur))
    DrawTab(data, hdc, data.cur);
}

// --- Messages

void AdjustRect(const TabData &data, bool larger, RECT &rect)
{
  // With a row height of 21 this is 23 + 4 - 2 = 25. A window of {0, 0, 200, 150} then has the
  // display area {4, 25, 196, 146}, and the larger direction turns that back into the window.
  const int top = TabsBottom(data) + kFrameInset - 2;
  if (larger) {
    rect.left -= kFrameInset;
    rect.right += kFrameInset;
    rect.bottom += kFrameInset;
    rect.top -= top;
  } else {
    rect.left += kFrameInset;
    rect.right -= kFrameInset;
    rect.bottom -= kFrameInset;
    rect.top += top;
  }
}

// Inserting and changing share the field handling but not the failure value: -1 for an insert,
// where 0 is a valid index, and FALSE for a change.
LRESULT SetItem(TabData &data, int index, const TCITEMW *item, bool insert)
{
  if (!item)
    return insert ? -1 : FALSE;
  if (insert) {
    if (index < 0)
      return -1;
    // An index past the end appends, so a caller may pass a large number to add at the end.
    index = std::min(index, static_cast<int>(data.tabs.size()));
    data.tabs.insert(data.tabs.begin() + index, Tab{});
    // Keeps the same tab selected: inserting at 1 while tab 1 is selected moves the selection to
    // 2. With no selection, -1 is below any accepted index and stays.
    if (data.cur >= index)
      ++data.cur;
  } else if (!data.Valid(index)) {
    return FALSE;
  }
  Tab &tab = data.tabs[static_cast<size_t>(index)];
  // LPSTR_TEXTCALLBACKW is a marker and not a readable string, so it must be kept out of the
  // assignment; the tab then keeps the text it had.
  if ((item->mask & TCIF_TEXT) && item->pszText && item->pszText != LPSTR_TEXTCALLBACKW)
    tab.text = item->pszText;
  if (item->mask & TCIF_IMAGE)
    tab.image = item->iImage;
  if (item->mask & TCIF_PARAM)
    tab.param = item->lParam;
  // Even one changed text or icon can alter a tab's width and move those to its right.
  Changed(data);
  return insert ? index : TRUE;
}

LRESULT GetItem(const TabData &data, int index, TCITEMW *item)
{
  if (!item || !data.Valid(index))
    return FALSE;
  const Tab &tab = data.tabs[static_cast<size_t>(index)];
  if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
    // Cuts the text to leave room for the terminator: a buffer of 4 receives "Gen" from "General".
    const size_t n = std::min(tab.text.size(), static_cast<size_t>(item->cchTextMax) - 1);
    std::copy_n(tab.text.begin(), n, item->pszText);
    item->pszText[n] = L'\0';
  }
  if (item->mask & TCIF_IMAGE)
    item->iImage = tab.image;
  if (item->mask & TCIF_PARAM)
    item->lParam = tab.param;
  if (item->mask & TCIF_STATE)
    item->dwState = 0;
  return TRUE;
}

LRESULT DeleteItem(TabData &data, int index)
{
  if (!data.Valid(index))
    return FALSE;
  data.tabs.erase(data.tabs.begin() + index);
  // Deleting the selected tab leaves none selected, and the parent is not notified. Deleting tab 0
  // while tab 2 is selected moves the selection to 1, the same tab.
  if (data.cur == index)
    data.cur = -1;
  else if (data.cur > index)
    --data.cur;
  // The indexes have shifted, so the hot tab is forgotten until the next mouse move finds it
  // again.
  data.hot = -1;
  Changed(data);
  return TRUE;
}

LRESULT Command(TabData &data, UINT message, WPARAM wParam, LPARAM lParam)
{
  const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  switch (message) {
  case TCM_INSERTITEMW:
    return SetItem(data, index, reinterpret_cast<const TCITEMW *>(lParam), true);
  case TCM_SETITEMW:
    return SetItem(data, index, reinterpret_cast<const TCITEMW *>(lParam), false);
  case TCM_GETITEMW:
    return GetItem(data, index, reinterpret_cast<TCITEMW *>(lParam));
  case TCM_DELETEITEM:
    return DeleteItem(data, index);
  case TCM_DELETEALLITEMS:
    data.tabs.clear();
    data.cur = data.hot = -1;
    Changed(data);
    return TRUE;
  case TCM_GETITEMCOUNT:
    return static_cast<LRESULT>(data.tabs.size());
  // Focus and selection are one and the same in this control, so both queries give the selected
  // tab.
  case TCM_GETCURSEL:
  case TCM_GETCURFOCUS:
    return data.cur;
  case TCM_SETCURSEL:
  case TCM_SETCURFOCUS: {
    const int old = data.cur;
    // A bad index leaves the selection alone. The same -1 is also returned on success when no tab
    // was selected before.
    if (!data.Valid(index))
      return -1;
    // Set directly and not through UserSelect: a selection made by the program sends no
    // notifications and cannot be refused.
    data.cur = index;
    InvalidateRect(data.hwnd, nullptr, TRUE);
    return old;
  }
  case TCM_GETITEMRECT:
    if (!lParam || !data.Valid(index))
      return FALSE;
    *reinterpret_cast<RECT *>(lParam) = data.tabs[static_cast<size_t>(index)].rect;
    return TRUE;
  case TCM_HITTEST: {
    auto *info = reinterpret_cast<TCHITTESTINFO *>(lParam);
    if (!info)
      return -1;
    return HitTest(data, info->pt, &info->flags);
  }
  case TCM_ADJUSTRECT:
    if (lParam)
      AdjustRect(data, wParam != 0, *reinterpret_cast<RECT *>(lParam));
    return 0;
  case TCM_GETIMAGELIST:
    return reinterpret_cast<LRESULT>(data.images);
  case TCM_SETIMAGELIST: {
    HIMAGELIST old = data.images;
    data.images = reinterpret_cast<HIMAGELIST>(lParam);
    Changed(data);
    return reinterpret_cast<LRESULT>(old);
  }
  case TCM_SETITEMSIZE: {
    // Packed before Changed, which recomputes the row height.
    const LRESULT old = MAKELONG(static_cast<WORD>(data.fixedWidth), static_cast<WORD>(data.rowHeight));
    if (data.Style() & TCS_FIXEDWIDTH)
      data.fixedWidth = LOWORD(lParam);
    Changed(data);
    return old;
  }
  // Layout never wraps, so tabs that do not fit run on past the right edge.
  case TCM_GETROWCOUNT:
    return 1;
  case TCM_GETTOOLTIPS:
    return reinterpret_cast<LRESULT>(data.tooltip);
  default:
    return DefWindowProcW(data.hwnd, message, wParam, lParam);
  }
}

void Create(TabData &data)
{
  if (data.Style() & TCS_TOOLTIPS) {
    data.tooltip =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, L"", WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0,
                        0, data.hwnd, nullptr, nullptr, nullptr);
  }
  // Sets the row height even with no tabs yet, so TCM_ADJUSTRECT already gives a usable answer.
  Layout(data);
}

void SetHot(TabData &data, int index)
{
  // Mouse moves within one tab end here and cause no repaint.
  if (index == data.hot)
    return;
  data.hot = index;
  if (data.Style() & TCS_HOTTRACK)
    InvalidateRect(data.hwnd, nullptr, TRUE);
}

LRESULT CALLBACK TabControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  TabData *data = nullptr;
  LRESULT result = 0;
  const bool answered = BeginControlMessage(hwnd, message, wParam, lParam, data, result);
  if (data)
    data->hwnd = hwnd;
  if (answered) {
    // The message has already been answered, but tab widths and row height come from the font, so
    // the layout must be renewed too.
    if (message == WM_SETFONT && data)
      Changed(*data);
    return result;
  }
  switch (message) {
  case WM_CREATE:
    Create(*data);
    return 0;
  case WM_DESTROY:
    if (data->tooltip)
      DestroyWindow(data->tooltip);
    data->tooltip = nullptr;
    return 0;
  case WM_PAINT:
  case WM_PRINTCLIENT:
    PaintControl(hwnd, wParam, [&](HDC hdc) { Paint(*data, hdc); });
    return 0;
  case WM_ERASEBKGND:
    return 1;
  case WM_SIZE:
    // Tab positions do not depend on the window's size, so a repaint of the frame is enough.
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
  case WM_GETDLGCODE:
    // Without DLGC_WANTARROWS a dialog would use the arrow keys to move the focus, and WM_KEYDOWN
    // would not see them.
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    data->focused = message == WM_SETFOCUS;
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
  case WM_KEYDOWN: {
    const int count = static_cast<int>(data->tabs.size());
    if (count == 0)
      return 0;
    switch (wParam) {
    case VK_LEFT:
    case VK_UP:
      // With nothing selected (-1), left gives max(0, -2) and right gives min(count - 1, 0), so
      // either key selects the first tab.
      UserSelect(*data, std::max(0, data->cur - 1));
      break;
    case VK_RIGHT:
    case VK_DOWN:
      UserSelect(*data, std::min(count - 1, data->cur + 1));
      break;
    case VK_HOME:
      UserSelect(*data, 0);
      break;
    case VK_END:
      UserSelect(*data, count - 1);
      break;
    default:
      break;
    }
    return 0;
  }
  case WM_LBUTTONDOWN: {
    const int index = HitTest(*data, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, nullptr);
    if (index >= 0) {
      if (!(data->Style() & TCS_FOCUSNEVER))
        SetFocus(hwnd);
      UserSelect(*data, index);
      // Sent for any click on a tab, even when it was already selected or the parent refused the
      // change.
      NMHDR hdr{};
      NotifyParent(hwnd, hdr, NM_CLICK);
    }
    return 0;
  }
  case WM_MOUSEMOVE:
    SetHot(*data, HitTest(*data, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, nullptr));
    // TrackMouseEvent reports a single leave and then ends, so the flag is cleared at
    // WM_MOUSELEAVE and tracking is requested again on the next move.
    if (!data->trackingLeave) {
      TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, 0};
      data->trackingLeave = TrackMouseEvent(&track) != FALSE;
    }
    return 0;
  case WM_MOUSELEAVE:
    data->trackingLeave = false;
    SetHot(*data, -1);
    return 0;
  case WM_NOTIFY: {
    // The tooltip asks for a tab's text: the parent gives it, as for its own tools.
    auto *hdr = reinterpret_cast<NMHDR *>(lParam);
    // The tooltip is null without TCS_TOOLTIPS, and a null hwndFrom would then match; the last
    // test rules that out.
    if (hdr && hdr->hwndFrom == data->tooltip && data->tooltip)
      if (HWND parent = NotifyTarget(hwnd))
        return SendMessageW(parent, WM_NOTIFY, hdr->idFrom, lParam);
    return 0;
  }
  default:
    return Command(*data, message, wParam, lParam);
  }
}

} // namespace

void RegisterTabControlClass()
{
  ControlClass cls;
  cls.name = WC_TABCONTROLW;
  cls.proc = TabControlProc;
  RegisterControlClass(cls);
}

} // namespace aur::platform::controls
