/*
 * Shared plumbing that control window procedures call for registration, per-window state, talking
 * to the parent, tooltips and classic painting. A control's state hangs off a pointer in the
 * window's extra bytes, so the class must be registered with room for it before a window can hold
 * any. Colour requests and notifications go out through one lookup of the parent or owner and cope
 * with there being none. The painting helpers work on the caller's DC: text and focus drawing put
 * back the colours they change, while face drawing shrinks the caller's rectangle to the content
 * area.
 */
#include "control_base.h"

#include "commctrl.h"
#include "platform/user/window_class.h"

#include <algorithm>

namespace aur::platform::controls {

bool RegisterControlClass(const ControlClass &cls)
{
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = cls.style | CS_GLOBALCLASS;
  wc.lpfnWndProc = cls.proc;
  // A class's own extra bytes start at kControlExtraBase, after the data pointer: with 8-byte
  // pointers, extraBytes of 4 reserves 12 in total.
  wc.cbWndExtra = kControlExtraBase + cls.extraBytes;
  wc.hCursor = cls.cursor ? LoadCursorW(nullptr, cls.cursor) : nullptr;
  // A system colour stands in for a brush as its index plus one, so that index 0 is not mistaken
  // for no brush; -1 gives null, and the background is then not erased by default.
  wc.hbrBackground =
      cls.background >= 0 ? reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(cls.background + 1)) : nullptr;
  wc.lpszClassName = cls.name;
  return user::RegisterSystemClass(wc) != 0;
}

void DestroyControlData(HWND hwnd)
{
  auto *data = reinterpret_cast<ControlCommon *>(GetWindowLongPtrW(hwnd, kDataSlot));
  // The slot is cleared before the delete, so a message arriving while the destructor runs finds
  // no data instead of a half-destroyed object.
  SetWindowLongPtrW(hwnd, kDataSlot, 0);
  delete data;
}

bool HandleCommonMessage(HWND hwnd, ControlCommon &common, UINT message, WPARAM wParam, LPARAM lParam,
                         LRESULT &result)
{
  result = 0;
  switch (message) {
  case WM_SETFONT:
    common.font = reinterpret_cast<HFONT>(wParam);
    if (LOWORD(lParam))
      InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  case WM_GETFONT:
    result = reinterpret_cast<LRESULT>(common.font);
    return true;
  case WM_UPDATEUISTATE: {
    // The default procedure applies the change, so the state is read on both sides of it and a
    // repaint is queued only if the bits differ.
    const LRESULT before = SendMessageW(hwnd, WM_QUERYUISTATE, 0, 0);
    result = DefWindowProcW(hwnd, message, wParam, lParam);
    if (SendMessageW(hwnd, WM_QUERYUISTATE, 0, 0) != before)
      InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  }
  case WM_ENABLE:
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  default:
    return false;
  }
}

void AlignToParent(HWND control, int height, bool bottom)
{
  const DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
  if (style & CCS_NORESIZE)
    return;
  HWND parent = GetParent(control);
  RECT client{};
  if (!parent || !GetClientRect(parent, &client))
    return;
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (style & CCS_NOPARENTALIGN)
    flags |= SWP_NOMOVE;
  // With a client area 300 high and a bar of 20, the bottom edge puts y at 280. Under SWP_NOMOVE
  // the position is ignored and only the size takes effect.
  SetWindowPos(control, nullptr, 0, bottom ? client.bottom - height : 0, client.right, height, flags);
}

HWND NotifyTarget(HWND control)
{
  if (GetWindowLongW(control, GWL_STYLE) & WS_CHILD)
    return GetParent(control);
  return GetWindow(control, GW_OWNER);
}

HWND CreateControlTooltip(HWND control)
{
  return CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, L"", WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0,
                         0, 0, control, nullptr, nullptr, nullptr);
}

