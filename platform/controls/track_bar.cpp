// The "msctls_trackbar32" class: a thumb on a sunken channel, horizontal or vertical (TBS_VERT),
// with tick marks (TBS_AUTOTICKS or TBM_SETTIC) and a selection range. The keys and the mouse
// move the thumb by lines and pages or drag it, and every move is reported to the parent as
// WM_HSCROLL (WM_VSCROLL when vertical) with the TB_* code, the track ending in TB_ENDTRACK.
#include "commctrl.h"
#include "control_base.h"
#include "control_classes.h"

#include <algorithm>
#include <set>
#include <vector>

namespace aur::platform::controls {

namespace {

// The first tick waits longer than the later ones, so a short click pages once while a held button
// repeats; WM_TIMER re-arms the same id with kRepeatMs.
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstRepeatMs = 400;
constexpr UINT kRepeatMs = 100;
// The thumb's size along the channel; thumbLength is its size across it. Being odd, 11 puts five
// pixels on each side of the centre pixel.
constexpr int kThumbWidth = 11;
constexpr int kChannelThickness = 4;

// The state of one bar. Pixel geometry is not stored: the rectangles are worked out from these
// fields, the style and the client size on each use, so a change needs a repaint but no
// recalculation.
struct TrackBarData : ControlCommon
{
  HWND hwnd{nullptr};
  int min{0};
  int max{100};
  int pos{0};
  int line{1};
  int page{20};
  int ticFrequency{1};
  // Ticks added by TBM_SETTIC, kept sorted and without duplicates. A new range does not remove
  // those left outside it; TickPositions skips them.
  std::set<int> tics;
  int selStart{0};
  int selEnd{0};
  int thumbLength{19};
  bool focused{false};
  bool dragging{false};
  // Pixels from the thumb's centre to where it was grabbed, so that the thumb does not jump under
  // the pointer.
  int dragOffset{0};
  int pagingCode{-1}; // TB_PAGEUP or TB_PAGEDOWN while the channel is held
  POINT pagingPoint{};

