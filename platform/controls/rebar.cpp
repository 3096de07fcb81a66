// The rebar class ("ReBarWindow32"): bands in rows along the parent's top edge, each with a
// gripper (unless RBBS_NOGRIPPER or fixed), a child window sized to the band, and a new row at
// RBBS_BREAK. The last band of a row takes what the row has left.
#include "commctrl.h"
#include "control_base.h"
#include "control_classes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace aur::platform::controls {

namespace {

constexpr int kGripperWidth = 10;
constexpr int kBandGap = 2;
constexpr int kBandPadding = 2;
constexpr int kChevronWidth = 13;

// The place in the vector is both the display order and the band index used in messages. Layout
// writes rect and chevron, so they describe the last layout, not later changes to info.
struct Band
{
  // Here fMask is not the caller's last mask: it records whether a header size or an ideal size
  // has been given.
  REBARBANDINFOW info{};
  RECT rect{};
  RECT chevron{}; // empty unless the band is narrower than its ideal width
  bool maximized{false};
};

struct RebarData : ControlCommon
{
  std::vector<Band> bands;
  // The height last reported to the parent; Relayout compares against it.
  int height{0};
};

bool Visible(const Band &b)
{
  return !(b.info.fStyle & RBBS_HIDDEN);
}

// A header size set by the caller wins over the styles, and RBBS_GRIPPERALWAYS wins over the two
// styles that remove the gripper. Paint draws a grip only if the result is at least kGripperWidth.
int HeaderWidth(const Band &b)
{
  if (b.info.fMask & RBBIM_HEADERSIZE)
    return static_cast<int>(b.info.cxHeader);
  return (b.info.fStyle & (RBBS_NOGRIPPER | RBBS_FIXEDSIZE)) && !(b.info.fStyle & RBBS_GRIPPERALWAYS)
             ? 2
             : kGripperWidth;
}

// Lays the bands out in rows across the width, moves their children and returns the height.
int Layout(HWND hwnd, RebarData &data)
{
  RECT client{};
  GetClientRect(hwnd, &client);
  const int width = client.right;
  int y = 0;
  size_t i = 0;
  while (i < data.bands.size()) {
    // One row: from this band up to the next break.
    size_t end = i;
    int rowHeight = 0;
    std::vector<size_t> row;
    for (; end < data.bands.size(); ++end) {
      const Band &b = data.bands[end];
      // A hidden band never starts a row, and a break on the first visible band adds no empty row
      // above it. Since row is empty at the start of each pass, end moves on by at least one band
      // and the outer loop finishes.
      if (!row.empty() && (b.info.fStyle & RBBS_BREAK) && Visible(b))
        break;
      if (!Visible(b))
        continue;
      row.push_back(end);
      // The tallest child sets the row height: a cyMinChild of 22 needs 26 pixels with padding.
      rowHeight = std::max<int>(rowHeight, static_cast<int>(b.info.cyMinChild) + 2 * kBandPadding);
    }
    int x = 0;
    for (size_t k = 0; k < row.size(); ++k) {
      Band &b = data.bands[row[k]];
      const int minimum = HeaderWidth(b) + static_cast<int>(b.info.cxMinChild);
      // The requested width never goes below header plus child minimum: cx 50 with a header of 10
      // and cxMinChild of 80 gives 90.
      const int want = std::max<int>(static_cast<int>(b.info.cx), minimum);
      const bool last = k + 1 == row.size();
      int right = last ? width : std::min(width, x + want);
      if (b.maximized && !last) {
        // The row's free width, leaving every later band its minimum.
        int rest = 0;
        for (size_t later = k + 1; later < row.size(); ++later) {
          const Band &o = data.bands[row[later]];
          rest += HeaderWidth(o) + static_cast<int>(o.info.cxMinChild);
        }
        // With a width of 400 and later bands needing 60 and 40, the right edge lands at 300. The
        // band keeps its own minimum even if that pushes the later ones out.
        right = std::max(x + minimum, width - rest);
      }
      // Once earlier bands have used up the width, right can fall below x; the maximum turns that
      // into an empty band instead of an inverted rectangle.
      b.rect = RECT{x, y, std::max(right, x), y + rowHeight};
      b.chevron = RECT{};
      int childRight = static_cast<int>(b.rect.right) - kBandGap;
      // A band 100 wide with a header of 10 has 90 for its child, so an ideal width of 120 calls
      // for a chevron. The child then ends where the chevron begins.
      if ((b.info.fStyle & RBBS_USECHEVRON) && (b.info.fMask & RBBIM_IDEALSIZE) &&
          b.rect.right - b.rect.left - HeaderWidth(b) < static_cast<int>(b.info.cxIdeal)) {
        b.chevron = RECT{b.rect.right - kChevronWidth - kBandGap, y + kBandPadding, b.rect.right - kBandGap,
                         y + rowHeight - kBandPadding};
        childRight = b.chevron.left;
      }
      // The child may have been destroyed while its band remains, hence the IsWindow test.
      if (b.info.hwndChild && IsWindow(b.info.hwndChild)) {
        const int left = b.rect.left + HeaderWidth(b);
        const int childHeight = static_cast<int>(b.info.cyMinChild);
        // Centres the child in the row: a height of 22 in a row of 30 starts 4 pixels down. A band
        // too narrow for its header gives the child zero width, not a negative one.
        SetWindowPos(b.info.hwndChild, nullptr, left, y + (rowHeight - childHeight) / 2,
                     std::max(0, childRight - left), childHeight, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      x = b.rect.right;
    }
    // A group of hidden bands takes no height. The 2 extra pixels leave room for the etched line
    // between rows.
    if (!row.empty())
      y += rowHeight + ((StyleOf(hwnd) & RBS_BANDBORDERS) ? 2 : 0);
    i = end;
  }
  return y;
}

// Fits the bar to its bands along the parent's top, and tells the parent when the height
// changed.
void Relayout(HWND hwnd, RebarData &data)
{
  // The first pass finds the height to align with; the second places the bands in the client area
  // as it is after aligning. Rows start only at RBBS_BREAK, so a changed width does not change the
  // height already measured.
  const int height = Layout(hwnd, data);
  AlignToParent(hwnd, height, false);
  Layout(hwnd, data);
  InvalidateRect(hwnd, nullptr, TRUE);
  if (height != data.height) {
    // Stored before notifying, so that if the parent's handler causes another Relayout, the same
    // height is not reported again.
    data.height = height;
    NMHDR hdr{};
    NotifyParent(hwnd, hdr, RBN_HEIGHTCHANGE);
  }
}

void Paint(HWND hwnd, RebarData &data)
{
  PAINTSTRUCT ps{};
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc)
    return;
  // The background through WM_ERASEBKGND, so that a subclass can paint its own.
  SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
  for (const Band &b : data.bands) {
    if (!Visible(b))
      continue;
    if (StyleOf(hwnd) & RBS_BANDBORDERS) {
      RECT edge = b.rect;
      DrawEdge(hdc, &edge, EDGE_ETCHED, BF_RIGHT | BF_BOTTOM);
    }
    if (HeaderWidth(b) >= kGripperWidth) {
      RECT grip{b.rect.left + 2, b.rect.top + 2, b.rect.left + 5, b.rect.bottom - 2};
      DrawEdge(hdc, &grip, BDR_RAISEDINNER, BF_RECT);
    }
    if (b.chevron.right > b.chevron.left) {
      // Two small right-pointing wedges: the band has more than it can show.
      HBRUSH ink = GetSysColorBrush(COLOR_BTNTEXT);
      const int cy = (b.chevron.top + b.chevron.bottom) / 2;
      for (int wedge = 0; wedge < 2; ++wedge) {
        const int left = b.chevron.left + 3 + wedge * 4;
        // Each row is a dot 2 pixels wide, shifted left by its distance from the middle: rows -2
        // and 2 start at left, row 0 at left + 2. That makes the point face right.
        for (int row = -2; row <= 2; ++row) {
          RECT dot{left + 2 - (row < 0 ? -row : row), cy + row, left + 4 - (row < 0 ? -row : row),
                   cy + row + 1};
          FillRect(hdc, &dot, ink);
        }
      }
    }
  }
  EndPaint(hwnd, &ps);
}

bool ValidBandInfo(const REBARBANDINFOW *info)
{
  // Both accepted sizes matter later: Apply and RB_GETBANDINFOW use cbSize to stay within the
  // caller's structure.
  return info && (info->cbSize == sizeof(REBARBANDINFOW) ||
                  info->cbSize == offsetof(REBARBANDINFOW, cxHeader)); // without the newer fields
}

// Copies only the fields the mask names, so RB_SETBANDINFOW can change one setting and keep the
// others. RB_INSERTBANDW uses it on a zeroed band.
void Apply(Band &band, const REBARBANDINFOW &info)
{
  REBARBANDINFOW &to = band.info;
  const UINT m = info.fMask;
  if (m & RBBIM_STYLE)
    to.fStyle = info.fStyle;
  if (m & RBBIM_CHILD)
    to.hwndChild = info.hwndChild;
  if (m & RBBIM_CHILDSIZE) {
    to.cxMinChild = info.cxMinChild;
    to.cyMinChild = info.cyMinChild;
  }
  if (m & RBBIM_SIZE)
    to.cx = info.cx;
  if (m & RBBIM_IDEALSIZE)
    to.cxIdeal = info.cxIdeal;
  if (m & RBBIM_ID)
    to.wID = info.wID;
  if (m & RBBIM_LPARAM)
    to.lParam = info.lParam;
  // The shorter structure ends before cxHeader, so the field must not be read from it.
  if ((m & RBBIM_HEADERSIZE) && info.cbSize == sizeof(REBARBANDINFOW))
    to.cxHeader = info.cxHeader;
  if (m & RBBIM_COLORS) {
    to.clrFore = info.clrFore;
    to.clrBack = info.clrBack;
  }
  // These bits accumulate: an ideal size given once still counts after a later call that sets only
  // the style. HeaderWidth and Layout test them.
  to.fMask |= m & (RBBIM_HEADERSIZE | RBBIM_IDEALSIZE);
}

LRESULT CALLBACK RebarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  RebarData *data = nullptr;
  LRESULT result = 0;
  if (BeginControlMessage(hwnd, message, wParam, lParam, data, result))
    return result;
  switch (message) {
  case WM_PAINT:
    Paint(hwnd, *data);
    return 0;
  case WM_ERASEBKGND: {
    RECT client{};
    GetClientRect(hwnd, &client);
    FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
    return 1;
  }
  case WM_LBUTTONDOWN: {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    for (size_t i = 0; i < data->bands.size(); ++i) {
      const Band &b = data->bands[i];
      // Layout skips hidden bands, so they keep an old chevron rectangle that must not be hit. An
      // empty rectangle contains no point, so bands without a chevron never match.
      if (Visible(b) && PtInRect(&b.chevron, pt)) {
        NMREBARCHEVRON chevron{};
        chevron.uBand = static_cast<UINT>(i);
        chevron.wID = b.info.wID;
        chevron.lParam = b.info.lParam;
        chevron.rc = b.chevron;
        NotifyParent(hwnd, chevron.hdr, RBN_CHEVRONPUSHED);
        return 0;
      }
    }
    return 0;
  }
  case WM_SIZE:
    // Calls Layout and not Relayout, because aligning the window again from here could bring on
    // another WM_SIZE.
    Layout(hwnd, *data);
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
  case WM_NOTIFY:
  case WM_COMMAND:
    // The bands' children talk to the rebar's parent.
    return SendMessageW(NotifyTarget(hwnd), message, wParam, lParam);
  case RB_SETBARINFO: {
    const auto *info = reinterpret_cast<const REBARINFO *>(lParam);
    return info && info->cbSize == sizeof(REBARINFO);
  }
  case RB_INSERTBANDW: {
    const auto *info = reinterpret_cast<const REBARBANDINFOW *>(lParam);
    if (!ValidBandInfo(info))
      return FALSE;
    Band band;
    Apply(band, *info);
    // A negative index appends, and one past the end is cut to the count: with three bands, -1 and
    // 7 both insert at 3.
    const size_t at =
        static_cast<int>(wParam) < 0 ? data->bands.size() : std::min<size_t>(wParam, data->bands.size());
    data->bands.insert(data->bands.begin() + static_cast<std::ptrdiff_t>(at), band);
    // Layout positions children in the rebar's client coordinates, so the child has to belong to
    // the rebar before Relayout runs.
    if (band.info.hwndChild && GetParent(band.info.hwndChild) != hwnd)
      SetParent(band.info.hwndChild, hwnd);
    Relayout(hwnd, *data);
    return TRUE;
  }
  case RB_SETBANDINFOW: {
    const auto *info = reinterpret_cast<const REBARBANDINFOW *>(lParam);
    if (!ValidBandInfo(info) || wParam >= data->bands.size())
      return FALSE;
    Apply(data->bands[wParam], *info);
    Relayout(hwnd, *data);
    return TRUE;
  }
  case RB_GETBANDINFOW: {
    auto *info = reinterpret_cast<REBARBANDINFOW *>(lParam);
    if (!ValidBandInfo(info) || wParam >= data->bands.size())
      return FALSE;
    const UINT mask = info->fMask, size = info->cbSize;
    REBARBANDINFOW copy = data->bands[wParam].info;
    // Reports the width the band really got, which can differ from the requested cx kept in info.
    copy.cx = static_cast<UINT>(data->bands[wParam].rect.right - data->bands[wParam].rect.left);
    copy.rcChevronLocation = data->bands[wParam].chevron;
    // The caller's own size and mask go back unchanged, and copying just size bytes keeps the
    // write inside a shorter structure.
    copy.cbSize = size;
    copy.fMask = mask;
    memcpy(info, &copy, size);
    return TRUE;
  }
  case RB_DELETEBAND:
    if (wParam >= data->bands.size())
      return FALSE;
    // Later bands move down by one index, so an index the caller kept may now name another band;
    // RB_IDTOINDEX finds a band by its ID.
    data->bands.erase(data->bands.begin() + static_cast<std::ptrdiff_t>(wParam));
    Relayout(hwnd, *data);
    return TRUE;
  case RB_GETBANDCOUNT:
    return static_cast<LRESULT>(data->bands.size());
  case RB_GETROWCOUNT: {
    int rows = 0;
    bool first = true;
    for (const Band &b : data->bands)
      if (Visible(b)) {
        // Counts as Layout does: the first visible band opens a row with or without RBBS_BREAK,
        // and hidden bands are ignored.
        rows += first || (b.info.fStyle & RBBS_BREAK) ? 1 : 0;
        first = false;
      }
    return rows;
  }
  case RB_GETBARHEIGHT:
    // Measures afresh instead of returning data->height, and as a side effect moves the children
    // too.
    return Layout(hwnd, *data);
  case RB_GETRECT: {
    auto *rect = reinterpret_cast<RECT *>(lParam);
    if (!rect || wParam >= data->bands.size())
      return FALSE;
    *rect = data->bands[wParam].rect;
    return TRUE;
  }
  case RB_IDTOINDEX:
    // If several bands share an ID, the first one is returned.
    for (size_t i = 0; i < data->bands.size(); ++i)
      if (data->bands[i].info.wID == wParam)
        return static_cast<LRESULT>(i);
    return -1;
  case RB_SHOWBAND: {
    if (wParam >= data->bands.size())
      return FALSE;
    Band &b = data->bands[wParam];
    // The flag has to change before Relayout, which leaves hidden bands out of the rows. SW_SHOWNA
    // shows the child without activating it.
    b.info.fStyle = lParam ? (b.info.fStyle & ~RBBS_HIDDEN) : (b.info.fStyle | RBBS_HIDDEN);
    if (b.info.hwndChild)
      ShowWindow(b.info.hwndChild, lParam ? SW_SHOWNA : SW_HIDE);
    Relayout(hwnd, *data);
    return TRUE;
  }
  case RB_MAXIMIZEBAND:
  case RB_MINIMIZEBAND:
    if (wParam >= data->bands.size())
      return 0;
    if (message == RB_MAXIMIZEBAND) {
      // One band of a row takes its free width: the one maximised last.
      size_t start = wParam, end = wParam + 1;
      // Finds the row around the band: with a break on band 2 of four, wParam 3 gives start 2 and
      // end 4, so bands 0 and 1 keep their state.
      while (start > 0 && !(data->bands[start].info.fStyle & RBBS_BREAK))
        --start;
      while (end < data->bands.size() && !(data->bands[end].info.fStyle & RBBS_BREAK))
        ++end;
      for (size_t i = start; i < end; ++i)
        data->bands[i].maximized = false;
    }
    data->bands[wParam].maximized = message == RB_MAXIMIZEBAND;
    // With cx at zero, Layout falls back to the band's minimum width, though the last band of a
    // row still fills what is left.
    if (message == RB_MINIMIZEBAND)
      data->bands[wParam].info.cx = 0;
    Relayout(hwnd, *data);
    return 0;
  case RB_GETBANDBORDERS: {
    auto *rect = reinterpret_cast<RECT *>(lParam);
    // The RECT carries border widths here, not a position: the header on the left and the gap on
    // the right.
    if (!rect || wParam >= data->bands.size())
      return 0;
    *rect = RECT{HeaderWidth(data->bands[wParam]), 0, kBandGap, 0};
    return 0;
  }
  default:
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

} // namespace

void RegisterRebarClass()
{
  ControlClass cls;
  cls.name = REBARCLASSNAMEW;
  cls.proc = RebarProc;
  RegisterControlClass(cls);
}

} // namespace aur::platform::controls
