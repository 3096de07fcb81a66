// The status bar class ("msctls_statusbar32"): a row of parts along the parent's bottom edge
// (or top, CCS_TOP), each with a text, an icon and a tip, or one part of its own in simple
// mode; owner-drawn parts are painted by the parent (WM_DRAWITEM). The bar places itself at
// WM_SIZE, which its parent forwards.
#include "commctrl.h"
#include "control_base.h"
#include "control_classes.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace aur::platform::controls {

namespace {

// SB_SETPARTS refuses a count above this and leaves the present parts as they are.
constexpr int kMaxParts = 256;
// PartRect lays the parts out with these values and SB_GETBORDERS reports them, so a parent that
// computes part edges from the reply stays in step with the painting.
constexpr int kBorderX = 0, kBorderY = 2, kGap = 2;

struct Part
{
  std::wstring text;
  UINT type{0}; // SBT_* drawing type
  // Takes the place of the text for an SBT_OWNERDRAW part: it goes to the parent as itemData and
  // comes back unchanged from SB_GETTEXTW.
  LPARAM ownerData{0};
  HICON icon{nullptr};
  std::wstring tip;
  // Right edge in client coordinates; a negative value stretches the part to the bar's end, short
  // of the grip.
  int right{-1};
};

struct StatusData : ControlCommon
{
  // Holds at least one part: it starts with one and SB_SETPARTS refuses a count of zero or less.
  // WM_CREATE and WM_SETTEXT index parts[0] unchecked because of it.
  std::vector<Part> parts{Part{}};
  // Kept apart from the parts, so switching simple mode on and off loses neither side's text.
  // Messages reach it by the index SB_SIMPLEID.
  Part simplePart;
  bool simple{false};
  int minHeight{0};
  COLORREF background{CLR_DEFAULT};
  HWND tooltip{nullptr}; // SBARS_TOOLTIPS: shows the parts' tip texts
  std::vector<UINT_PTR> tools;
};

int GripWidth(HWND hwnd)
{
  return (StyleOf(hwnd) & SBARS_SIZEGRIP) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
}

// The part's rectangle in client coordinates; false for a part that does not exist.
bool PartRect(HWND hwnd, const StatusData &data, int index, RECT &rect)
{
  RECT client{};
  GetClientRect(hwnd, &client);
  // The grip's width is taken off here only for parts that run to the end; a part with an explicit
  // edge is cut at the client edge instead.
  const int limit = client.right - GripWidth(hwnd);
  // In simple mode the index does not matter: the answer is the whole strip, so InvalidatePart
  // then repaints the full bar.
  if (data.simple || index == SB_SIMPLEID) {
    rect = RECT{kBorderX, kBorderY, limit, client.bottom};
    return data.simple || index == SB_SIMPLEID;
  }
  if (index < 0 || static_cast<size_t>(index) >= data.parts.size())
    return false;
  int left = kBorderX;
  // Each left edge depends on the edge before it, so the walk starts at part 0. With a client
  // width of 300, a 17-pixel grip and rights of 100, 200 and -1, the parts span 0 to 100, 102 to
  // 200 and 202 to 283.
  for (int i = 0; i <= index; ++i) {
    const int right = data.parts[static_cast<size_t>(i)].right;
    const int edge = right < 0 ? limit : std::min(right, client.right);
    // An edge that lies left of the part's start gives an empty rectangle rather than an inverted
    // one; Paint skips such parts.
    if (i == index)
      rect = RECT{left, kBorderY, std::max(left, edge), client.bottom};
    left = edge + kGap;
  }
  return true;
}

// The tallest of the font, the small icon and the requested minimum decides, plus 8 pixels for
// borders and margin: a 16-pixel font and icon with no minimum give 24.
int BarHeight(HWND hwnd, const StatusData &data)
{
  HDC hdc = GetDC(hwnd);
  TEXTMETRICW tm{};
  {
    // The inner block ends this object's life before ReleaseDC, while its device context is still
    // held.
    FontScope font(hdc, data.font);
    GetTextMetricsW(hdc, &tm);
  }
  ReleaseDC(hwnd, hdc);
  const int icon = GetSystemMetrics(SM_CYSMICON);
  return std::max<int>({static_cast<int>(tm.tmHeight), icon, data.minHeight}) + 2 * kBorderY + 4;
}

void PlaceInParent(HWND hwnd, const StatusData &data)
{
  // CCS_BOTTOM is 3 and contains the bit of CCS_TOP, which is 1, so the two bits are masked and
  // compared as one value. Only exactly 1 puts the bar at the top; a style with neither bit lands
  // at the bottom.
  AlignToParent(hwnd, BarHeight(hwnd, data), (StyleOf(hwnd) & CCS_BOTTOM) != CCS_TOP);
}

// The pointer leads into data.parts, so it must not be kept across SB_SETPARTS, whose resize may
// move the elements.
Part *PartOf(StatusData &data, int index)
{
  if (index == SB_SIMPLEID)
    return &data.simplePart;
  if (index < 0 || static_cast<size_t>(index) >= data.parts.size())
    return nullptr;
  return &data.parts[static_cast<size_t>(index)];
}

void InvalidatePart(HWND hwnd, const StatusData &data, int index)
{
  RECT r{};
  if (PartRect(hwnd, data, index, r))
    InvalidateRect(hwnd, &r, TRUE);
}

void PaintPart(HWND hwnd, HDC hdc, const Part &part, int index, RECT r)
{
  // BF_ADJUST shrinks r to the inside of the edge, so both the owner's drawing and the text below
  // stay off the border.
  if (!(part.type & SBT_NOBORDERS))
    DrawEdge(hdc, &r, (part.type & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  if (part.type & SBT_OWNERDRAW) {
    DRAWITEMSTRUCT draw{
        0, static_cast<UINT>(GetDlgCtrlID(hwnd)), static_cast<UINT>(index), ODA_DRAWENTIRE, 0, hwnd, hdc,
        r, static_cast<ULONG_PTR>(part.ownerData)};
    // SendMessageW returns only when the parent has finished drawing, which the struct on this
    // stack and the borrowed device context both need.
    SendMessageW(NotifyTarget(hwnd), WM_DRAWITEM, draw.CtlID, reinterpret_cast<LPARAM>(&draw));
    return;
  }
  RECT text = r;
  text.left += 2;
  if (part.icon) {
    const int size = GetSystemMetrics(SM_CXSMICON);
    DrawIconEx(hdc, text.left, text.top + (text.bottom - text.top - size) / 2, part.icon, size, size, 0,
               nullptr, DI_NORMAL);
    text.left += size + 2;
  }
  // Tabs split the text into a left, a centred and a right-aligned piece.
  const UINT base = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
  static constexpr UINT kAlign[3] = {DT_LEFT, DT_CENTER, DT_RIGHT};
  size_t start = 0;
  // "A\tB\tC" draws A left, B centred and C right, all in the same rectangle. The test is <=
  // because a text ending in a tab leaves start equal to the size, where substr still validly
  // gives an empty piece.
  for (int piece = 0; piece < 3 && start <= part.text.size(); ++piece) {
    size_t tab = (part.type & SBT_NOTABPARSING) ? std::wstring::npos : part.text.find(L'\t', start);
    // The third piece takes all that is left, further tabs included.
    if (piece == 2)
      tab = std::wstring::npos;
    const std::wstring chunk =
        part.text.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start);
    RECT area = text;
    area.right -= 2;
    DrawTextW(hdc, chunk.c_str(), static_cast<int>(chunk.size()), &area, base | kAlign[piece]);
    if (tab == std::wstring::npos)
      break;
    start = tab + 1;
  }
}

void Paint(HWND hwnd, StatusData &data)
{
  PAINTSTRUCT ps{};
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc)
    return;
  RECT client{};
  GetClientRect(hwnd, &client);
  // The system brush is shared and must not be deleted; the one from CreateSolidBrush belongs to
  // this function and is deleted after the fill.
  HBRUSH brush =
      data.background == CLR_DEFAULT ? GetSysColorBrush(COLOR_BTNFACE) : CreateSolidBrush(data.background);
  FillRect(hdc, &client, brush);
  if (data.background != CLR_DEFAULT)
    DeleteObject(brush);
  FontScope font(hdc, data.font);
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
  if (data.simple) {
    RECT r{};
    PartRect(hwnd, data, SB_SIMPLEID, r);
    PaintPart(hwnd, hdc, data.simplePart, SB_SIMPLEID, r);
  } else {
    for (size_t i = 0; i < data.parts.size(); ++i) {
      RECT r{};
      if (PartRect(hwnd, data, static_cast<int>(i), r) && r.right > r.left)
        PaintPart(hwnd, hdc, data.parts[i], static_cast<int>(i), r);
    }
  }
  if (StyleOf(hwnd) & SBARS_SIZEGRIP) {
    const int size = GetSystemMetrics(SM_CXVSCROLL);
    RECT grip{client.right - size, client.bottom - size, client.right, client.bottom};
    DrawFrameControl(hdc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  }
  EndPaint(hwnd, &ps);
}

// The top-level window the grip sizes: sizable and neither maximised nor minimised; null else.
HWND SizableTop(HWND hwnd)
{
  // GA_ROOT climbs the whole parent chain, so a bar nested in child windows still finds the outer
  // frame.
  HWND top = GetAncestor(hwnd, GA_ROOT);
  const DWORD style = top ? static_cast<DWORD>(GetWindowLongW(top, GWL_STYLE)) : 0;
  return (style & WS_THICKFRAME) && !(style & (WS_MAXIMIZE | WS_MINIMIZE)) ? top : nullptr;
}

// One tool per part (id = part index) while the bar shows its parts.
void SyncTips(HWND hwnd, StatusData &data)
{
  if (!data.tooltip)
    return;
  std::vector<std::pair<UINT_PTR, RECT>> wanted;
  // In simple mode the list stays empty, so no part is asked to have a tool.
  if (!data.simple)
    for (size_t i = 0; i < data.parts.size(); ++i) {
      RECT r{};
      if (PartRect(hwnd, data, static_cast<int>(i), r))
        wanted.emplace_back(i, r);
    }
  SyncControlTools(data.tooltip, hwnd, data.tools, wanted);
}

void Click(HWND hwnd, StatusData &data, LPARAM lParam, UINT code)
{
  NMMOUSE mouse{};
  mouse.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // Stays -1 when the click falls in a gap or past the last part.
  mouse.dwItemSpec = static_cast<DWORD_PTR>(-1);
  if (data.simple) {
    mouse.dwItemSpec = SB_SIMPLEID;
  } else {
    for (size_t i = 0; i < data.parts.size(); ++i) {
      RECT r{};
      if (PartRect(hwnd, data, static_cast<int>(i), r) && PtInRect(&r, mouse.pt)) {
        mouse.dwItemSpec = i;
        break;
      }
    }
  }
  // The header is the first member of NMMOUSE, so the parent can cast the NMHDR pointer it gets
  // back to the whole struct and read the part index.
  NotifyParent(hwnd, mouse.hdr, code);
}

// MAKELONG(length, type) of a part's text, copying it when a buffer is given (it has room for
// the whole text, as callers size it by SB_GETTEXTLENGTH).
LRESULT TextOf(const Part &part, LPWSTR buffer)
{
  // An owner-drawn part has no text, so the result is the parent's own value instead of a length
  // and type, and the buffer gets an empty string.
  if (part.type & SBT_OWNERDRAW) {
    if (buffer)
      buffer[0] = 0;
    return part.ownerData;
  }
  if (buffer) {
    wmemcpy(buffer, part.text.data(), part.text.size());
    buffer[part.text.size()] = 0;
  }
  // "Ready" with SBT_POPOUT (0x0200) gives 0x02000005. The length is capped at 0xFFFF so that a
  // longer text does not wrap to a small number.
  return MAKELONG(static_cast<WORD>(std::min<size_t>(part.text.size(), 0xFFFF)),
                  static_cast<WORD>(part.type));
}

LRESULT CALLBACK StatusProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  StatusData *data = nullptr;
  LRESULT result = 0;
  // The cases below use data without a check, so a message that passes this point must have it
  // set.
  if (BeginControlMessage(hwnd, message, wParam, lParam, data, result))
    return result;
  switch (message) {
  case WM_CREATE:
    data->parts[0].text = WindowText(hwnd); // the creation text is part 0's
    if (StyleOf(hwnd) & SBARS_TOOLTIPS)
      data->tooltip = CreateControlTooltip(hwnd);
    // Placement comes before the tools, since their rectangles are computed from the client size
    // it sets.
    PlaceInParent(hwnd, *data);
    SyncTips(hwnd, *data);
    return 0;
  case WM_DESTROY:
    if (data->tooltip)
      DestroyWindow(data->tooltip);
    // Cleared so that SyncTips and WM_NOTIFY do nothing if a later message still reaches them.
    data->tooltip = nullptr;
    return 0;
  case WM_SIZE:
    // Sent by the parent on its own resizing: the bar places itself again.
    PlaceInParent(hwnd, *data);
    SyncTips(hwnd, *data);
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
  case WM_NOTIFY: {
    auto *info = reinterpret_cast<NMTTDISPINFOW *>(lParam);
    if (!info || !data->tooltip || info->hdr.hwndFrom != data->tooltip ||
        info->hdr.code != static_cast<UINT>(TTN_GETDISPINFOW))
      return 0;
    // SyncTips uses the part index as tool id, so idFrom leads straight back to the part; an id
    // past the end gives no tip.
    const Part *part = info->hdr.idFrom < data->parts.size() ? &data->parts[info->hdr.idFrom] : nullptr;
    // The pointer goes into the part's own string without a copy, so it holds only until that tip
    // is changed or the part dropped.
    info->lpszText = part && !data->simple ? const_cast<LPWSTR>(part->tip.c_str()) : info->szText;
    return 0;
  }
  case WM_PAINT:
    Paint(hwnd, *data);
    return 0;
  case WM_ERASEBKGND:
    // Paint fills the whole client area itself; erasing first would only add flicker.
    return 1;
  case WM_SETTEXT: {
    data->parts[0].text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
    InvalidatePart(hwnd, *data, 0);
    // The default handler stores the window text as well, so WM_GETTEXT answers with the same
    // string as part 0.
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  case WM_NCHITTEST: {
    if (StyleOf(hwnd) & SBARS_SIZEGRIP) {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(hwnd, &pt);
      RECT client{};
      GetClientRect(hwnd, &client);
      // Answering HTBOTTOMRIGHT makes the system show the sizing cursor and send the press as
      // WM_NCLBUTTONDOWN. With no sizable window above, the strip counts as plain client area and
      // gives clicks.
      if (pt.x >= client.right - GetSystemMetrics(SM_CXVSCROLL) && SizableTop(hwnd))
        return HTBOTTOMRIGHT;
    }
    return HTCLIENT;
  }
  case WM_NCLBUTTONDOWN:
    // A press on the grip sizes the top-level window by its bottom-right corner.
    if (wParam == HTBOTTOMRIGHT) {
      // Both messages carry the cursor in screen coordinates, so lParam passes through unchanged.
      if (HWND top = SizableTop(hwnd))
        SendMessageW(top, WM_SYSCOMMAND, SC_SIZE | WMSZ_BOTTOMRIGHT, lParam);
      // Not passed to DefWindowProcW, which would start sizing the bar itself instead of its
      // top-level window.
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  case WM_LBUTTONUP:
    Click(hwnd, *data, lParam, NM_CLICK);
    return 0;
  case WM_LBUTTONDBLCLK:
    Click(hwnd, *data, lParam, NM_DBLCLK);
    return 0;
  case WM_RBUTTONUP:
    Click(hwnd, *data, lParam, NM_RCLICK);
    return 0;
  case SB_SETPARTS: {
    const int count = static_cast<int>(wParam);
    const int *rights = reinterpret_cast<const int *>(lParam);
    if (count <= 0 || count > kMaxParts || !rights)
      return FALSE;
    // Parts that remain keep their text, icon and tip. Dropped parts do not destroy their icons,
    // which stay the caller's to free.
    data->parts.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      data->parts[static_cast<size_t>(i)].right = rights[i];
    SyncTips(hwnd, *data);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
  }
  case SB_GETPARTS: {
    int *rights = reinterpret_cast<int *>(lParam);
    // Copies no more edges than the caller has room for or the bar has parts, yet returns the full
    // count, so a null array serves to ask for the number alone.
    if (rights)
      for (size_t i = 0; i < std::min<size_t>(wParam, data->parts.size()); ++i)
        rights[i] = data->parts[i].right;
    return static_cast<LRESULT>(data->parts.size());
  }
  case SB_GETBORDERS: {
    int *borders = reinterpret_cast<int *>(lParam);
    if (!borders)
      return FALSE;
    borders[0] = kBorderX;
    borders[1] = kBorderY;
    borders[2] = kGap;
    return TRUE;
  }
  case SB_SETMINHEIGHT:
    // Only stored: the height changes at the next placement, so the parent follows this with
    // WM_SIZE.
    data->minHeight = static_cast<int>(wParam);
    return 0;
  case SB_SIMPLE:
    if (data->simple != (wParam != 0)) {
      data->simple = wParam != 0;
      SyncTips(hwnd, *data);
      InvalidateRect(hwnd, nullptr, TRUE);
    }
    return 0;
  case SB_ISSIMPLE:
    return data->simple;
  case SB_GETRECT: {
    RECT *rect = reinterpret_cast<RECT *>(lParam);
    const int index = static_cast<int>(wParam);
    if (!rect || data->simple || index < 0 || static_cast<size_t>(index) >= data->parts.size())
      return FALSE;
    return PartRect(hwnd, *data, index, *rect);
  }
  case SB_SETTEXTW: {
    // The low byte is the index and the next byte the drawing type: 0x0102 sets part 2 with
    // SBT_NOBORDERS.
    const int index = static_cast<int>(wParam & 0xFF);
    Part *part = PartOf(*data, index);
    if (!part)
      return FALSE;
    part->type = static_cast<UINT>(wParam & 0xFF00);
    if (part->type & SBT_OWNERDRAW) {
      part->ownerData = lParam;
      part->text.clear();
    } else {
      part->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
    }
    InvalidatePart(hwnd, *data, index);
    return TRUE;
  }
  case SB_GETTEXTW:
  case SB_GETTEXTLENGTHW: {
    const Part *part = PartOf(*data, static_cast<int>(wParam & 0xFF));
    if (!part)
      return 0;
    return TextOf(*part, message == SB_GETTEXTW ? reinterpret_cast<LPWSTR>(lParam) : nullptr);
  }
  case SB_SETICON: {
    // Both -1 and SB_SIMPLEID name the simple part here.
    Part *part = PartOf(*data, static_cast<int>(wParam == static_cast<WPARAM>(-1) ? SB_SIMPLEID : wParam));
    if (!part)
      return FALSE;
    part->icon = reinterpret_cast<HICON>(lParam);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
  }
  case SB_GETICON: {
    const Part *part =
        PartOf(*data, static_cast<int>(wParam == static_cast<WPARAM>(-1) ? SB_SIMPLEID : wParam));
    return part ? reinterpret_cast<LRESULT>(part->icon) : 0;
  }
  case SB_SETTIPTEXTW: {
    Part *part = PartOf(*data, static_cast<int>(wParam));
    if (!part)
      return FALSE;
    // No SyncTips is needed: WM_NOTIFY reads the tip at the moment the tooltip asks.
    part->tip = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
    return TRUE;
  }
  case SB_GETTIPTEXTW: {
    // The buffer's size comes in the high word: the tip is cut to it, never written past it.
    const Part *part = PartOf(*data, static_cast<int>(LOWORD(wParam)));
    LPWSTR buffer = reinterpret_cast<LPWSTR>(lParam);
    const size_t size = HIWORD(wParam);
    if (!part || !buffer || size == 0)
      return 0;
    // One place is kept for the terminator: a size of 5 cuts "Printer" to "Prin" and returns 4.
    // Size 0 was refused above, as size - 1 would wrap to a huge count.
    const size_t count = std::min(part->tip.size(), size - 1);
    wmemcpy(buffer, part->tip.data(), count);
    buffer[count] = 0;
    return static_cast<LRESULT>(count);
  }
  case SB_SETBKCOLOR: {
    const COLORREF old = data->background;
    data->background = static_cast<COLORREF>(lParam);
    InvalidateRect(hwnd, nullptr, TRUE);
    return static_cast<LRESULT>(old);
  }
  default:
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

} // namespace

// Must run before the first window of the class is created.
void RegisterStatusBarClass()
{
  ControlClass cls;
  cls.name = STATUSCLASSNAMEW;
  cls.proc = StatusProc;
  RegisterControlClass(cls);
}

} // namespace aur::platform::controls
