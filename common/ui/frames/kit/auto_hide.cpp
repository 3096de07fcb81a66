/*
 * Keeps the list of panes pinned as tabs along a frame's four edges, works out where the bars and
 * tabs lie, and draws them. One vector holds the tabs of all sides together, and its order is
 * their order along each bar. Arrange alone works out the rectangles; Paint, TabAt and GetTabRect
 * read what it stored, so it has to run again after a pane is added or removed or its caption or
 * icon changes. Arrange measures with the same font that Paint draws with, which is what makes the
 * captions fit their tabs.
 */
#include "ui/frames/kit/auto_hide.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace aur::frames {

namespace {

constexpr int kIconSize = 16;
constexpr int kPadding = 4;
constexpr int kTabGap = 2;
constexpr int kBarMargin = 2;
// The floor Add and SetWidth put under a slide-out width: a pane dragged down to 0 still comes out
// 24 pixels.
constexpr int kMinimumWidth = 24;

std::wstring CaptionOf(HWND pane)
{
  // The extra character is room for the terminator GetWindowTextW writes. The reported length may
  // be larger than the text, so the string is then cut to the count really copied, which is 0 for
  // a pane without a caption.
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(pane)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(pane, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Null when the pane answers with no icon; TabLength and Paint then both leave out its space, and
// must agree on that. The handle stays the pane's and is not destroyed here.
HICON IconOf(HWND pane)
{
  return reinterpret_cast<HICON>(::SendMessageW(pane, WM_GETICON, ICON_SMALL, 0));
}

bool IsAcross(int side)
{
  return side == kDockLeft || side == kDockRight;
}

// The tab's length along its bar: the icon, the caption and the padding round them.
int TabLength(HDC dc, HWND pane)
{
  const std::wstring text = CaptionOf(pane);
  SIZE extent{0, 0};
  if (!text.empty())
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  // With an icon and a caption 50 pixels wide this is 4 + 20 + 50 + 4 = 78; without the icon, 58.
  int length = kPadding + (IconOf(pane) ? kIconSize + kPadding : 0) + extent.cx + kPadding;
  // A pane with neither icon nor caption would get a tab of 8 pixels; the floor makes it 24,
  // enough to hit.
  return std::max(length, kIconSize + 2 * kPadding);
}

// Text running downwards with its tops towards the right, as a tab on a left or right bar
// shows its caption: drawn level into a bitmap and turned a quarter clockwise, so that it does
// not depend on the drawing layer turning glyphs.
void DrawDownwardText(HDC dc, const std::wstring &text, int x, int y, int room, COLORREF background)
{
  if (text.empty() || room <= 0)
    return;
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  SIZE extent{0, 0};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  // The bitmaps are no longer than the room, so a caption that does not fit ends in an ellipsis
  // instead of running out of its tab.
  const int length = std::min<int>(extent.cx, room);
  const int height = metrics.tmHeight;
  if (length <= 0 || height <= 0)
    return;
  auto makeBitmap = [dc](int width, int rows, uint32_t **bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // The negative height makes row 0 the top one, as the turning loop's indexing expects; a
    // positive one would store the rows bottom up.
    info.bmiHeader.biHeight = -rows;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows have no padding, so the bits can be indexed as one plain array
    // of width times rows.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *memory = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
    *bits = static_cast<uint32_t *>(memory);
    return bitmap;
  };
  uint32_t *level = nullptr, *turned = nullptr;
  HBITMAP levelBitmap = makeBitmap(length, height, &level);
  HBITMAP turnedBitmap = makeBitmap(height, length, &turned);
  HDC memory = ::CreateCompatibleDC(dc);
  // When anything could not be created the caption is left out, and the clean-up below frees
  // whatever was.
  if (levelBitmap && turnedBitmap && memory && level && turned) {
    HGDIOBJ oldBitmap = ::SelectObject(memory, levelBitmap);
    // The font and the text colour come from the target DC, so the caller must have set both there
    // first.
    HGDIOBJ oldFont = ::SelectObject(memory, ::GetCurrentObject(dc, OBJ_FONT));
    RECT all{0, 0, length, height};
    HBRUSH brush = ::CreateSolidBrush(background);
    ::FillRect(memory, &all, brush);
    ::DeleteObject(brush);
    ::SetBkMode(memory, TRANSPARENT);
    ::SetTextColor(memory, ::GetTextColor(dc));
    ::DrawTextW(memory, text.c_str(), static_cast<int>(text.size()), &all,
                DT_SINGLELINE | DT_LEFT | DT_TOP | DT_END_ELLIPSIS | DT_NOPREFIX);
    ::GdiFlush();
    // The flush above has to come first, since GDI may still hold the text back while this reads
    // the bits directly. Source row r, column c goes to row c, column height - 1 - r: with a
    // height of 16 the top left pixel lands at index 15, the right end of the first row, and the
    // bottom left one at index 0.
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < length; ++column)
        turned[column * height + (height - 1 - row)] = level[row * length + column];
    ::SelectObject(memory, turnedBitmap);
    ::BitBlt(dc, x, y, height, length, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, oldFont);
    ::SelectObject(memory, oldBitmap);
  }
  // Both bitmaps were selected out above, as one still selected into a DC cannot be deleted.
  if (memory)
    ::DeleteDC(memory);
  if (levelBitmap)
    ::DeleteObject(levelBitmap);
  if (turnedBitmap)
    ::DeleteObject(turnedBitmap);
}

} // namespace

// Removing first keeps a pane to one tab; adding it again moves it to the end of its side. The
// mask keeps the side a valid index into m_bars. The rectangle stays empty, and so is never hit by
// TabAt, until the next Arrange.
void CAutoHideBars::Add(HWND pane, int side, int width)
{
  Remove(pane);
  m_tabs.push_back(Tab{pane, side & 3, std::max(width, kMinimumWidth), RECT{0, 0, 0, 0}});
}

// The remaining tabs and the bars keep their old rectangles until the next Arrange. The pane's
// window is not touched.
bool CAutoHideBars::Remove(HWND pane)
{
  auto found = std::find_if(m_tabs.begin(), m_tabs.end(), [pane](const Tab &t) { return t.pane == pane; });
  if (found == m_tabs.end())
    return false;
  m_tabs.erase(found);
  return true;
}

// The pointer leads into m_tabs, so it holds only until the next Add, Remove or Arrange.
const CAutoHideBars::Tab *CAutoHideBars::FindTab(HWND pane) const
{
  auto found = std::find_if(m_tabs.begin(), m_tabs.end(), [pane](const Tab &t) { return t.pane == pane; });
  return found == m_tabs.end() ? nullptr : &*found;
}

CAutoHideBars::Tab *CAutoHideBars::FindTab(HWND pane)
{
  return const_cast<Tab *>(static_cast<const CAutoHideBars *>(this)->FindTab(pane));
}

bool CAutoHideBars::Contains(HWND pane) const
{
  return pane && FindTab(pane) != nullptr;
}

// Either output may be null, and neither is written when the pane has no tab. The index counts
// only earlier tabs of the same side, as GetPane does: with tabs left, top, left, the third has
// index 1.
bool CAutoHideBars::Find(HWND pane, int *side, int *index) const
{
  const Tab *tab = FindTab(pane);
  if (!tab)
    return false;
  if (side)
    *side = tab->side;
  if (index) {
    *index = 0;
    for (const Tab &t : m_tabs) {
      if (&t == tab)
        break;
      if (t.side == tab->side)
        ++*index;
    }
  }
  return true;
}

// 0 means no tab, as a stored width is at least kMinimumWidth.
int CAutoHideBars::GetWidth(HWND pane) const
{
  const Tab *tab = FindTab(pane);
  return tab ? tab->width : 0;
}

void CAutoHideBars::SetWidth(HWND pane, int width)
{
  if (Tab *tab = FindTab(pane))
    tab->width = std::max(width, kMinimumWidth);
}

int CAutoHideBars::GetPaneCount(int side) const
{
  return static_cast<int>(
      std::count_if(m_tabs.begin(), m_tabs.end(), [side](const Tab &t) { return t.side == (side & 3); }));
}

HWND CAutoHideBars::GetPane(int side, int index) const
{
  // The index is counted down only on tabs of the wanted side, since the side test comes first. A
  // negative or too large index ends in null.
  for (const Tab &t : m_tabs)
    if (t.side == (side & 3) && index-- == 0)
      return t.pane;
  return nullptr;
}

int CAutoHideBars::GetBarThickness()
{
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, CDockingSettings::Instance().GetHorizontalFont());
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  // A font 15 pixels high gives 16 + 8 + 2 = 26, as the icon is taller; one of 20 gives 30.
  return std::max<int>(kIconSize, metrics.tmHeight) + 2 * kPadding + kBarMargin;
}