  DWORD Style() const { return StyleOf(hwnd); }
  bool Vertical() const { return (Style() & TBS_VERT) != 0; }
};

RECT ClientOf(HWND hwnd)
{
  RECT client{};
  GetClientRect(hwnd, &client);
  return client;
}

// The channel along the long axis; its ends are where the thumb's centre goes at min and max.
RECT ChannelRect(const TrackBarData &bar)
{
  const RECT client = ClientOf(bar.hwnd);
  // This is 7, so the thumb, reaching 5 pixels before its centre, starts 2 pixels inside the
  // client at min. A client 214 wide has a channel from 7 to 207.
  const int margin = kThumbWidth / 2 + 2;
  const DWORD style = bar.Style();
  // The thumb sits after the tick room on the top (left) side when ticks go there.
  const int before = (style & (TBS_TOP | TBS_BOTH)) && !(style & TBS_NOTICKS) ? 8 : 4;
  // With top ticks and a length of 19 this is 8 + 9 = 17, so the thumb starts at 8 and its upper
  // ticks at 3, still inside the window.
  const int centre = before + bar.thumbLength / 2;
  if (bar.Vertical())
    return {centre - kChannelThickness / 2, margin, centre + kChannelThickness / 2, client.bottom - margin};
  return {margin, centre - kChannelThickness / 2, client.right - margin, centre + kChannelThickness / 2};
}

int Span(const RECT &channel, bool vertical)
{
  return vertical ? channel.bottom - channel.top : channel.right - channel.left;
}

// The pixel along the long axis of a position.
int PixelOf(const TrackBarData &bar, int pos)
{
  const RECT channel = ChannelRect(bar);
  const int start = bar.Vertical() ? channel.top : channel.left;
  const int range = bar.max - bar.min;
  // An empty or reversed range would divide by zero or run backwards below, so every position
  // falls on the start.
  if (range <= 0)
    return start;
  // The product is formed in 64 bits because a wide range would overflow an int. On a channel from
  // 7 to 207 with range 0 to 100, position 25 gives 7 + 200 * 25 / 100 = 57. A position outside
  // the range gives a pixel outside the channel.
  return start +
         static_cast<int>(static_cast<long long>(Span(channel, bar.Vertical())) * (pos - bar.min) / range);
}

int PosOfPixel(const TrackBarData &bar, int pixel)
{
  const RECT channel = ChannelRect(bar);
  const int start = bar.Vertical() ? channel.top : channel.left;
  // A window smaller than its margins has a zero or negative span, which must not become the
  // divisor.
  const int span = std::max(1, Span(channel, bar.Vertical()));
  const int range = bar.max - bar.min;
  // Integer division drops the fraction, so half the span is added first, with the offset's sign.
  // With channel 7 to 207 and range 0 to 100, pixel 58 gives (5100 + 100) / 200 = 26, and pixel 57
  // gives 25.
  const long long offset = static_cast<long long>(pixel - start) * range;
  // Rounded to the nearest position.
  const int pos = bar.min + static_cast<int>((offset + (offset >= 0 ? span / 2 : -span / 2)) / span);
  return std::clamp(pos, bar.min, bar.max);
}

// The classic thumb of a bar with ticks on one side: pointed toward them. Its outline goes
// clockwise; edges facing up or left are lit, the others dark with a shadow inside.
void DrawPointedThumb(HDC hdc, const RECT &r, bool vertical, bool towardStart)
{
  // The right and bottom of a RECT lie just outside it, while the outline is drawn on its own
  // points, hence the minus one.
  const int l = r.left, t = r.top, rt = r.right - 1, b = r.bottom - 1;
  // The side that narrows to the point. For 11 pixels it is 10 and half is 5, so each sloping edge
  // goes 5 along and 5 across, at 45 degrees.
  const int across = vertical ? b - t : rt - l;
  const int half = across / 2;
  std::vector<POINT> outline;
  if (!vertical && !towardStart) // down
    outline = {{l, t}, {rt, t}, {rt, b - half}, {l + half, b}, {l, b - half}};
  else if (!vertical) // up
    outline = {{l + half, t}, {rt, t + half}, {rt, b}, {l, b}, {l, t + half}};
  else if (!towardStart) // right
    outline = {{l, t}, {rt - half, t}, {rt, t + half}, {rt - half, b}, {l, b}};
  else // left
    outline = {{l + half, t}, {rt, t}, {rt, b}, {l + half, b}, {l, t + half}};
  HGDIOBJ oldBrush = SelectObject(hdc, GetSysColorBrush(COLOR_BTNFACE));
  // The polygon only fills the face; without the null pen it would draw a border of its own under
  // the edges drawn below.
  HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(NULL_PEN));
  std::vector<POINT> filled = outline;
  Polygon(hdc, filled.data(), static_cast<int>(filled.size()));
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DHIGHLIGHT));
  HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DDKSHADOW));
  HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DSHADOW));
  for (size_t i = 0; i < outline.size(); ++i) {
    const POINT a = outline[i], z = outline[(i + 1) % outline.size()];
    // The outward side of a clockwise edge on the screen.
    const int nx = (z.y > a.y) - (z.y < a.y), ny = (a.x > z.x) - (a.x < z.x);
    // A top edge running right has ny = -1 and is lit; a right edge running down has nx = 1 and is
    // dark. On a slope nx decides, so the lower left slope of a downward thumb is lit although it
    // also faces down.
    const bool lit = nx < 0 || (nx == 0 && ny < 0);
    SelectObject(hdc, lit ? light : dark);
    MoveToEx(hdc, a.x, a.y, nullptr);
    LineTo(hdc, z.x, z.y);
    // LineTo leaves out its end point, so the corner pixel is set by hand.
    SetPixel(hdc, z.x, z.y, GetSysColor(lit ? COLOR_3DHIGHLIGHT : COLOR_3DDKSHADOW));
    if (!lit) {
      // Subtracting the outward direction moves the second line one pixel into the face.
      SelectObject(hdc, shadow);
      MoveToEx(hdc, a.x - nx, a.y - ny, nullptr);
      LineTo(hdc, z.x - nx, z.y - ny);
    }
  }
  // The old objects go back first, since a pen still selected into a DC cannot be deleted. The
  // system brush and the stock pen are not ours to delete.
  SelectObject(hdc, oldPen);
  SelectObject(hdc, oldBrush);
  DeleteObject(light);
  DeleteObject(dark);
  DeleteObject(shadow);
}