// Works as a difference between two sets: with current {1, 2} and wanted {2, 3}, tool 1 is
// deleted, 2 gets its new rectangle and 3 is added. Ids in wanted must be unique, because current
// is not updated until the loops are done. If the tooltip window is gone, current is left as it
// was.
void SyncControlTools(HWND tooltip, HWND control, std::vector<UINT_PTR> &current,
                      const std::vector<std::pair<UINT_PTR, RECT>> &wanted)
{
  if (!IsWindow(tooltip))
    return;
  auto wantedHas = [&](UINT_PTR id) {
    return std::any_of(wanted.begin(), wanted.end(), [&](const auto &tool) { return tool.first == id; });
  };
  for (UINT_PTR id : current) {
    if (wantedHas(id))
      continue;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = control;
    tool.uId = id;
    SendMessageW(tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  for (const auto &[id, rect] : wanted) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = control;
    tool.uId = id;
    tool.rect = rect;
    if (std::find(current.begin(), current.end(), id) != current.end()) {
      SendMessageW(tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    } else {
      tool.uFlags = TTF_SUBCLASS;
      tool.lpszText = LPSTR_TEXTCALLBACKW;
      SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
  }
  current.clear();
  for (const auto &tool : wanted)
    current.push_back(tool.first);
}

HBRUSH AskParentColour(HWND control, HDC hdc, UINT ctlColorMessage)
{
  HWND parent = NotifyTarget(control);
  LRESULT brush = 0;
  if (parent)
    brush = SendMessageW(parent, ctlColorMessage, reinterpret_cast<WPARAM>(hdc),
                         reinterpret_cast<LPARAM>(control));
  // The default procedure also sets colours in hdc. Whichever side supplies the brush keeps
  // ownership, so callers must not delete it.
  if (!brush)
    brush = DefWindowProcW(parent ? parent : control, ctlColorMessage, reinterpret_cast<WPARAM>(hdc),
                           reinterpret_cast<LPARAM>(control));
  return reinterpret_cast<HBRUSH>(brush);
}

// The id travels in the low word and the code in the high word: id 5 with code 2 arrives as
// 0x00020005. The send is synchronous, so the parent's handler has finished by the time this
// returns.
void NotifyCommand(HWND control, WORD code)
{
  if (HWND parent = NotifyTarget(control))
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
                 reinterpret_cast<LPARAM>(control));
}

// The parent receives only the address of hdr, so in a larger structure hdr must be the first
// member. Without a parent the answer is 0.
LRESULT NotifyParent(HWND control, NMHDR &hdr, UINT code)
{
  hdr.hwndFrom = control;
  hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  hdr.code = code;
  HWND parent = NotifyTarget(control);
  return parent ? SendMessageW(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
}

bool FocusCuesHidden(HWND control)
{
  return (SendMessageW(control, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) != 0;
}

bool AcceleratorCuesHidden(HWND control)
{
  return (SendMessageW(control, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) != 0;
}

// Results can lie outside the range: a page up from 3 with a page of 10 gives -7.
std::optional<int> ScrollCodeTarget(UINT code, int pos, int line, int page, int thumb, int last)
{
  switch (code) {
  case SB_LINEUP:
    return pos - line;
  case SB_LINEDOWN:
    return pos + line;
  case SB_PAGEUP:
    return pos - page;
  case SB_PAGEDOWN:
    return pos + page;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION:
    return thumb;
  case SB_TOP:
    return 0;
  case SB_BOTTOM:
    return last;
  default:
    return std::nullopt;
  }
}

std::wstring WindowText(HWND hwnd)
{
  // One extra character makes room for the terminator; the resize then cuts to the count actually
  // copied, since the reported length may be larger than the text.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

FontScope::FontScope(HDC hdc, HFONT font)
    : m_hdc(hdc),
      m_old(SelectObject(hdc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT)))
{
}

FontScope::~FontScope()
{
  // A null m_old means the selection failed, so there is nothing to put back. Otherwise the old
  // font returns here, and the selected one must not be deleted before then.
  if (m_old)
    SelectObject(m_hdc, m_old);
}

int DrawControlText(HDC hdc, const std::wstring &text, RECT &rect, UINT format, bool enabled, bool hidePrefix)
{
  if (hidePrefix && !(format & DT_NOPREFIX))
    format |= DT_HIDEPREFIX;
  const int mode = SetBkMode(hdc, TRANSPARENT);
  int height;
  // Measuring takes the plain path even for disabled text: nothing is drawn, and the computed size
  // has to land in the caller's rect, not in a shifted copy.
  if (enabled || (format & DT_CALCRECT)) {
    height = DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &rect, format);
  } else {
    // Embossed: a highlight one pixel down and right, the shadow colour on top.
    const COLORREF colour = GetTextColor(hdc);
    RECT shifted = rect;
    OffsetRect(&shifted, 1, 1);
    SetTextColor(hdc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &shifted, format);
    SetTextColor(hdc, GetSysColor(COLOR_BTNSHADOW));
    height = DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &rect, format);
    SetTextColor(hdc, colour);
  }
  SetBkMode(hdc, mode);
  return height;
}

SIZE ImageSizeOf(HANDLE image, UINT type)
{
  if (!image)
    return SIZE{0, 0};
  if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
    ICONINFO info{};
    if (!GetIconInfo(static_cast<HICON>(image), &info))
      return SIZE{0, 0};
    BITMAP bm{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bm), &bm);
    // A monochrome icon's mask holds the AND and XOR halves one above the other.
    const SIZE size{bm.bmWidth, info.hbmColor ? bm.bmHeight : bm.bmHeight / 2};
    // GetIconInfo creates both bitmaps for the caller, so they are deleted here or each call would
    // leak them.
    if (info.hbmColor)
      DeleteObject(info.hbmColor);
    if (info.hbmMask)
      DeleteObject(info.hbmMask);
    return size;
  }
  BITMAP bm{};
  if (!GetObjectW(image, sizeof(bm), &bm))
    return SIZE{0, 0};
  return SIZE{bm.bmWidth, bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight};
}

// The frames nest, so the order matters. A default, pressed button of (0,0)-(75,23) loses one
// pixel per side to the dark frame, one to the shadow frame and one to padding, giving
// (3,3)-(72,20), then shifts to (4,4)-(73,21). Pressed returns early and so wins over checked and
// flat.
void DrawPushFace(HDC hdc, RECT &rect, UINT flags)
{
  if (flags & kFaceDefault) {
    FrameRect(hdc, &rect, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&rect, -1, -1);
  }
  if (flags & kFacePressed) {
    FrameRect(hdc, &rect, GetSysColorBrush(COLOR_BTNSHADOW));
    InflateRect(&rect, -1, -1);
    FillRect(hdc, &rect, GetSysColorBrush(COLOR_BTNFACE));
    InflateRect(&rect, -1, -1);
    OffsetRect(&rect, 1, 1);
    return;
  }
  UINT state = DFCS_BUTTONPUSH;
  if (flags & kFaceChecked)
    state |= DFCS_PUSHED | DFCS_CHECKED;
  if (flags & kFaceFlat)
    state |= DFCS_FLAT;
  DrawFrameControl(hdc, &rect, DFC_BUTTON, state);
  InflateRect(&rect, -2, -2);
  if (flags & kFaceChecked)
    OffsetRect(&rect, 1, 1);
}

void DrawFocusFrame(HDC hdc, const RECT &rect)
{
  // The dotted pattern takes its colours from the DC, where the parent may have set others for the
  // text. DrawFocusRect combines by XOR, so a second call on the same rectangle erases the first.
  const COLORREF text = SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
  const COLORREF back = SetBkColor(hdc, GetSysColor(COLOR_BTNFACE));
  DrawFocusRect(hdc, &rect);
  SetTextColor(hdc, text);
  SetBkColor(hdc, back);
}

void FillBackground(HDC hdc, const RECT &rect, HBRUSH brush)
{
  FillRect(hdc, &rect, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
}

} // namespace aur::platform::controls
