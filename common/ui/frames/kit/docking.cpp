/*
 * Gathers the look of docked panes from the system and the theme, and divides a rectangle among
 * the panes docked at its four sides. The settings are one process-wide object that fills itself
 * on first use and can be refreshed later. The layout keeps an ordered pane list and a thickness
 * per side; docking and undocking change just these lists, and no window moves until Arrange runs.
 * Arrange also stores the site and splitter rectangles that HitTestSplitter reads, so hit tests
 * reflect the last Arrange, not later changes to the lists.
 */
#include "ui/frames/kit/docking.h"

#include "ui/core/theme.h"

#include <algorithm>
#include <shlwapi.h>

namespace aur::frames {

UINT DockRequestMessage()
{
  // Registering the same string yields the same id in every process of the session, so the id can
  // be kept after the first call.
  static const UINT message = ::RegisterWindowMessageW(L"AurDockingRequest");
  return message;
}

// --- Settings

CDockingSettings &CDockingSettings::Instance()
{
  static CDockingSettings settings;
  return settings;
}

CDockingSettings::CDockingSettings()
{
  Update();
  UpdateColours();
}

CDockingSettings::~CDockingSettings()
{
  // The horizontal font is a stock object and the cursors are shared system ones, so the vertical
  // font is the one handle to free.
  if (m_verticalFont)
    ::DeleteObject(m_verticalFont);
}

COLORREF CDockingSettings::DeriveColour(COLORREF base, int hue, int luminance, int saturation)
{
  WORD h = 0, l = 0, s = 0;
  ::ColorRGBToHLS(base, &h, &l, &s);
  // Hue stops at the ends instead of wrapping: 0 moved by -1 stays 0.
  int newHue = std::clamp(h + hue, 0, 239);
  const int newLuminance = std::clamp(l + luminance, 0, 240);
  const int newSaturation = std::clamp(s + saturation, 0, 240);
  // A grey has no hue, and 160 is the value shlwapi uses for it. The default base 0xE4E4E4 has
  // luminance 215 and saturation 0, so deltas -1, -16, -36 give hue 160, luminance 199, saturation
  // 0: a darker grey.
  if (newSaturation == 0)
    newHue = 160;
  return ::ColorHLSToRGB(static_cast<WORD>(newHue), static_cast<WORD>(newLuminance),
                         static_cast<WORD>(newSaturation));
}

void CDockingSettings::SetBaseColor(COLORREF colour)
{
  m_base = colour;
  // The deltas of Windows 6.0 and later, the version the layer reports.
  static constexpr int kDeltas[4][3] = {{-1, -16, -36}, {-2, 3, -28}, {0, -27, -61}, {-1, -83, -95}};
  for (int i = 0; i < 4; ++i)
    m_derived[i] = DeriveColour(colour, kDeltas[i][0], kDeltas[i][1], kDeltas[i][2]);
}

void CDockingSettings::UpdateColours()
{
  // The default survives when theming is off, the class has no theme data or the colour can't be
  // read. The result replaces a colour set earlier through SetBaseColor.
  COLORREF base = 0xE4E4E4;
  CAurTheme &theme = CAurTheme::Instance();
  if (theme.IsAppThemed()) {
    if (HTHEME data = theme.OpenThemeData(nullptr, L"Rebar")) {
      COLORREF themed = 0;
      if (SUCCEEDED(theme.GetThemeColor(data, 3, 0, 3821, &themed)))
        base = themed;
      theme.CloseThemeData(data);
    }
  }
  SetBaseColor(base);
}

COLORREF CDockingSettings::GetShade(int index) const
{
  static constexpr int kLuma[] = {-500, -200, -100};
  return ::ColorAdjustLuma(m_base, kLuma[std::clamp(index, 0, 2)], TRUE);
}

void CDockingSettings::SetStyleFlags(DWORD flags)
{
  // Without kDockKeepDragStyle among the flags, the next Update overwrites both drag bits with the
  // system setting.
  m_flags = flags;
}

void CDockingSettings::Update()
{
  m_captionText = ::GetSysColor(COLOR_BTNTEXT);
  m_sizeNS = ::LoadCursorW(nullptr, IDC_SIZENS);
  m_sizeWE = ::LoadCursorW(nullptr, IDC_SIZEWE);
  HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  // The rotated font is rebuilt if the stock font's handle differs or no rotated font exists. A
  // rebuild deletes the old one, so callers should fetch the handle again after Update.
  if (font != m_horizontalFont || !m_verticalFont) {
    m_horizontalFont = font;
    if (m_verticalFont)
      ::DeleteObject(m_verticalFont);
    LOGFONTW log{};
    ::GetObjectW(font, sizeof(log), &log);
    // Angles are in tenths of a degree: 2700 is 270 degrees, text running downwards. Raster fonts
    // can't be rotated, hence the TrueType-only precision.
    log.lfEscapement = log.lfOrientation = 2700;
    log.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    m_verticalFont = ::CreateFontIndirectW(&log);
  }
  if (!(m_flags & kDockKeepDragStyle)) {
    // If the query fails, this stays FALSE and ghost dragging is chosen; exactly one of the two
    // drag bits ends up set.
    BOOL full = FALSE;
    ::SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &full, 0);
    m_flags =
        (m_flags & ~(kDockGhostDrag | kDockFullWindowDrag)) | (full ? kDockFullWindowDrag : kDockGhostDrag);
  }
}