// Painting, hit testing, paging and TBM_GETTHUMBRECT share this rectangle, so what is drawn is
// also what can be grabbed.
RECT ThumbRect(const TrackBarData &bar)
{
  const RECT channel = ChannelRect(bar);
  const int at = PixelOf(bar, bar.pos);
  if (bar.Vertical()) {
    const int centre = (channel.left + channel.right) / 2;
    // The far edges are the near edges plus the full size. Adding half on both sides would lose a
    // pixel of an odd size: 19 / 2 is 9, and twice that is 18.
    return {centre - bar.thumbLength / 2, at - kThumbWidth / 2,
            centre - bar.thumbLength / 2 + bar.thumbLength, at - kThumbWidth / 2 + kThumbWidth};
  }
  const int centre = (channel.top + channel.bottom) / 2;
  return {at - kThumbWidth / 2, centre - bar.thumbLength / 2, at - kThumbWidth / 2 + kThumbWidth,
          centre - bar.thumbLength / 2 + bar.thumbLength};
}

// The position travels in the high word for the two thumb codes alone, cut to 16 bits; for other
// codes, or a wider range, the parent has to ask with TBM_GETPOS. The message is sent, not posted,
// so the parent's handler runs before this returns and bar must already hold its new state.
void Notify(TrackBarData &bar, WORD code)
{
  const WORD pos = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? static_cast<WORD>(bar.pos) : 0;
  if (HWND parent = NotifyTarget(bar.hwnd))
    SendMessageW(parent, bar.Vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos),
                 reinterpret_cast<LPARAM>(bar.hwnd));
}

// Changes the position without telling the parent, so TBM_SETPOS from a program raises no scroll
// message. User moves call Notify themselves.
void SetPos(TrackBarData &bar, int pos, bool redraw = true)
{
  // The inner max keeps the bounds in order for std::clamp, which requires it; a reversed range
  // settles on min.
  pos = std::clamp(pos, bar.min, std::max(bar.min, bar.max));
  if (pos == bar.pos)
    return;
  bar.pos = pos;
  if (redraw)
    InvalidateRect(bar.hwnd, nullptr, TRUE);
}

// A user's move by a code: the position changes and the parent hears of it.
void Move(TrackBarData &bar, WORD code)
{
  switch (code) {
  case TB_LINEUP:
    SetPos(bar, bar.pos - bar.line);
    break;
  case TB_LINEDOWN:
    SetPos(bar, bar.pos + bar.line);
    break;
  case TB_PAGEUP:
    SetPos(bar, bar.pos - bar.page);
    break;
  case TB_PAGEDOWN:
    SetPos(bar, bar.pos + bar.page);
    break;
  case TB_TOP:
    SetPos(bar, bar.min);
    break;
  case TB_BOTTOM:
    SetPos(bar, bar.max);
    break;
  default:
    break;
  }
  // Sent even when SetPos changed nothing, for instance on a line up at the minimum.
  Notify(bar, code);
}

