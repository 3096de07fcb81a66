// The "SysHeader32" class: a row of column captions with dividers that the mouse drags
// (HDN_BEGINTRACKW may refuse, HDN_TRACKW follows, HDN_ENDTRACKW ends), clicks reported as
// HDN_ITEMCLICKW when the items are buttons, sort arrows and the classic raised look.
#include "commctrl.h"
#include "control_base.h"
#include "control_classes.h"
#include "control_proc.h"

#include <algorithm>
#include <string>
#include <vector>

namespace aur::platform::controls {

namespace {

// Pixels either side of an item's right edge where a press grabs the divider.
constexpr int kDividerGrip = 4;
constexpr int kTextMargin = 6;
// Taken off the right of the caption of a sorted item, whether or not the item is wide enough for
// the arrow to be drawn.
constexpr int kArrowRoom = 16;

// The initial values stand for whatever the mask of an inserted item leaves out.
struct HeaderItem
{
  std::wstring text;
  int width{0};
  int fmt{HDF_LEFT | HDF_STRING};
  LPARAM param{0};
  int image{-1};
};

// What the held mouse button is doing: moving a divider, or pressing an item that acts as a
// button.
enum class Drag
{
  None,
  Divider,
  Press,
};

// State of one header window. The drag fields have meaning only while drag is not None;
// WM_LBUTTONDOWN fills them and EndDrag clears them.
struct HeaderData : ControlCommon
{
  // The font's height as last measured, and for which font: every layout asks for it.
  mutable HFONT measuredFont{reinterpret_cast<HFONT>(-1)};
  mutable int textHeight{0};
  std::vector<HeaderItem> items;
  HIMAGELIST images{nullptr};
  Drag drag{Drag::None};
  int dragItem{-1};
  int dragStartWidth{0};
  int dragOffset{0}; // mouse x minus the item's right edge at the press
  bool pressedInside{false};
};

// Positions are not stored but summed from the widths, so a changed width moves all later items at
// once. The index may equal the item count, which gives the right end of the last item, but must
// not exceed it.
int ItemLeft(const HeaderData &d, int index)
{
  int x = 0;
  for (int i = 0; i < index; ++i)
    x += d.items[static_cast<size_t>(i)].width;
  return x;
}

RECT ItemRect(HWND hwnd, const HeaderData &d, int index)
{
  RECT client;
  GetClientRect(hwnd, &client);
  const int left = ItemLeft(d, index);
  return RECT{left, 0, left + d.items[static_cast<size_t>(index)].width, client.bottom};
}

int TextHeight(HWND hwnd, const HeaderData &d)
{
  if (d.measuredFont == d.font)
    return d.textHeight;
  HDC hdc = GetDC(hwnd);
  // Used when the metrics cannot be read.
  int height = 13;
  {
    // The inner block ends the font's scope before the device context is released.
    FontScope font(hdc, d.font);
    TEXTMETRICW tm{};
    if (GetTextMetricsW(hdc, &tm))
      height = tm.tmHeight;
  }
  ReleaseDC(hwnd, hdc);
  d.measuredFont = d.font;
  d.textHeight = height;
  return height;
}

// HHT_* flags and the item for a client point; a divider belongs to the item on its left,
// the last one first, so that a zero-width item can be widened again.
UINT HitTest(HWND hwnd, const HeaderData &d, POINT pt, int &item)
{
  RECT client;
  GetClientRect(hwnd, &client);
  item = -1;
  UINT flags = 0;
  if (pt.y < client.top)
    flags |= HHT_ABOVE;
  if (pt.y >= client.bottom)
    flags |= HHT_BELOW;
  // Outside the client area the flags can combine, such as above and to the left, and no item is
  // reported.
  if (pt.x < client.left)
    flags |= HHT_TOLEFT;
  if (pt.x >= client.right)
    flags |= HHT_TORIGHT;
  if (flags)
    return flags;
  for (int i = static_cast<int>(d.items.size()) - 1; i >= 0; --i) {
    const int right = ItemLeft(d, i) + d.items[static_cast<size_t>(i)].width;
    // An edge at 100 is grabbed from 96 to 103. Dividers are tried before items, so an item
    // between two edges 8 pixels apart or less has no part left to press.
    if (pt.x >= right - kDividerGrip && pt.x < right + kDividerGrip) {
      item = i;
      return HHT_ONDIVIDER;
    }
  }
  int left = 0;
  for (size_t i = 0; i < d.items.size(); ++i) {
    if (pt.x >= left && pt.x < left + d.items[i].width) {
      item = static_cast<int>(i);
      return HHT_ONHEADER;
    }
    left += d.items[i].width;
  }
  return HHT_NOWHERE;
}

// Fills only the fields the caller's mask asks for. Text is cut to the caller's buffer with its
// terminator: with room for 4, "Name" comes back as "Nam".
void FillItem(const HeaderItem &item, HDITEMW &out)
{
  if (out.mask & HDI_WIDTH)
    out.cxy = item.width;
  if (out.mask & HDI_FORMAT)
    out.fmt = item.fmt;
  if (out.mask & HDI_LPARAM)
    out.lParam = item.param;
  if (out.mask & HDI_IMAGE)
    out.iImage = item.image;
  if ((out.mask & HDI_TEXT) && out.pszText && out.cchTextMax > 0) {
    const size_t n = std::min(item.text.size(), static_cast<size_t>(out.cchTextMax - 1));
    std::copy_n(item.text.data(), n, out.pszText);
    out.pszText[n] = 0;
  }
}

// Serves both insertion and change. Fields outside the mask keep their value, and a negative width
// becomes 0.
void ApplyItem(HeaderItem &item, const HDITEMW &in)
{
  if (in.mask & HDI_WIDTH)
    item.width = std::max(0, in.cxy);
  if (in.mask & HDI_FORMAT)
    item.fmt = in.fmt;
  if (in.mask & HDI_LPARAM)
    item.param = in.lParam;
  if (in.mask & HDI_IMAGE)
    item.image = in.iImage;
  // LPSTR_TEXTCALLBACKW is a marker and not a readable string, so it is stored as empty text, as a
  // null pointer is.
  if (in.mask & HDI_TEXT)
    item.text = (in.pszText && in.pszText != LPSTR_TEXTCALLBACKW) ? in.pszText : L"";
}

// Returns the parent's answer. For the changing, begin-track and track notifications, callers take
// a nonzero answer as a refusal.
LRESULT Notify(HWND hwnd, UINT code, int item, int button, HDITEMW *pitem)
{
  NMHEADERW nm{};
  nm.iItem = item;
  nm.iButton = button;
  nm.pitem = pitem;
  return NotifyParent(hwnd, nm.hdr, code);
}

// Changes an item as HDM_SETITEMW does: HDN_ITEMCHANGINGW may refuse, HDN_ITEMCHANGEDW follows.
bool SetItem(HWND hwnd, HeaderData &d, int index, HDITEMW change)
{
  // The change is a copy whose address goes to the parent, so an edit made while handling
  // HDN_ITEMCHANGINGW is what gets applied, and the caller's structure stays untouched.
  if (index < 0 || index >= static_cast<int>(d.items.size()))
    return false;
  if (Notify(hwnd, HDN_ITEMCHANGINGW, index, 0, &change))
    return false;
  ApplyItem(d.items[static_cast<size_t>(index)], change);
  Notify(hwnd, HDN_ITEMCHANGEDW, index, 0, &change);
  InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

// Goes through SetItem, so the parent can refuse or alter a dragged width like any other change.
void SetWidth(HWND hwnd, HeaderData &d, int index, int width)
{
  HDITEMW change{};
  change.mask = HDI_WIDTH;
  change.cxy = width;
  SetItem(hwnd, d, index, change);
}

// Subtracting the offset keeps the divider from jumping to the pointer. With the left edge at 100,
// a width of 50 and a press at 152, the offset is 2; moving to 172 gives 172 - 2 - 100 = 70.
// Dragging past the left edge gives 0.
int TrackWidth(const HeaderData &d, int x)
{
  return std::max(0, x - d.dragOffset - ItemLeft(d, d.dragItem));
}

void DrawSortArrow(HDC hdc, const RECT &r, bool up)
{
  const int cx = r.left + (r.right - r.left) / 2;
  const int cy = r.top + (r.bottom - r.top) / 2;
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DHILIGHT));
  HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DSHADOW));
  HGDIOBJ old = SelectObject(hdc, dark);
  // A hollow classic triangle of 7 pixels: shadow on the left, light on the right.
  if (up) {
    MoveToEx(hdc, cx, cy - 3, nullptr);
    LineTo(hdc, cx - 4, cy + 4);
    SelectObject(hdc, light);
    LineTo(hdc, cx + 4, cy + 4);
    LineTo(hdc, cx, cy - 3);
  } else {
    MoveToEx(hdc, cx + 4, cy - 3, nullptr);
    SelectObject(hdc, dark);
    LineTo(hdc, cx - 4, cy - 3);
    LineTo(hdc, cx, cy + 4);
    SelectObject(hdc, light);
    LineTo(hdc, cx + 4, cy - 3);
  }
  // The old pen goes back first, because a pen should not be deleted while it is selected.
  SelectObject(hdc, old);
  DeleteObject(light);
  DeleteObject(dark);
}