// --- Layout

void CDockLayout::Dock(HWND pane, int side, int index, int width, int height)
{
  // Removing the pane first keeps it in at most one site. The index therefore counts positions
  // after removal: moving A in {A, B, C} to index 2 gives {B, C, A}.
  Undock(pane);
  Site &site = m_sites[side & 3];
  index = std::clamp(index, 0, static_cast<int>(site.panes.size()));
  site.panes.insert(site.panes.begin() + index, pane);
  const bool across = (side & 3) == kDockLeft || (side & 3) == kDockRight;
  const int wanted = std::max(across ? width : height, kMinimumSite);
  // A pane joining an occupied site takes over its thickness: one asking for 300 in a site 200
  // thick leaves it at 200.
  if (site.panes.size() == 1 || site.thickness == 0)
    site.thickness = wanted;
}

bool CDockLayout::Undock(HWND pane)
{
  for (Site &site : m_sites) {
    auto found = std::find(site.panes.begin(), site.panes.end(), pane);
    if (found != site.panes.end()) {
      site.panes.erase(found);
      return true;
    }
  }
  return false;
}

bool CDockLayout::Find(HWND pane, int *side, int *index) const
{
  for (int s = 0; s < 4; ++s) {
    const auto &panes = m_sites[s].panes;
    auto found = std::find(panes.begin(), panes.end(), pane);
    if (found != panes.end()) {
      if (side)
        *side = s;
      if (index)
        *index = static_cast<int>(found - panes.begin());
      return true;
    }
  }
  return false;
}

bool CDockLayout::IsDocked(HWND pane) const
{
  return Find(pane, nullptr, nullptr);
}

HWND CDockLayout::GetPane(int side, int index) const
{
  const auto &panes = m_sites[side & 3].panes;
  return index >= 0 && index < static_cast<int>(panes.size()) ? panes[index] : nullptr;
}

void CDockLayout::SetThickness(int side, int thickness)
{
  // There is no upper limit here; Arrange caps the value to the room available.
  m_sites[side & 3].thickness = std::max(thickness, kMinimumSite);
}