// The positions that show a tick: the ends, every TBS_AUTOTICKS step and the set ones.
std::vector<int> TickPositions(const TrackBarData &bar)
{
  std::vector<int> out;
  if (bar.Style() & TBS_NOTICKS)
    return out;
  out.push_back(bar.min);
  // A frequency of zero would never advance the loop, so it means no automatic ticks.
  if ((bar.Style() & TBS_AUTOTICKS) && bar.ticFrequency > 0)
    for (int p = bar.min + bar.ticFrequency; p < bar.max; p += bar.ticFrequency)
      out.push_back(p);
  for (int p : bar.tics)
    if (p > bar.min && p < bar.max)
      out.push_back(p);
  out.push_back(bar.max);
  std::sort(out.begin(), out.end());
  // unique drops only neighbouring duplicates, hence the sort. Range 0 to 100, frequency 30 and
  // set ticks 45 and 60 give 0, 30, 45, 60, 90, 100.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Later parts cover earlier ones: background, channel, selection, ticks, thumb, focus frame. The
// background has to fill the whole client because WM_ERASEBKGND erases nothing.
void Paint(TrackBarData &bar, HDC hdc)
{
  const RECT client = ClientOf(bar.hwnd);
  FillBackground(hdc, client, AskParentColour(bar.hwnd, hdc, WM_CTLCOLORSTATIC));
  RECT channel = ChannelRect(bar);
  // The sunken edge takes two pixels at each end, and BF_ADJUST shrinks the rectangle by them, so
  // the inside again ends at the pixels of min and max.
  InflateRect(&channel, bar.Vertical() ? 0 : 2, bar.Vertical() ? 2 : 0);
  DrawEdge(hdc, &channel, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  FillRect(hdc, &channel, GetSysColorBrush(COLOR_WINDOW));
  // Equal ends mean no selection, which is the state TBM_CLEARSEL leaves.
  if ((bar.Style() & TBS_ENABLESELRANGE) && bar.selEnd > bar.selStart) {
    RECT sel = channel;
    if (bar.Vertical()) {
      sel.top = PixelOf(bar, bar.selStart);
      sel.bottom = PixelOf(bar, bar.selEnd);
    } else {
      sel.left = PixelOf(bar, bar.selStart);
      sel.right = PixelOf(bar, bar.selEnd);
    }
    FillRect(hdc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
  const RECT thumb = ThumbRect(bar);
  const DWORD style = bar.Style();
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
  HGDIOBJ oldPen = SelectObject(hdc, pen);
  for (int p : TickPositions(bar)) {
    const int at = PixelOf(bar, p);
    const bool before = (style & (TBS_TOP | TBS_BOTH)) != 0;
    // TBS_BOTTOM and TBS_RIGHT are zero and cannot be tested as bits; the absence of TBS_TOP,
    // which has the same value as TBS_LEFT, stands for them.
    const bool after = !(style & TBS_TOP) || (style & TBS_BOTH);
    if (bar.Vertical()) {
      // Ticks are placed from the thumb's sides, which stay put as it moves along. Each is three
      // pixels long after a gap of two.
      if (after) {
        MoveToEx(hdc, thumb.right + 2, at, nullptr);
        LineTo(hdc, thumb.right + 5, at);
      }
      if (before) {
        MoveToEx(hdc, thumb.left - 5, at, nullptr);
        LineTo(hdc, thumb.left - 2, at);
      }
    } else {
      if (after) {
        MoveToEx(hdc, at, thumb.bottom + 2, nullptr);
        LineTo(hdc, at, thumb.bottom + 5);
      }
      if (before) {
        MoveToEx(hdc, at, thumb.top - 5, nullptr);
        LineTo(hdc, at, thumb.top - 2);
      }
    }
  }
  SelectObject(hdc, oldPen);
  DeleteObject(pen);
  if (!(style & TBS_NOTHUMB)) {
    RECT face = thumb;
    // A thumb with ticks on both sides has no side to point to, so it is a plain box; it is also
    // the one shape that shows a pressed state.
    if (style & TBS_BOTH)
      DrawPushFace(hdc, face, bar.dragging ? kFacePressed : kFaceNormal);
    else
      DrawPointedThumb(hdc, face, bar.Vertical(), (style & TBS_TOP) != 0);
  }
  if (bar.focused && !FocusCuesHidden(bar.hwnd)) {
    RECT focus = client;
    DrawFocusFrame(hdc, focus);
  }
}

// --- Input

void StopPaging(TrackBarData &bar)
{
  if (bar.pagingCode < 0)
    return;
  bar.pagingCode = -1;
  KillTimer(bar.hwnd, kRepeatTimer);
}

// One page towards the held point, unless the thumb has reached it.
void PageStep(TrackBarData &bar)
{
  // The direction is fixed at the press, so a page that overshoots the point is not taken back.
  // The near edge belongs to the thumb and the far edge does not, hence < low but >= high. Paging
  // stays armed after the thumb arrives and goes on if the pointer moves further.
  const RECT thumb = ThumbRect(bar);
  const int point = bar.Vertical() ? bar.pagingPoint.y : bar.pagingPoint.x;
  const int low = bar.Vertical() ? thumb.top : thumb.left;
  const int high = bar.Vertical() ? thumb.bottom : thumb.right;
  if (bar.pagingCode == TB_PAGEUP && point < low)
    Move(bar, TB_PAGEUP);
  else if (bar.pagingCode == TB_PAGEDOWN && point >= high)
    Move(bar, TB_PAGEDOWN);
}

void ButtonDown(TrackBarData &bar, POINT point)
{
  SetFocus(bar.hwnd);
  const RECT thumb = ThumbRect(bar);
  // With the capture, moves and the release arrive even when the pointer leaves the window.
  SetCapture(bar.hwnd);
  if (PtInRect(&thumb, point)) {
    bar.dragging = true;
    // With the centre at 57 and a press at 60 the offset is 3; moving to 70 then asks for the
    // position of pixel 67.
    bar.dragOffset = (bar.Vertical() ? point.y : point.x) - PixelOf(bar, bar.pos);
    InvalidateRect(bar.hwnd, nullptr, TRUE);
    return;
  }
  const int at = bar.Vertical() ? point.y : point.x;
  // A press beside the thumb, level with it along the axis, counts as TB_PAGEDOWN, but PageStep
  // finds the point not beyond the thumb and does not move.
  bar.pagingCode = at < (bar.Vertical() ? thumb.top : thumb.left) ? TB_PAGEUP : TB_PAGEDOWN;
  bar.pagingPoint = point;
  PageStep(bar);
  SetTimer(bar.hwnd, kRepeatTimer, kFirstRepeatMs, nullptr);
}

void Drag(TrackBarData &bar, POINT point)
{
  if (bar.dragging) {
    const int pos = PosOfPixel(bar, (bar.Vertical() ? point.y : point.x) - bar.dragOffset);
    // Several pixels can share a position, so the parent hears of a drag only when the position
    // changes.
    if (pos != bar.pos) {
      SetPos(bar, pos);
      Notify(bar, TB_THUMBTRACK);
    }
  } else if (bar.pagingCode >= 0) {
    // The timer's next PageStep aims at the new point.
    bar.pagingPoint = point;
  }
}

void ButtonUp(TrackBarData &bar)
{
  // The state is copied and cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once.
  // That handler calls back here while a drag or paging is still marked, and the parent would get
  // the end of the track twice.
  const bool dragged = bar.dragging;
  const bool paged = bar.pagingCode >= 0;
  bar.dragging = false;
  StopPaging(bar);
  if (GetCapture() == bar.hwnd)
    ReleaseCapture();
  if (dragged) {
    InvalidateRect(bar.hwnd, nullptr, TRUE);
    // The final position goes out before TB_ENDTRACK, which closes the track.
    Notify(bar, TB_THUMBPOSITION);
  }
  if (dragged || paged)
    Notify(bar, TB_ENDTRACK);
}

// The key's move code, or -1. Left and Up go towards the minimum.
int KeyCode(UINT vk)
{
  switch (vk) {
  case VK_LEFT:
  case VK_UP:
    return TB_LINEUP;
  case VK_RIGHT:
  case VK_DOWN:
    return TB_LINEDOWN;
  case VK_PRIOR:
    return TB_PAGEUP;
  case VK_NEXT:
    return TB_PAGEDOWN;
  case VK_HOME:
    return TB_TOP;
  case VK_END:
    return TB_BOTTOM;
  default:
    return -1;
  }
}

// --- Messages

void Redraw(TrackBarData &bar, WPARAM redraw)
{
  if (redraw)
    InvalidateRect(bar.hwnd, nullptr, TRUE);
}

void SetRange(TrackBarData &bar, int min, int max, WPARAM redraw)
{
  bar.min = min;
  bar.max = max;
  // The position is pulled into the new range without a notification: 80 becomes 50 when the range
  // shrinks to 0 to 50. Ticks and selection are left as they are.
  bar.pos = std::clamp(bar.pos, bar.min, std::max(bar.min, bar.max));
  Redraw(bar, redraw);
}

LRESULT Command(TrackBarData &bar, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case TBM_GETPOS:
    return bar.pos;
  case TBM_SETPOS:
    SetPos(bar, static_cast<int>(lParam), wParam != 0);
    return 0;
  case TBM_GETRANGEMIN:
    return bar.min;
  case TBM_GETRANGEMAX:
    return bar.max;
  case TBM_SETRANGE:
    // Both ends are packed in 16 bits each, and the cast to short keeps negative ones: 0xFFF6 is
    // -10. Wider ranges need TBM_SETRANGEMIN and TBM_SETRANGEMAX.
    SetRange(bar, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)), wParam);
    return 0;
  case TBM_SETRANGEMIN:
    SetRange(bar, static_cast<int>(lParam), bar.max, wParam);
    return 0;
  case TBM_SETRANGEMAX:
    SetRange(bar, bar.min, static_cast<int>(lParam), wParam);
    return 0;
  case TBM_SETTIC:
    // The ends are refused because TickPositions adds them itself.
    if (static_cast<int>(lParam) <= bar.min || static_cast<int>(lParam) >= bar.max)
      return FALSE;
    bar.tics.insert(static_cast<int>(lParam));
    InvalidateRect(bar.hwnd, nullptr, TRUE);
    return TRUE;
  case TBM_GETTIC: {
    // The index counts the set ticks alone, in ascending order, not the ends or the automatic
    // ones.
    const int index = static_cast<int>(wParam);
    if (index < 0 || index >= static_cast<int>(bar.tics.size()))
      return -1;
    return *std::next(bar.tics.begin(), index);
  }
  case TBM_GETTICPOS: {
    const int index = static_cast<int>(wParam);
    if (index < 0 || index >= static_cast<int>(bar.tics.size()))
      return -1;
    return PixelOf(bar, *std::next(bar.tics.begin(), index));
  }
  case TBM_CLEARTICS:
    bar.tics.clear();
    Redraw(bar, wParam);
    return 0;
  case TBM_GETNUMTICS:
    return static_cast<LRESULT>(TickPositions(bar).size());
  case TBM_SETTICFREQ:
    bar.ticFrequency = static_cast<int>(wParam);
    InvalidateRect(bar.hwnd, nullptr, TRUE);
    return 0;
  case TBM_SETSEL:
    bar.selStart = static_cast<short>(LOWORD(lParam));
    bar.selEnd = static_cast<short>(HIWORD(lParam));
    Redraw(bar, wParam);
    return 0;
  case TBM_SETSELSTART:
    bar.selStart = static_cast<int>(lParam);
    Redraw(bar, wParam);
    return 0;
  case TBM_SETSELEND:
    bar.selEnd = static_cast<int>(lParam);
    Redraw(bar, wParam);
    return 0;
  case TBM_GETSELSTART:
    return bar.selStart;
  case TBM_GETSELEND:
    return bar.selEnd;
  case TBM_CLEARSEL:
    bar.selStart = bar.selEnd = 0;
    Redraw(bar, wParam);
    return 0;
  case TBM_SETPAGESIZE: {
    // The caller gets the previous size back, as with TBM_SETLINESIZE.
    const int old = bar.page;
    bar.page = static_cast<int>(lParam);
    return old;
  }
  case TBM_GETPAGESIZE:
    return bar.page;
  case TBM_SETLINESIZE: {
    const int old = bar.line;
    bar.line = static_cast<int>(lParam);
    return old;
  }
  case TBM_GETLINESIZE:
    return bar.line;
  case TBM_GETTHUMBRECT:
    if (lParam)
      *reinterpret_cast<RECT *>(lParam) = ThumbRect(bar);
    return 0;
  case TBM_GETCHANNELRECT:
    if (lParam)
      *reinterpret_cast<RECT *>(lParam) = ChannelRect(bar);
    return 0;
  case TBM_SETTHUMBLENGTH:
    // Without TBS_FIXEDLENGTH the request is ignored and the length stays as it was. A new length
    // also shifts the channel, which is centred on the thumb.
    if (bar.Style() & TBS_FIXEDLENGTH) {
      bar.thumbLength = std::max(4, static_cast<int>(wParam));
      InvalidateRect(bar.hwnd, nullptr, TRUE);
    }
    return 0;
  case TBM_GETTHUMBLENGTH:
    return bar.thumbLength;
  default:
    return DefWindowProcW(bar.hwnd, message, wParam, lParam);
  }
}

LRESULT CALLBACK TrackBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  TrackBarData *bar = nullptr;
  LRESULT result = 0;
  const bool answered = BeginControlMessage(hwnd, message, wParam, lParam, bar, result);
  // Stored before any handler runs, because the helpers reach the window and its style through
  // bar.hwnd.
  if (bar)
    bar->hwnd = hwnd;
  if (answered)
    return result;
  switch (message) {
  case WM_PAINT:
  case WM_PRINTCLIENT:
    PaintControl(hwnd, wParam, [&](HDC hdc) { Paint(*bar, hdc); });
    return 0;
  case WM_ERASEBKGND:
    // Claims the erase as done, which avoids a flash of background before Paint fills it.
    return 1;
  case WM_SIZE:
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
  case WM_GETDLGCODE:
    // Without this a dialog would use the arrow keys to move the focus to another control.
    return DLGC_WANTARROWS;
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    bar->focused = message == WM_SETFOCUS;
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
  case WM_KEYDOWN: {
    const int code = KeyCode(static_cast<UINT>(wParam));
    // Zero is a valid code, TB_LINEUP, so the test is against negative values.
    if (code >= 0)
      Move(*bar, static_cast<WORD>(code));
    return 0;
  }
  case WM_KEYUP:
    // A held key repeats WM_KEYDOWN, giving many moves but one end of track on release.
    if (KeyCode(static_cast<UINT>(wParam)) >= 0)
      Notify(*bar, TB_ENDTRACK);
    return 0;
  case WM_LBUTTONDOWN:
  // A quick second press may arrive as a double click and must page or drag like the first.
  case WM_LBUTTONDBLCLK:
    // The signed macros matter under capture, where coordinates left of or above the client are
    // negative.
    ButtonDown(*bar, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
  case WM_MOUSEMOVE:
    Drag(*bar, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
  case WM_LBUTTONUP:
    ButtonUp(*bar);
    return 0;
  case WM_CAPTURECHANGED:
    // Another window took the capture, so no button release will come; the track is ended here
    // instead.
    if (reinterpret_cast<HWND>(lParam) != hwnd && (bar->dragging || bar->pagingCode >= 0))
      ButtonUp(*bar);
    return 0;
  case WM_TIMER:
    // KillTimer does not remove a tick already queued, so one arriving after paging has stopped is
    // ignored.
    if (wParam == kRepeatTimer && bar->pagingCode >= 0) {
      // Setting the same id replaces the first, longer period. It comes before PageStep so that,
      // if the parent's handler ends the paging, the timer is not started again.
      SetTimer(hwnd, kRepeatTimer, kRepeatMs, nullptr);
      PageStep(*bar);
    }
    return 0;
  default:
    return Command(*bar, message, wParam, lParam);
  }
}

} // namespace

// Has to run before a window of this class is created.
void RegisterTrackBarClass()
{
  ControlClass cls;
  cls.name = TRACKBAR_CLASSW;
  cls.proc = TrackBarProc;
  RegisterControlClass(cls);
}

} // namespace aur::platform::controls
