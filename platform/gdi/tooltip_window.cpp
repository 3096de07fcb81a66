// The tooltip control: a list of tools (a window, or a rectangle of a window's client area),
// each with a text that is either stored, a string resource, or asked for when needed with
// TTN_GETDISPINFOW sent to the tool's window. Mouse messages relayed to the control (or seen
// through subclassing) show the tip after the initial delay below the cursor and hide it when
// the cursor leaves the tool. A tracking tip (TTM_TRACKACTIVATE) is shown at the place the
// application gives (TTM_TRACKPOSITION) until it is deactivated. A tip may carry a bold title
// with a standard icon (TTM_SETTITLEW); TTS_BALLOON gives the rounded balloon look, drawn
// inside the window's rectangle since windows here have no shape of their own. The control
// keeps its state in its extra window bytes, so GWLP_USERDATA stays free for the application.
#include "tooltip_window.h"

#include "commctrl.h"
#include "platform/user/window_class.h"
#include "windows.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Keeps one Tooltip object per control window, created by TooltipProc at WM_NCCREATE and deleted
// at WM_NCDESTROY. Mouse input reaches Relay, which uses ToolAt to choose the current tool and
// starts the show timer. When that timer fires, Show fetches the text, sizes and places the
// window, and leaves the string in shownText for Paint to draw. Tracking tips skip the mouse path
// and go straight to Show. Subclassed tool windows share one process-wide map guarded by a mutex,
// and SubclassedToolProc feeds their mouse messages back as TTM_RELAYEVENT. The window class has
// to be registered before a control is created.
constexpr int kStateSlot = 0;
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kHideTimer = 2;
constexpr int kPadding = 3;

// One registered tool. The pair hwnd and id identifies it in Same, while flags decide how id and
// rect are read.
struct Tool
{
  UINT flags = 0;
  HWND hwnd = nullptr;
  // With TTF_IDISHWND this is the tool's own window handle; otherwise it is just a number.
  UINT_PTR id = 0;
  // In client coordinates of hwnd. ToolAt ignores it for TTF_IDISHWND tools, where the whole
  // window counts.
  RECT rect{};
  HINSTANCE instance = nullptr;
  // When set, text is empty and TextOf asks the tool's window instead.
  bool callback = false;
  std::wstring text;
  LPARAM lParam = 0;
  // Non-null only after Subclass has added an entry for this tool; Unsubclass does nothing
  // otherwise.
  WNDPROC subclassedProc = nullptr;
  HWND subclassedBy = nullptr;
};

struct Tooltip
{
  HWND self = nullptr;
  std::vector<Tool> tools;
  bool active = true;
  // Index into tools, or -1 for none. It must be adjusted whenever tools are erased. Hide leaves
  // it alone, so a tip that timed out stays away while the cursor remains on the same tool.
  int current = -1;
  bool shown = false;
  // Zero or less means a single line; a positive value is the width at which the text wraps.
  int maxWidth = -1;
  UINT initialDelay = 500;
  UINT autoPopDelay = 5000;
  // Belongs to whoever sent WM_SETFONT and is not deleted here, unlike titleFont, which this
  // control creates and deletes.
  HFONT font = nullptr;
  // The string the window was last sized for. Paint draws this one, so repainting sends no new
  // request to the tool's window.
  std::wstring shownText;
  std::wstring title;
  WPARAM titleIcon = TTI_NONE;
  HFONT titleFont = nullptr;
  bool tracking = false;
  POINT trackPosition{};
};

bool IsBalloon(const Tooltip &tip)
{
  return (GetWindowLongW(tip.self, GWL_STYLE) & TTS_BALLOON) != 0;
}

// Show and Paint both take the padding from here, so the measured size and the drawn position
// agree.
int PaddingOf(const Tooltip &tip)
{
  return IsBalloon(tip) ? 8 : kPadding;
}