void Paint(HWND hwnd, HeaderData &d, HDC hdc)
{
  RECT client;
  GetClientRect(hwnd, &client);
  NMCUSTOMDRAW cd{};
  cd.dwDrawStage = CDDS_PREPAINT;
  cd.hdc = hdc;
  cd.rc = client;
  // The parent is asked once, before anything is drawn, and can take over the whole painting with
  // CDRF_SKIPDEFAULT.
  const LRESULT answer = NotifyParent(hwnd, cd.hdr, NM_CUSTOMDRAW);
  if (answer & CDRF_SKIPDEFAULT)
    return;
  FontScope font(hdc, d.font);
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
  const bool buttons = (StyleOf(hwnd) & HDS_BUTTONS) != 0;
  int left = 0;
  for (size_t i = 0; i < d.items.size(); ++i) {
    const HeaderItem &item = d.items[i];
    RECT r{left, 0, left + item.width, client.bottom};
    left = r.right;
    if (item.width <= 0)
      continue;
    // The item looks pressed only while the pointer is over it, so the look tells whether
    // releasing now would click.
    const bool pressed =
        buttons && d.drag == Drag::Press && d.dragItem == static_cast<int>(i) && d.pressedInside;
    FillRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = r;
    if (pressed)
      FrameRect(hdc, &edge, GetSysColorBrush(COLOR_3DSHADOW));
    else
      DrawEdge(hdc, &edge, EDGE_RAISED, BF_RECT | BF_SOFT);
    RECT text = r;
    InflateRect(&text, -kTextMargin, 0);
    if (pressed)
      OffsetRect(&text, 1, 1);
    const bool sorted = (item.fmt & (HDF_SORTUP | HDF_SORTDOWN)) != 0;
    if (sorted)
      text.right -= kArrowRoom;
    if (d.images && (item.fmt & HDF_IMAGE) && item.image >= 0) {
      int cx = 0, cy = 0;
      ImageList_GetIconSize(d.images, &cx, &cy);
      ImageList_Draw(d.images, item.image, hdc, text.left, text.top + (text.bottom - text.top - cy) / 2,
                     ILD_TRANSPARENT);
      // The caption starts after the image and a gap of 2 pixels.
      text.left += cx + 2;
    }
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    if ((item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT)
      format |= DT_RIGHT;
    else if ((item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER)
      format |= DT_CENTER;
    // Margins, arrow room and image can use up a narrow item, leaving no space for text.
    if (text.right > text.left)
      DrawTextW(hdc, item.text.c_str(), static_cast<int>(item.text.size()), &text, format);
    // Needs more than 22 pixels. The arrow's rectangle then runs from 18 to 6 pixels before the
    // right edge.
    if (sorted && r.right - r.left > kArrowRoom + kTextMargin) {
      RECT arrow{r.right - kTextMargin - kArrowRoom + 4, r.top, r.right - kTextMargin, r.bottom};
      DrawSortArrow(hdc, arrow, (item.fmt & HDF_SORTUP) != 0);
    }
  }
  // The strip after the last item is drawn as one more raised panel, so the whole client area is
  // covered.
  if (left < client.right) {
    RECT rest{left, 0, client.right, client.bottom};
    FillRect(hdc, &rest, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(hdc, &rest, EDGE_RAISED, BF_RECT | BF_SOFT);
  }
}

// Ends either kind of drag. With apply false, the divider returns to its starting width and a
// press gives no click; x is used only when a divider drag is applied.
void EndDrag(HWND hwnd, HeaderData &d, bool apply, int x)
{
  const Drag was = d.drag;
  // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED at once, and
  // with a drag still set that handler would call this function again as a cancel.
  d.drag = Drag::None;
  if (GetCapture() == hwnd)
    ReleaseCapture();
  if (was == Drag::Divider) {
    const int index = d.dragItem;
    const int width = apply ? TrackWidth(d, x) : d.dragStartWidth;
    HDITEMW item{};
    item.mask = HDI_WIDTH;
    item.cxy = width;
    if (apply)
      Notify(hwnd, HDN_ENDTRACKW, index, 0, &item);
    // Full drag has shown every width already; the final one is set either way.
    d.items[static_cast<size_t>(index)].width = d.dragStartWidth;
    // The starting width was put back just above, so if the parent refuses this change, the item
    // keeps the width it had before the drag.
    SetWidth(hwnd, d, index, width);
  } else if (was == Drag::Press) {
    const bool clicked = apply && d.pressedInside;
    InvalidateRect(hwnd, nullptr, TRUE);
    if (clicked)
      Notify(hwnd, HDN_ITEMCLICKW, d.dragItem, 0, nullptr);
  }
  // Reset last, since the width calculation and the click notification above still need it.
  d.dragItem = -1;
}

LRESULT HandleMessage(HWND hwnd, HeaderData &d, UINT message, WPARAM wParam, LPARAM lParam)
{
  const int count = static_cast<int>(d.items.size());
  switch (message) {
  case WM_SETTINGCHANGE:
    // Forces a new measurement even though the font handle may be the same as before.
    d.measuredFont = reinterpret_cast<HFONT>(-1);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  case HDM_GETITEMCOUNT:
    return count;
  case HDM_INSERTITEMW: {
    const auto *in = reinterpret_cast<const HDITEMW *>(lParam);
    if (!in)
      return -1;
    // An index past the end appends, and a negative one inserts at the front.
    const int index = std::clamp(static_cast<int>(wParam), 0, count);
    HeaderItem item;
    ApplyItem(item, *in);
    d.items.insert(d.items.begin() + index, std::move(item));
    InvalidateRect(hwnd, nullptr, TRUE);
    return index;
  }
  case HDM_DELETEITEM: {
    const int index = static_cast<int>(wParam);
    if (index < 0 || index >= count)
      return FALSE;
    d.items.erase(d.items.begin() + index);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
  }
  case HDM_GETITEMW: {
    auto *out = reinterpret_cast<HDITEMW *>(lParam);
    const int index = static_cast<int>(wParam);
    if (!out || index < 0 || index >= count)
      return FALSE;
    FillItem(d.items[static_cast<size_t>(index)], *out);
    return TRUE;
  }
  case HDM_SETITEMW: {
    const auto *in = reinterpret_cast<const HDITEMW *>(lParam);
    return in && SetItem(hwnd, d, static_cast<int>(wParam), *in) ? TRUE : FALSE;
  }
  case HDM_GETITEMRECT: {
    auto *out = reinterpret_cast<RECT *>(lParam);
    const int index = static_cast<int>(wParam);
    if (!out || index < 0 || index >= count)
      return FALSE;
    *out = ItemRect(hwnd, d, index);
    return TRUE;
  }
  case HDM_LAYOUT: {
    auto *layout = reinterpret_cast<HDLAYOUT *>(lParam);
    if (!layout || !layout->prc || !layout->pwpos)
      return FALSE;
    // With a text height of 13 and an edge of 2 pixels this is 13 + 4 + 3 = 20. A hidden header
    // takes no height.
    const int height =
        (StyleOf(hwnd) & HDS_HIDDEN) ? 0 : TextHeight(hwnd, d) + 2 * GetSystemMetrics(SM_CYEDGE) + 3;
    RECT &room = *layout->prc;
    *layout->pwpos = WINDOWPOS{};
    layout->pwpos->hwndInsertAfter = nullptr;
    layout->pwpos->x = room.left;
    layout->pwpos->y = room.top;
    layout->pwpos->cx = room.right - room.left;
    layout->pwpos->cy = height;
    layout->pwpos->flags = SWP_NOZORDER | SWP_NOACTIVATE;
    // Takes the header's strip off the caller's rectangle, leaving the room for what lies below.
    // The window is not moved here; the caller applies the position returned.
    room.top += height;
    return TRUE;
  }
  case HDM_HITTEST: {
    auto *info = reinterpret_cast<HDHITTESTINFO *>(lParam);
    if (!info)
      return -1;
    info->flags = HitTest(hwnd, d, info->pt, info->iItem);
    return info->iItem;
  }
  case HDM_SETIMAGELIST: {
    HIMAGELIST old = d.images;
    d.images = reinterpret_cast<HIMAGELIST>(lParam);
    InvalidateRect(hwnd, nullptr, TRUE);
    // The previous list goes back to the caller and is not destroyed here.
    return reinterpret_cast<LRESULT>(old);
  }
  case HDM_GETIMAGELIST:
    return reinterpret_cast<LRESULT>(d.images);
  case WM_PAINT:
  case WM_PRINTCLIENT:
    PaintControl(hwnd, wParam, [&](HDC hdc) { Paint(hwnd, d, hdc); });
    return 0;
  case WM_ERASEBKGND:
    // Reports the background as erased, since Paint fills the client area itself and erasing first
    // would flicker.
    return TRUE;
  case WM_SETCURSOR: {
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(hwnd, &pt);
    int item = -1;
    // During a divider drag the sizing cursor stays, even when the pointer has left the grip.
    if (d.drag == Drag::Divider || HitTest(hwnd, d, pt, item) == HHT_ONDIVIDER) {
      SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
      return TRUE;
    }
    break;
  }
  case WM_LBUTTONDOWN: {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    int item = -1;
    const UINT flags = HitTest(hwnd, d, pt, item);
    if (flags == HHT_ONDIVIDER) {
      HDITEMW info{};
      info.mask = HDI_WIDTH;
      info.cxy = d.items[static_cast<size_t>(item)].width;
      if (Notify(hwnd, HDN_BEGINTRACKW, item, 0, &info))
        return 0; // refused: the width stays
      d.drag = Drag::Divider;
      d.dragItem = item;
      d.dragStartWidth = d.items[static_cast<size_t>(item)].width;
      // Measured from the item's right edge, so it is negative for a press left of the divider;
      // TrackWidth takes it off every later position.
      d.dragOffset = pt.x - (ItemLeft(d, item) + d.dragStartWidth);
      // With the capture, moves and the release arrive even when the pointer is outside the
      // window.
      SetCapture(hwnd);
    } else if (flags == HHT_ONHEADER && (StyleOf(hwnd) & HDS_BUTTONS)) {
      d.drag = Drag::Press;
      d.dragItem = item;
      d.pressedInside = true;
      SetCapture(hwnd);
      InvalidateRect(hwnd, nullptr, TRUE);
    }
    return 0;
  }
  case WM_LBUTTONDBLCLK: {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    int item = -1;
    const UINT flags = HitTest(hwnd, d, pt, item);
    // A double click on a divider is only reported and starts no drag.
    if (flags == HHT_ONDIVIDER)
      Notify(hwnd, HDN_DIVIDERDBLCLICKW, item, 0, nullptr);
    else if (flags == HHT_ONHEADER) {
      Notify(hwnd, HDN_ITEMDBLCLICKW, item, 0, nullptr);
      // The second press of a double click is a press like the first.
      return HandleMessage(hwnd, d, WM_LBUTTONDOWN, wParam, lParam);
    }
    return 0;
  }
  case WM_MOUSEMOVE: {
    const int x = GET_X_LPARAM(lParam);
    if (d.drag == Drag::Divider) {
      HDITEMW info{};
      info.mask = HDI_WIDTH;
      info.cxy = TrackWidth(d, x);
      // A refusal skips this one step; the drag goes on with the next move.
      if (Notify(hwnd, HDN_TRACKW, d.dragItem, 0, &info))
        return 0;
      // The width is read back from the structure, so the parent can limit it during HDN_TRACKW.
      // Without HDS_FULLDRAG the item keeps its width until the drag ends.
      if (StyleOf(hwnd) & HDS_FULLDRAG)
        SetWidth(hwnd, d, d.dragItem, info.cxy);
    } else if (d.drag == Drag::Press) {
      int item = -1;
      const bool inside =
          HitTest(hwnd, d, POINT{x, GET_Y_LPARAM(lParam)}, item) == HHT_ONHEADER && item == d.dragItem;
      // Repaints only when the pointer enters or leaves the pressed item, not on every move.
      if (inside != d.pressedInside) {
        d.pressedInside = inside;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
    }
    return 0;
  }
  case WM_LBUTTONUP:
    if (d.drag != Drag::None)
      EndDrag(hwnd, d, true, GET_X_LPARAM(lParam));
    return 0;
  case WM_KEYDOWN:
    if (wParam == VK_ESCAPE && d.drag != Drag::None) {
      EndDrag(hwnd, d, false, 0);
      return 0;
    }
    break;
  case WM_CAPTURECHANGED:
    // Losing the capture to another window cancels the drag. When EndDrag released it, drag is
    // already None and nothing happens.
    if (d.drag != Drag::None && reinterpret_cast<HWND>(lParam) != hwnd)
      EndDrag(hwnd, d, false, 0);
    return 0;
  default:
    break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

void RegisterHeaderClass()
{
  ControlClass cls;
  cls.name = WC_HEADERW;
  cls.proc = ControlWindowProc<HeaderData, HandleMessage>;
  // CS_DBLCLKS is what makes Windows send WM_LBUTTONDBLCLK. The redraw styles repaint the whole
  // header on resizing, as the strip after the last item depends on the client size.
  cls.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  RegisterControlClass(cls);
}

} // namespace aur::platform::controls