RECT CAutoHideBars::Arrange(const RECT &area)
{
  // Panes that went away (destroyed windows) lose their tabs.
  m_tabs.erase(std::remove_if(m_tabs.begin(), m_tabs.end(), [](const Tab &t) { return !::IsWindow(t.pane); }),
               m_tabs.end());
  // A side without tabs keeps this empty rectangle, which Paint takes as no bar to fill.
  for (RECT &bar : m_bars)
    bar = RECT{0, 0, 0, 0};
  const int thickness = GetBarThickness();
  RECT rest = area;
  // The top and bottom bars take the whole width; the left and right ones the height between.
  for (int side : {kDockTop, kDockBottom, kDockLeft, kDockRight}) {
    if (GetPaneCount(side) == 0)
      continue;
    // Each bar is cut from what the earlier ones left. For an area 200 by 100 with tabs at the top
    // and left and a thickness of 26, the top bar takes rows 0 to 26, the left one runs from row
    // 26 to 100, and the rest is 26, 26, 200, 100.
    RECT bar = rest;
    switch (side) {
    case kDockTop:
      // The limits in this switch give a bar only what is left when the area is thinner than the
      // bar, so the rest shrinks to nothing and does not turn over.
      bar.bottom = std::min(rest.bottom, rest.top + thickness);
      rest.top = bar.bottom;
      break;
    case kDockBottom:
      bar.top = std::max(rest.top, rest.bottom - thickness);
      rest.bottom = bar.top;
      break;
    case kDockLeft:
      bar.right = std::min(rest.right, rest.left + thickness);
      rest.left = bar.right;
      break;
    default:
      bar.left = std::max(rest.left, rest.right - thickness);
      rest.right = bar.left;
      break;
    }
    m_bars[side] = bar;
  }
  // The tabs follow each other along their bar, leaving the corner a crossing bar takes.
  HDC dc = ::GetDC(nullptr);
  // Must be the font Paint selects, or the tab lengths would not match the drawn captions.
  HGDIOBJ old = ::SelectObject(dc, CDockingSettings::Instance().GetHorizontalFont());
  int next[4];
  for (int side = 0; side < 4; ++side)
    next[side] = (IsAcross(side) ? m_bars[side].top : m_bars[side].left) + kBarMargin;
  for (Tab &tab : m_tabs) {
    const RECT &bar = m_bars[tab.side];
    const int length = TabLength(dc, tab.pane);
    // A reference, so that the step at the end of the loop moves the start of the next tab on this
    // side only.
    int &at = next[tab.side];
    switch (tab.side) {
    case kDockLeft:
      // The margin lies on the bar's outer side; the tab touches the inner one. The other sides
      // mirror this.
      tab.rect = RECT{bar.left + kBarMargin, at, bar.right, at + length};
      break;
    case kDockRight:
      tab.rect = RECT{bar.left, at, bar.right - kBarMargin, at + length};
      break;
    case kDockTop:
      tab.rect = RECT{at, bar.top + kBarMargin, at + length, bar.bottom};
      break;
    default:
      tab.rect = RECT{at, bar.top, at + length, bar.bottom - kBarMargin};
      break;
    }
    at += length + kTabGap;
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  // Needed only for an area that came in turned over; the rest is then empty instead of negative.
  rest.right = std::max(rest.right, rest.left);
  rest.bottom = std::max(rest.bottom, rest.top);
  return rest;
}

RECT CAutoHideBars::GetTabRect(HWND pane) const
{
  const Tab *tab = FindTab(pane);
  return tab ? tab->rect : RECT{0, 0, 0, 0};
}

HWND CAutoHideBars::TabAt(POINT point) const
{
  // The right and bottom edges do not count as inside, and neither do the two pixels between tabs,
  // so a point there finds no pane.
  for (const Tab &tab : m_tabs)
    if (::PtInRect(&tab.rect, point))
      return tab.pane;
  return nullptr;
}

SIZE CAutoHideBars::GetMinimumSize() const
{
  SIZE size{0, 0};
  const int thickness = GetBarThickness();
  for (int side = 0; side < 4; ++side) {
    if (GetPaneCount(side) == 0)
      continue;
    // Left and right bars add to the width, top and bottom ones to the height: with a thickness of
    // 26 and tabs at the left, right and bottom the result is 52 by 26.
    if (IsAcross(side))
      size.cx += thickness;
    else
      size.cy += thickness;
  }
  return size;
}

void CAutoHideBars::Paint(HDC dc, HWND highlighted) const
{
  CDockingSettings &settings = CDockingSettings::Instance();
  HBRUSH barBrush = ::CreateSolidBrush(settings.GetDerivedColor(0));
  HBRUSH tabBrush = ::CreateSolidBrush(settings.GetBaseColor());
  // A system brush, which is not ours to delete; the two brushes and the pen created here are
  // deleted at the end.
  HBRUSH openBrush = ::GetSysColorBrush(COLOR_WINDOW);
  HPEN border = ::CreatePen(PS_SOLID, 1, settings.GetDerivedColor(3));
  for (int side = 0; side < 4; ++side) {
    const RECT &bar = m_bars[side];
    if (bar.right > bar.left && bar.bottom > bar.top)
      ::FillRect(dc, &bar, barBrush);
  }
  HGDIOBJ oldPen = ::SelectObject(dc, border);
  HGDIOBJ oldFont = ::SelectObject(dc, settings.GetHorizontalFont());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, settings.GetCaptionTextColor());
  for (const Tab &tab : m_tabs) {
    const RECT r = tab.rect;
    ::FillRect(dc, &r, tab.pane == highlighted ? openBrush : tabBrush);
    // Three sides framed; the side towards the frame's edge stays open, as a tab hangs there.
    POINT corners[4];
    switch (tab.side) {
    case kDockLeft:
      corners[0] = {r.left, r.top};
      corners[1] = {r.right - 1, r.top};
      corners[2] = {r.right - 1, r.bottom - 1};
      // Polyline leaves out its last point, so each outline ends one pixel beyond the tab: with
      // r.left at 2 the line ends at 1 and pixel 2 is still drawn.
      corners[3] = {r.left - 1, r.bottom - 1};
      break;
    case kDockRight:
      corners[0] = {r.right - 1, r.top};
      corners[1] = {r.left, r.top};
      corners[2] = {r.left, r.bottom - 1};
      corners[3] = {r.right, r.bottom - 1};
      break;
    case kDockTop:
      corners[0] = {r.left, r.top};
      corners[1] = {r.left, r.bottom - 1};
      corners[2] = {r.right - 1, r.bottom - 1};
      corners[3] = {r.right - 1, r.top - 1};
      break;
    default:
      corners[0] = {r.left, r.bottom - 1};
      corners[1] = {r.left, r.top};
      corners[2] = {r.right - 1, r.top};
      corners[3] = {r.right - 1, r.bottom};
      break;
    }
    ::Polyline(dc, corners, 4);
    const std::wstring text = CaptionOf(tab.pane);
    HICON icon = IconOf(tab.pane);
    if (IsAcross(tab.side)) {
      const int x = r.left + (r.right - r.left - kIconSize) / 2;
      int y = r.top + kPadding;
      if (icon) {
        ::DrawIconEx(dc, x, y, icon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
        y += kIconSize + kPadding;
      }
      TEXTMETRICW metrics{};
      ::GetTextMetricsW(dc, &metrics);
      // DrawDownwardText copies an opaque bitmap, so it needs the very colour the tab was just
      // filled with, or the caption would stand in a box.
      const COLORREF background =
          tab.pane == highlighted ? ::GetSysColor(COLOR_WINDOW) : settings.GetBaseColor();
      // For a tab as long as TabLength made it, the room left below the icon is just the caption's
      // extent. A caption that has grown since Arrange ends in an ellipsis.
      DrawDownwardText(dc, text, r.left + (r.right - r.left - metrics.tmHeight) / 2, y,
                       r.bottom - kPadding - y, background);
    } else {
      int x = r.left + kPadding;
      const int y = r.top + (r.bottom - r.top - kIconSize) / 2;
      if (icon) {
        ::DrawIconEx(dc, x, y, icon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
        x += kIconSize + kPadding;
      }
      // Runs to the tab's end without padding; a caption that has grown since Arrange is clipped
      // there.
      RECT textRect{x, r.top, r.right, r.bottom};
      ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
                  DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    }
  }
  ::SelectObject(dc, oldFont);
  ::SelectObject(dc, oldPen);
  ::DeleteObject(border);
  ::DeleteObject(tabBrush);
  ::DeleteObject(barBrush);
}

} // namespace aur::frames