// The icon of a title: one of the TTI_ values or an icon handle of the application.
HICON TitleIcon(const Tooltip &tip)
{
  switch (tip.titleIcon) {
  case TTI_NONE:
    return nullptr;
  case TTI_INFO:
    return LoadIconW(nullptr, IDI_INFORMATION);
  case TTI_WARNING:
    return LoadIconW(nullptr, IDI_WARNING);
  case TTI_ERROR:
    return LoadIconW(nullptr, IDI_ERROR);
  default:
    return reinterpret_cast<HICON>(tip.titleIcon);
  }
}

// Null before WM_NCCREATE has stored the state and again after WM_NCDESTROY has cleared it;
// TooltipProc relies on this to pass such messages to DefWindowProcW.
Tooltip *StateOf(HWND hwnd)
{
  return reinterpret_cast<Tooltip *>(GetWindowLongPtrW(hwnd, kStateSlot));
}

bool Same(const Tool &tool, const TTTOOLINFOW &info)
{
  return tool.hwnd == info.hwnd && tool.id == info.uId;
}

int FindTool(const Tooltip &tip, const TTTOOLINFOW *info)
{
  if (!info)
    return -1;
  for (size_t i = 0; i < tip.tools.size(); ++i)
    if (Same(tip.tools[i], *info))
      return static_cast<int>(i);
  return -1;
}

// Replaces whatever the tool had. A null text or a resource that fails to load leaves it with an
// empty string.
void StoreText(Tool &tool, HINSTANCE instance, LPCWSTR text)
{
  tool.callback = false;
  tool.text.clear();
  // This marker is a special pointer value, not a string, so it has to be tested before the last
  // branch would read through it.
  if (text == LPSTR_TEXTCALLBACKW) {
    tool.callback = true;
  } else if (text && IS_INTRESOURCE(text)) {
    // Loaded text is cut at 1023 characters plus the terminator.
    wchar_t buffer[1024] = {};
    if (LoadStringW(instance, static_cast<UINT>(reinterpret_cast<UINT_PTR>(text)), buffer, 1024) > 0)
      tool.text = buffer;
  } else if (text) {
    tool.text = text;
  }
}

// The tool's text now: stored, or asked of the tool's window.
std::wstring TextOf(Tooltip &tip, Tool &tool)
{
  if (!tool.callback)
    return tool.text;
  NMTTDISPINFOW info{};
  info.hdr.hwndFrom = tip.self;
  info.hdr.idFrom = tool.id;
  info.hdr.code = TTN_GETDISPINFOW;
  info.uFlags = tool.flags;
  info.lParam = tool.lParam;
  // Points at the structure's own buffer, which is zeroed, so a window that doesn't answer yields
  // an empty text.
  info.lpszText = info.szText;
  // Copied before sending: the handler may change the tool list, after which the reference to the
  // tool can no longer be used.
  const UINT_PTR id = tool.id;
  const HWND target = tool.hwnd;
  SendMessageW(target, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&info));
  // Ends the 80-unit buffer even if the handler filled it completely.
  info.szText[79] = 0;
  std::wstring text;
  if (info.lpszText == LPSTR_TEXTCALLBACKW || !info.lpszText) {
    text.clear();
  } else if (IS_INTRESOURCE(info.lpszText)) {
    wchar_t buffer[1024] = {};
    if (LoadStringW(info.hinst, static_cast<UINT>(reinterpret_cast<UINT_PTR>(info.lpszText)), buffer, 1024) >
        0)
      text = buffer;
  } else {
    text = info.lpszText;
  }
  // The answer may have removed tools; find this one again before keeping the text.
  if (info.uFlags & TTF_DI_SETITEM) {
    // Turns the callback into a stored text, so the next TextOf for this tool returns without
    // sending a message.
    for (Tool &again : tip.tools) {
      if (again.hwnd == target && again.id == id) {
        again.callback = false;
        again.text = text;
      }
    }
  }
  return text;
}