RECT CDockLayout::Arrange(const RECT &area, bool apply)
{
  RECT rest = area;
  // Sides without panes keep these empty rectangles, which PtInRect never matches.
  for (RECT &r : m_siteRects)
    r = RECT{0, 0, 0, 0};
  for (RECT &r : m_splitterRects)
    r = RECT{0, 0, 0, 0};
  // Left and right take the full height; top and bottom the width between them.
  for (int side : {kDockLeft, kDockRight, kDockTop, kDockBottom}) {
    Site &site = m_sites[side];
    // Panes that went away (destroyed windows) leave their site.
    site.panes.erase(
        std::remove_if(site.panes.begin(), site.panes.end(), [](HWND w) { return !::IsWindow(w); }),
        site.panes.end());
    if (site.panes.empty())
      continue;
    const bool across = side == kDockLeft || side == kDockRight;
    const int room = across ? rest.right - rest.left : rest.bottom - rest.top;
    // The cap isn't written back to the site, so a site squeezed by a small window regains its
    // thickness when the window grows.
    const int thickness = std::clamp(site.thickness, 0, std::max(room - kSplitterWidth, 0));
    RECT siteRect = rest;
    RECT splitter = rest;
    switch (side) {
    case kDockLeft:
      siteRect.right = rest.left + thickness;
      splitter = RECT{siteRect.right, rest.top, siteRect.right + kSplitterWidth, rest.bottom};
      rest.left = splitter.right;
      break;
    case kDockRight:
      siteRect.left = rest.right - thickness;
      splitter = RECT{siteRect.left - kSplitterWidth, rest.top, siteRect.left, rest.bottom};
      rest.right = splitter.left;
      break;
    case kDockTop:
      siteRect.bottom = rest.top + thickness;
      splitter = RECT{rest.left, siteRect.bottom, rest.right, siteRect.bottom + kSplitterWidth};
      rest.top = splitter.bottom;
      break;
    default:
      siteRect.top = rest.bottom - thickness;
      splitter = RECT{rest.left, siteRect.top - kSplitterWidth, rest.right, siteRect.top};
      rest.bottom = splitter.top;
      break;
    }
    m_siteRects[side] = siteRect;
    m_splitterRects[side] = splitter;
    // Without apply, the rectangles and the remaining area are computed but no pane moves.
    if (!apply)
      continue;
    // The site's panes share its length in index order.
    const int count = static_cast<int>(site.panes.size());
    const int length = across ? siteRect.bottom - siteRect.top : siteRect.right - siteRect.left;
    for (int i = 0; i < count; ++i) {
      // Each pane starts where the previous one ends, so rounding leaves no gaps: a length of 100
      // for three panes gives 0-33, 33-66 and 66-100.
      const int from = length * i / count;
      const int to = length * (i + 1) / count;
      RECT r = siteRect;
      if (across) {
        r.top = siteRect.top + from;
        r.bottom = siteRect.top + to;
      } else {
        r.left = siteRect.left + from;
        r.right = siteRect.left + to;
      }
      ::SetWindowPos(site.panes[i], nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // In an area narrower than its splitters the edges can cross; this returns an empty rectangle
  // instead of an inverted one.
  rest.right = std::max(rest.right, rest.left);
  rest.bottom = std::max(rest.bottom, rest.top);
  return rest;
}

int CDockLayout::HitTestSplitter(POINT point) const
{
  for (int side = 0; side < 4; ++side)
    if (::PtInRect(&m_splitterRects[side], point))
      return side;
  return -1;
}

int CDockLayout::DockZoneAt(POINT point, const RECT &area, int dockArea) const
{
  if (!::PtInRect(&area, point))
    return -1;
  // A dockArea of 1 offers left and right, any other value top and bottom. Where the two zones
  // overlap in a small area, left or top wins.
  if (dockArea == 1) {
    if (point.x < area.left + kDockZone)
      return kDockLeft;
    if (point.x >= area.right - kDockZone)
      return kDockRight;
    return -1;
  }
  if (point.y < area.top + kDockZone)
    return kDockTop;
  if (point.y >= area.bottom - kDockZone)
    return kDockBottom;
  return -1;
}

SIZE CDockLayout::GetMinimumSize() const
{
  SIZE size{0, 0};
  for (int side = 0; side < 4; ++side) {
    if (m_sites[side].panes.empty())
      continue;
    // Each occupied side adds its smallest site plus a splitter; the area left in the middle isn't
    // counted.
    const int need = kMinimumSite + kSplitterWidth;
    if (side == kDockLeft || side == kDockRight)
      size.cx += need;
    else
      size.cy += need;
  }
  return size;
}

} // namespace aur::frames