// The tool under a point of the given window's client area, or -1.
int ToolAt(const Tooltip &tip, HWND hwnd, POINT client)
{
  for (size_t i = 0; i < tip.tools.size(); ++i) {
    const Tool &tool = tip.tools[i];
    if (tool.flags & TTF_IDISHWND) {
      if (reinterpret_cast<HWND>(tool.id) == hwnd)
        return static_cast<int>(i);
    } else if (tool.hwnd == hwnd && PtInRect(&tool.rect, client)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

HFONT FontOf(const Tooltip &tip)
{
  return tip.font ? tip.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The tip's font made bold, for the title.
HFONT TitleFontOf(Tooltip &tip)
{
  if (!tip.titleFont) {
    LOGFONTW logFont{};
    GetObjectW(FontOf(tip), sizeof(logFont), &logFont);
    logFont.lfWeight = FW_BOLD;
    tip.titleFont = CreateFontIndirectW(&logFont);
  }
  return tip.titleFont;
}

constexpr int kTitleIconSize = 16;
constexpr int kTitleGap = 4;

// The size of the title line, or nothing without a title.
SIZE TitleExtent(Tooltip &tip, HDC dc)
{
  if (tip.title.empty())
    return {0, 0};
  HGDIOBJ old = SelectObject(dc, TitleFontOf(tip));
  RECT extent{};
  DrawTextW(dc, tip.title.c_str(), static_cast<int>(tip.title.size()), &extent,
            DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  // The old font goes back before the DC is used further, so the bold font is not left selected
  // when it is deleted later.
  SelectObject(dc, old);
  const bool icon = TitleIcon(tip) != nullptr;
  return {extent.right - extent.left + (icon ? kTitleIconSize + kTitleGap : 0),
          std::max<int>(extent.bottom - extent.top, icon ? kTitleIconSize : 0) + kTitleGap};
}

// Both timers are stopped before the shown test, because a show timer may be pending while nothing
// is visible yet. The current tool is kept; callers that want it forgotten reset it themselves.
void Hide(Tooltip &tip)
{
  KillTimer(tip.self, kShowTimer);
  KillTimer(tip.self, kHideTimer);
  if (!tip.shown)
    return;
  tip.shown = false;
  ShowWindow(tip.self, SW_HIDE);
}

// Fetches the text, measures title and body, places the window and starts the hide timer. It may
// also be called on a visible tip, which is then measured and moved again, as TTM_TRACKPOSITION
// does.
void Show(Tooltip &tip)
{
  if (tip.current < 0 || tip.current >= static_cast<int>(tip.tools.size()) || !tip.active)
    return;
  std::wstring text = TextOf(tip, tip.tools[static_cast<size_t>(tip.current)]);
  if (text.empty()) {
    Hide(tip);
    return;
  }
  tip.shownText = text;
  HDC dc = GetDC(tip.self);
  const SIZE title = TitleExtent(tip, dc);
  HGDIOBJ old = SelectObject(dc, FontOf(tip));
  // DT_CALCRECT keeps the given width for wrapped text and grows the height; for a single line it
  // sets the width itself.
  RECT extent{0, 0, tip.maxWidth > 0 ? tip.maxWidth : 0, 0};
  UINT format = DT_CALCRECT | DT_NOPREFIX;
  format |= tip.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &extent, format);
  SelectObject(dc, old);
  ReleaseDC(tip.self, dc);
  const int padding = PaddingOf(tip);
  // The extra 2 is one pixel of border on each side. Text 100 wide gives 100 + 6 + 2 = 108 in a
  // plain tip and 100 + 16 + 2 = 118 in a balloon. Paint insets by padding + 1, which leaves the
  // same 100.
  const int width = std::max<int>(extent.right - extent.left, title.cx) + 2 * padding + 2;
  const int height = extent.bottom - extent.top + title.cy + 2 * padding + 2;
  POINT place{};
  if (tip.tracking) {
    const Tool &tool = tip.tools[static_cast<size_t>(tip.current)];
    place = tip.trackPosition;
    // A balloon points at the place from just above its left end.
    if (IsBalloon(tip) && !(tool.flags & TTF_ABSOLUTE))
      place.x -= 2 * padding;
  } else {
    GetCursorPos(&place);
    // Lowers the tip so that it does not start right at the cursor's hot spot.
    place.y += 20;
  }
  // Kept on the screen.
  place.x = std::clamp<int>(place.x, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - width));
  // The inner max keeps the upper bound from going below zero, which std::clamp requires. A tip
  // taller than the screen therefore starts at 0.
  place.y = std::clamp<int>(place.y, 0, std::max(0, GetSystemMetrics(SM_CYSCREEN) - height));
  // Shown without activation here and below, so the application's window keeps the focus.
  SetWindowPos(tip.self, HWND_TOPMOST, place.x, place.y, width, height, SWP_NOACTIVATE);
  ShowWindow(tip.self, SW_SHOWNOACTIVATE);
  InvalidateRect(tip.self, nullptr, TRUE);
  tip.shown = true;
  // TTM_POPUP can get here while the delay is still running, and the leftover timer would show the
  // tip a second time.
  KillTimer(tip.self, kShowTimer);
  // A tracking tip stays until the application takes it away.
  if (tip.tracking)
    KillTimer(tip.self, kHideTimer);
  else
    SetTimer(tip.self, kHideTimer, tip.autoPopDelay, nullptr);
}

// Moves the current tool along with the mouse. It does nothing while tracking, since the
// application then controls the tip.
void Relay(Tooltip &tip, const MSG &msg)
{
  if (tip.tracking)
    return;
  switch (msg.message) {
  case WM_MOUSEMOVE: {
    const POINT client{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    const int tool = ToolAt(tip, msg.hwnd, client);
    // Movement within one tool neither restarts the delay nor brings back a tip that has timed
    // out; the cursor has to leave first.
    if (tool == tip.current)
      return;
    // Also stops a show timer started for the previous tool.
    Hide(tip);
    tip.current = tool;
    if (tool >= 0 && tip.active)
      SetTimer(tip.self, kShowTimer, tip.initialDelay, nullptr);
    break;
  }
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_MBUTTONDOWN:
  case WM_LBUTTONUP:
  case WM_RBUTTONUP:
  case WM_MBUTTONUP:
    Hide(tip);
    // Forgetting the tool lets the next mouse move over it start the delay again.
    tip.current = -1;
    break;
  default:
    break;
  }
}

LRESULT CALLBACK SubclassedToolProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Windows whose mouse messages go to tooltips: the procedure replaced and one entry per
// subclassing tool, so that several tooltips (and several tools of one) can share a window and
// the procedure comes back when the last tool goes.
struct SubclassRecord
{
  WNDPROC super = nullptr;
  std::vector<HWND> tooltips;
};

// Guards the map below. The mutex is not recursive, so it must not be held while sending messages
// whose handlers may add or remove tools.
std::mutex &SubclassLock()
{
  static std::mutex lock;
  return lock;
}

std::map<HWND, SubclassRecord> &Subclassed()
{
  static std::map<HWND, SubclassRecord> windows;
  return windows;
}

// The window whose messages matter for a tool: its own for TTF_IDISHWND, otherwise the one that
// contains its rectangle.
HWND TargetOf(const Tool &tool)
{
  return (tool.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.id) : tool.hwnd;
}

// Replaces the window procedure only for the first tool on a window. Later ones just add an entry,
// so the saved procedure is never SubclassedToolProc by way of a second replacement.
void Subclass(Tooltip &tip, Tool &tool)
{
  HWND target = TargetOf(tool);
  if (!IsWindow(target))
    return;
  std::lock_guard<std::mutex> guard(SubclassLock());
  auto found = Subclassed().find(target);
  if (found == Subclassed().end()) {
    SubclassRecord record;
    record.super = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassedToolProc)));
    found = Subclassed().emplace(target, std::move(record)).first;
  }
  // One entry per tool, duplicates included: two tools of this tooltip on one window need two
  // Unsubclass calls.
  found->second.tooltips.push_back(tip.self);
  tool.subclassedProc = found->second.super;
  tool.subclassedBy = tip.self;
}

void Unsubclass(const Tool &tool)
{
  if (!tool.subclassedProc)
    return;
  HWND target = TargetOf(tool);
  std::lock_guard<std::mutex> guard(SubclassLock());
  auto found = Subclassed().find(target);
  if (found == Subclassed().end())
    return;
  auto &tooltips = found->second.tooltips;
  // Removes a single entry, leaving those of other tools of the same tooltip in place.
  auto entry = std::find(tooltips.begin(), tooltips.end(), tool.subclassedBy);
  if (entry != tooltips.end())
    tooltips.erase(entry);
  if (!tooltips.empty())
    return;
  // The saved procedure is put back only while ours is still the installed one; otherwise a
  // procedure set later by someone else would be overwritten.
  if (IsWindow(target) &&
      reinterpret_cast<WNDPROC>(GetWindowLongPtrW(target, GWLP_WNDPROC)) == &SubclassedToolProc)
    SetWindowLongPtrW(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(found->second.super));
  Subclassed().erase(found);
}

// Copies the record under the lock, then relays and forwards without it, because the relayed
// message and the original procedure may both come back into Subclass or Unsubclass.
LRESULT CALLBACK SubclassedToolProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  WNDPROC super = nullptr;
  std::vector<HWND> tooltips;
  {
    std::lock_guard<std::mutex> guard(SubclassLock());
    auto found = Subclassed().find(hwnd);
    if (found != Subclassed().end()) {
      super = found->second.super;
      tooltips = found->second.tooltips;
      // This is the window's last message, so the record is dropped here, before the handle value
      // can be reused. The local copy of super still serves the call below.
      if (message == WM_NCDESTROY) {
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)) == &SubclassedToolProc)
          SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
        Subclassed().erase(found);
      }
    }
  }
  if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
    // std::unique only drops neighbouring duplicates, so sorting comes first. A tooltip with three
    // tools on this window then receives each message once.
    std::sort(tooltips.begin(), tooltips.end());
    tooltips.erase(std::unique(tooltips.begin(), tooltips.end()), tooltips.end());
    // Time and point stay zero; Relay reads only the window, the message and lParam.
    MSG msg{hwnd, message, wParam, lParam, 0, {}};
    for (HWND tooltip : tooltips)
      if (IsWindow(tooltip))
        SendMessageW(tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  }
  return super ? CallWindowProcW(super, hwnd, message, wParam, lParam)
               : DefWindowProcW(hwnd, message, wParam, lParam);
}

// Leaves lpszText untouched; callers get the text through TTM_GETTEXTW.
void FillInfo(const Tool &tool, TTTOOLINFOW &info)
{
  info.uFlags = tool.flags;
  info.hwnd = tool.hwnd;
  info.uId = tool.id;
  info.rect = tool.rect;
  info.hinst = tool.instance;
  info.lParam = tool.lParam;
}

// Repeats the layout Show measured, using the same padding, title extent and wrapping choice. A
// change to one has to be made in the other, or the text will be clipped.
void Paint(Tooltip &tip)
{
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(tip.self, &ps);
  RECT client{};
  GetClientRect(tip.self, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_INFOBK));
  if (IsBalloon(tip)) {
    HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
    // The hollow brush keeps RoundRect from painting over the background just filled.
    HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    RoundRect(dc, client.left, client.top, client.right, client.bottom, 10, 10);
    SelectObject(dc, brush);
    SelectObject(dc, pen);
  } else {
    FrameRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  RECT text = client;
  InflateRect(&text, -(PaddingOf(tip) + 1), -(PaddingOf(tip) + 1));
  const SIZE title = TitleExtent(tip, dc);
  if (title.cy > 0) {
    RECT line = text;
    if (HICON icon = TitleIcon(tip)) {
      DrawIconEx(dc, line.left, line.top, icon, kTitleIconSize, kTitleIconSize, 0, nullptr, DI_NORMAL);
      line.left += kTitleIconSize + kTitleGap;
    }
    // Takes off the gap that TitleExtent added, so the title is centred on the height of the icon
    // or text alone.
    line.bottom = line.top + title.cy - kTitleGap;
    HGDIOBJ bold = SelectObject(dc, TitleFontOf(tip));
    DrawTextW(dc, tip.title.c_str(), static_cast<int>(tip.title.size()), &line,
              DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
    SelectObject(dc, bold);
    text.top += title.cy;
  }
  HGDIOBJ old = SelectObject(dc, FontOf(tip));
  UINT format = DT_NOPREFIX | (tip.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
  DrawTextW(dc, tip.shownText.c_str(), static_cast<int>(tip.shownText.size()), &text, format);
  SelectObject(dc, old);
  EndPaint(tip.self, &ps);
}

// Handles the control's messages. The first branch serves messages that arrive when there is no
// state, and creates it at WM_NCCREATE.
LRESULT CALLBACK TooltipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  Tooltip *tip = StateOf(hwnd);
  if (!tip) {
    if (message == WM_NCCREATE) {
      tip = new Tooltip;
      tip->self = hwnd;
      SetWindowLongPtrW(hwnd, kStateSlot, reinterpret_cast<LONG_PTR>(tip));
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  switch (message) {
  case TTM_ACTIVATE:
    tip->active = wParam != 0;
    if (!tip->active)
      Hide(*tip);
    return 0;
  case TTM_SETDELAYTIME: {
    // Read as signed 16 bits, so -1 restores the default, and 40000 also arrives negative and does
    // the same.
    const int value = static_cast<short>(LOWORD(lParam));
    if (wParam == TTDT_INITIAL)
      tip->initialDelay = value < 0 ? 500 : static_cast<UINT>(value);
    else if (wParam == TTDT_AUTOPOP)
      tip->autoPopDelay = value < 0 ? 5000 : static_cast<UINT>(value);
    else if (wParam == TTDT_AUTOMATIC && value >= 0) {
      tip->initialDelay = static_cast<UINT>(value);
      // The visible time is ten times the initial delay: 500 gives 5000, the same pair as the
      // defaults. Negative values are ignored in this mode.
      tip->autoPopDelay = static_cast<UINT>(value) * 10;
    }
    return 0;
  }
  case TTM_GETDELAYTIME:
    return wParam == TTDT_AUTOPOP ? tip->autoPopDelay : tip->initialDelay;
  case TTM_ADDTOOLW: {
    const auto *info = reinterpret_cast<const TTTOOLINFOW *>(lParam);
    // Accepts the shorter form of the structure that ends before lParam; anything smaller lacks
    // fields read below.
    if (!info || info->cbSize < offsetof(TTTOOLINFOW, lParam))
      return FALSE;
    Tool tool;
    tool.flags = info->uFlags;
    tool.hwnd = info->hwnd;
    tool.id = info->uId;
    tool.rect = info->rect;
    tool.instance = info->hinst;
    // lParam is read only if the caller's size covers it.
    tool.lParam = info->cbSize >= offsetof(TTTOOLINFOW, lpReserved) ? info->lParam : 0;
    StoreText(tool, info->hinst, info->lpszText);
    // Done before the tool is moved into the list, so the subclass fields travel with it.
    if (tool.flags & TTF_SUBCLASS)
      Subclass(*tip, tool);
    tip->tools.push_back(std::move(tool));
    return TRUE;
  }
  case TTM_DELTOOLW: {
    const int index = FindTool(*tip, reinterpret_cast<const TTTOOLINFOW *>(lParam));
    if (index < 0)
      return 0;
    // Deleting the current tool ends its tip. Deleting an earlier one shifts the index: with
    // current 3, removing tool 1 makes it 2.
    if (index == tip->current) {
      Hide(*tip);
      tip->current = -1;
      tip->tracking = false;
    } else if (index < tip->current) {
      --tip->current;
    }
    // Has to come before the erase, since it needs the tool's target window and subclass fields.
    Unsubclass(tip->tools[static_cast<size_t>(index)]);
    tip->tools.erase(tip->tools.begin() + index);
    return 0;
  }
  case TTM_GETTOOLCOUNT:
    return static_cast<LRESULT>(tip->tools.size());
  case TTM_NEWTOOLRECTW: {
    const auto *info = reinterpret_cast<const TTTOOLINFOW *>(lParam);
    const int index = FindTool(*tip, info);
    if (index >= 0)
      tip->tools[static_cast<size_t>(index)].rect = info->rect;
    return 0;
  }
  case TTM_GETTOOLINFOW: {
    auto *info = reinterpret_cast<TTTOOLINFOW *>(lParam);
    const int index = FindTool(*tip, info);
    if (index < 0)
      return FALSE;
    FillInfo(tip->tools[static_cast<size_t>(index)], *info);
    return TRUE;
  }
  case TTM_GETCURRENTTOOLW: {
    if (tip->current < 0)
      return FALSE;
    if (auto *info = reinterpret_cast<TTTOOLINFOW *>(lParam))
      FillInfo(tip->tools[static_cast<size_t>(tip->current)], *info);
    return TRUE;
  }
  case TTM_UPDATETIPTEXTW: {
    const auto *info = reinterpret_cast<const TTTOOLINFOW *>(lParam);
    const int index = FindTool(*tip, info);
    if (index < 0)
      return 0;
    StoreText(tip->tools[static_cast<size_t>(index)], info->hinst, info->lpszText);
    if (index == tip->current && tip->shown) {
      tip->shown = false;
      Show(*tip);
    }
    return 0;
  }
  case TTM_GETTEXTW: {
    // The caller's buffer holds wParam characters; without a count, 80 as documented.
    auto *info = reinterpret_cast<TTTOOLINFOW *>(lParam);
    const int index = FindTool(*tip, info);
    if (index < 0 || !info->lpszText)
      return 0;
    const std::wstring text = TextOf(*tip, tip->tools[static_cast<size_t>(index)]);
    const size_t capacity = wParam ? static_cast<size_t>(wParam) : 80;
    // Leaves room for the terminator: with a capacity of 80, a text of 79 is copied whole and one
    // of 80 is cut to 79.
    const size_t count = text.size() < capacity ? text.size() : capacity - 1;
    text.copy(info->lpszText, count);
    info->lpszText[count] = 0;
    return static_cast<LRESULT>(count);
  }
  case TTM_RELAYEVENT:
    if (lParam)
      Relay(*tip, *reinterpret_cast<const MSG *>(lParam));
    return 0;
  case TTM_POPUP: {
    POINT cursor{};
    GetCursorPos(&cursor);
    // Searches only when no tool is current, and stops at the first one found. The cursor is
    // converted for each tool, since tools may belong to different windows.
    for (size_t i = 0; i < tip->tools.size() && tip->current < 0; ++i) {
      const Tool &tool = tip->tools[i];
      HWND window = (tool.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.id) : tool.hwnd;
      POINT client = cursor;
      ScreenToClient(window, &client);
      if (ToolAt(*tip, window, client) == static_cast<int>(i))
        tip->current = static_cast<int>(i);
    }
    tip->shown = false;
    Show(*tip);
    return 0;
  }
  case TTM_POP:
    Hide(*tip);
    return 0;
  case TTM_TRACKACTIVATE: {
    const int index = FindTool(*tip, reinterpret_cast<const TTTOOLINFOW *>(lParam));
    if (!wParam) {
      // An info that matches no tool, null included, ends whatever is being tracked; one that
      // names a different tool changes nothing.
      if (tip->tracking && (index < 0 || index == tip->current)) {
        Hide(*tip);
        tip->tracking = false;
        tip->current = -1;
      }
      return 0;
    }
    if (index < 0 || !(tip->tools[static_cast<size_t>(index)].flags & TTF_TRACK))
      return 0;
    // Clears timers left over from mouse handling, so that neither can act on the tracking tip.
    Hide(*tip);
    tip->tracking = true;
    tip->current = index;
    Show(*tip);
    return 0;
  }
  case TTM_TRACKPOSITION:
    // The halves are read as signed, so negative coordinates survive. The position is stored even
    // when nothing is tracked and used at the next activation.
    tip->trackPosition = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (tip->tracking && tip->shown)
      Show(*tip);
    return 0;
  case TTM_SETTITLEW: {
    const auto *title = reinterpret_cast<LPCWSTR>(lParam);
    // Titles are limited to 99 characters.
    if (title && wcsnlen(title, 100) >= 100)
      return FALSE;
    tip->title = title ? title : L"";
    // An icon is not kept without a title, as TitleExtent reserves no space for it then.
    tip->titleIcon = tip->title.empty() ? TTI_NONE : wParam;
    if (tip->shown)
      Show(*tip);
    return TRUE;
  }
  case TTM_GETTITLE: {
    auto *get = reinterpret_cast<TTGETTITLE *>(lParam);
    if (!get || get->dwSize < sizeof(TTGETTITLE))
      return 0;
    // Only the standard values are reported; an application's icon handle is larger than TTI_ERROR
    // and comes back as TTI_NONE.
    get->uTitleBitmap = static_cast<UINT>(tip->titleIcon <= TTI_ERROR ? tip->titleIcon : TTI_NONE);
    if (get->pszTitle && get->cch > 0) {
      // One place is kept for the terminator: with cch 10 and a title of 12, nine characters are
      // copied.
      const size_t count = std::min<size_t>(tip->title.size(), get->cch - 1);
      tip->title.copy(get->pszTitle, count);
      get->pszTitle[count] = 0;
    }
    return 0;
  }
  case TTM_UPDATE:
    if (tip->shown) {
      tip->shown = false;
      Show(*tip);
    }
    return 0;
  case TTM_SETMAXTIPWIDTH: {
    const int previous = tip->maxWidth;
    tip->maxWidth = static_cast<int>(lParam);
    return previous;
  }
  case TTM_GETMAXTIPWIDTH:
    return tip->maxWidth;
  case WM_TIMER:
    if (wParam == kShowTimer) {
      // Window timers repeat until killed, and Show can return early without stopping this one.
      KillTimer(hwnd, kShowTimer);
      Show(*tip);
    } else if (wParam == kHideTimer) {
      Hide(*tip);
    }
    return 0;
  case WM_SETFONT:
    tip->font = reinterpret_cast<HFONT>(wParam);
    // The bold font was derived from the old font; TitleFontOf makes a new one when it is next
    // needed.
    if (tip->titleFont)
      DeleteObject(tip->titleFont);
    tip->titleFont = nullptr;
    if (LOWORD(lParam))
      InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(tip->font);
  case WM_PAINT:
    Paint(*tip);
    return 0;
  // Paint fills the whole client area, so erasing first would only add flicker.
  case WM_ERASEBKGND:
    return 1;
  case WM_MOUSEACTIVATE:
    return MA_NOACTIVATE;
  // Lets the hit test pass to the window underneath in the same thread, so a tip lying under the
  // cursor does not take the mouse from its tool.
  case WM_NCHITTEST:
    return HTTRANSPARENT;
  // The tools are unsubclassed while the list still exists, and the slot is cleared before the
  // delete, so a later message finds no state instead of a freed one.
  case WM_NCDESTROY: {
    for (const Tool &tool : tip->tools)
      Unsubclass(tool);
    SetWindowLongPtrW(hwnd, kStateSlot, 0);
    if (tip->titleFont)
      DeleteObject(tip->titleFont);
    delete tip;
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  default:
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void RegisterTooltipClass()
{
  // The static initialiser runs once, even with several threads, so repeated calls register the
  // class a single time.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
    wc.lpfnWndProc = TooltipProc;
    // Room for the state pointer that StateOf reads at kStateSlot; without it, storing the pointer
    // would fail.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = TOOLTIPS_CLASSW;
    aur::platform::user::RegisterSystemClass(wc);
    return true;
  }();
  (void)registered;
}

} // namespace

namespace aur::platform::gdi {

void RegisterTooltipWindowClass()
{
  RegisterTooltipClass();
}

} // namespace aur::platform::gdi
