/*
 * Stacks content windows under clickable headers in a scrolling host window and slides them open
 * and shut. HandleMessage is the way in: a header click leads to ExpandSection, which sets an end
 * time and starts one timer for all sections, and each tick turns the time left into a current
 * height. GetSectionRect adds those heights up, and the layout, hit tests, painting and scroll
 * range all rest on it. Header backgrounds are kept as bitmaps and made again only after something
 * they show has changed. Until the first WM_SIZE gives a width, RecalcMetrics does nothing and the
 * default header heights hold.
 */
#include "ui/frames/kit/collapse_sections.h"

#include "framework/string_resource.h"
#include "ui/core/mem_paint_dc.h"

#include <algorithm>
#include <cmath>

namespace aur::frames {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Opaque text output without any text fills the rectangle with the background colour and needs no
// brush.
void FillColour(HDC dc, const RECT &rect, COLORREF colour)
{
  const COLORREF old = ::SetBkColor(dc, colour);
  ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
  ::SetBkColor(dc, old);
}

// CLR_INVALID marks a section that has no colour of its own.
COLORREF Pick(COLORREF own, COLORREF fallback)
{
  return own == CLR_INVALID ? fallback : own;
}

} // namespace

// WM_DESTROY clears the handles it frees, so nothing it released is freed again here.
CCollapseSections::~CCollapseSections()
{
  ClearHeaderImages();
  if (m_ownsGlyphs) {
    if (m_expandedGlyph)
      ::DestroyIcon(m_expandedGlyph);
    if (m_collapsedGlyph)
      ::DestroyIcon(m_collapsedGlyph);
  }
  // With kCollapseSharedImages set the lists belong to someone else and are left alone. The flag
  // has to be set still when this or WM_DESTROY runs.
  if (!(m_flags & kCollapseSharedImages)) {
    if (m_images)
      ::ImageList_Destroy(m_images);
    if (m_disabledImages)
      ::ImageList_Destroy(m_disabledImages);
  }
}

// Attaching a window resets flags, colours and sizes, so options must be set after it. Attaching
// null leaves them as they are.
void CCollapseSections::AttachWindow(HWND hwnd)
{
  m_hwnd = hwnd;
  if (hwnd)
    SetDefaults();
}

void CCollapseSections::SetDefaults()
{
  m_hot = -1;
  m_flags = 0;
  // A width of 0 keeps RecalcMetrics from doing anything until the first WM_SIZE.
  m_lastWidth = m_lastHeight = 0;
  m_marginX = 10;
  m_marginY = 12;
  m_spacing = 8;
  m_headerHeightImage = m_headerHeight = 12;
  m_duration = 250;
  // A COLORREF holds blue, green, red from the high byte down, so this is red 195, green 199, blue
  // 211.
  m_background = 0xD3C7C3;
  m_cornerRadius = 10;
  // The result is 0 when the registration fails, which HandleMessage tests for.
  m_wheelMessage = ::RegisterWindowMessageW(L"MSWHEEL_ROLLMSG");
}

// A glyph that does not load stays null, and Paint draws a triangle in its place.
void CCollapseSections::LoadGlyphs(UINT collapsedId, UINT expandedId)
{
  m_collapsedGlyph = ::LoadIconW(aur::GetResourceInstance(), MAKEINTRESOURCEW(collapsedId));
  m_expandedGlyph = ::LoadIconW(aur::GetResourceInstance(), MAKEINTRESOURCEW(expandedId));
  m_ownsGlyphs = true;
}

void CCollapseSections::SetImageLists(HIMAGELIST images, HIMAGELIST disabled)
{
  m_images = images;
  m_disabledImages = disabled;
  // The icon height decides how tall a header with an image is.
  RecalcMetrics();
}

void CCollapseSections::SetBackgroundColour(COLORREF colour)
{
  m_background = colour;
  // The header bitmaps have the old background in their corners.
  ClearHeaderImages();
  if (m_hwnd)
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
}

// --- Sections

int CCollapseSections::AddSection(HWND content, const wchar_t *title, int image, COLORREF textColour)
{
  if (!::IsWindow(content))
    return -1;
  ::SetParent(content, m_hwnd);
  RECT rect{};
  ::GetWindowRect(content, &rect);
  CCollapseSection section;
  section.window = content;
  section.image = image;
  section.title = title ? title : L"";
  section.textColour = textColour;
  // The size the window has on being added becomes its full height, the one it slides open to;
  // resizing the window later does not change that.
  section.width = rect.right - rect.left;
  section.fullHeight = section.currentHeight = rect.bottom - rect.top;
  // The window keeps its old position until the next LayoutSections.
  m_sections.push_back(std::move(section));
  if (::IsWindow(m_hwnd))
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
  ::ShowWindow(content, SW_SHOWNOACTIVATE);
  // The index holds only until an earlier section is removed.
  return GetSectionCount() - 1;
}

bool CCollapseSections::RemoveSection(HWND content)
{
  auto found = std::find_if(m_sections.begin(), m_sections.end(),
                            [content](const CCollapseSection &s) { return s.window == content; });
  // The content is hidden before it loses its parent, or it would show for a moment as a top-level
  // window. It is handed back alive, not destroyed, and later sections move down one index.
  if (found == m_sections.end())
    return false;
  ::ShowWindow(content, SW_HIDE);
  ::SetParent(content, nullptr);
  if (found->headerImage)
    ::DeleteObject(found->headerImage);
  m_sections.erase(found);
  if (::IsWindow(m_hwnd))
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
  return true;
}

void CCollapseSections::DeleteAllSections()
{
  // Must come before the records go, as they hold the only handles to the bitmaps. The content
  // windows stay children of the host; on WM_DESTROY they go with it.
  ClearHeaderImages();
  m_sections.clear();
  m_hot = -1;
  if (::IsWindow(m_hwnd))
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
}

// Null for an index out of range. The pointer leads into m_sections, so adding or removing a
// section ends its use.
const CCollapseSection *CCollapseSections::GetSection(int index) const
{
  return index >= 0 && index < GetSectionCount() ? &m_sections[index] : nullptr;
}

bool CCollapseSections::IsSectionEnabled(int index) const
{
  const CCollapseSection *section = GetSection(index);
  return section && section->enabled;
}

// Tells where the section is heading: it is already true while the section still slides open.
bool CCollapseSections::IsSectionExpanded(int index) const
{
  const CCollapseSection *section = GetSection(index);
  return section && section->expanded;
}

void CCollapseSections::EnableSection(int index, bool enable)
{
  if (index < 0 || index >= GetSectionCount())
    return;
  m_sections[index].enabled = enable;
  // The bitmap was drawn in the colours of the former state; only this section's has to be made
  // again.
  if (m_sections[index].headerImage) {
    ::DeleteObject(m_sections[index].headerImage);
    m_sections[index].headerImage = nullptr;
  }
  if (m_hwnd)
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
}

// Sent as a control's WM_COMMAND with the code in the high word: 1 before a section changes, 2
// once it has come to rest. The parent runs inside this call and must not add or remove sections
// there, since ExpandSection and OnAnimationTimer hold references into m_sections across it.
void CCollapseSections::Notify(int code)
{
  HWND parent = ::GetParent(m_hwnd);
  if (!parent)
    return;
  const int id = ::GetDlgCtrlID(m_hwnd);
  ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(m_hwnd));
}

bool CCollapseSections::ExpandSection(int index, bool expand, bool animate)
{
  if (index < 0 || index >= GetSectionCount())
    return false;
  CCollapseSection &section = m_sections[index];
  // Already in that state, or on its way there: this counts as success, and the parent hears
  // nothing.
  if (section.expanded == expand)
    return true;
  // Sent before the flag changes, so the parent still finds the old state.
  Notify(1);
  section.expanded = expand;
  const bool animated = animate && !(m_flags & kCollapseNoAnimation);
  // Without animation the end is now, so the timer message sent below brings the section to its
  // final height at once. With it, that message makes the first step without waiting for the
  // timer.
  section.animationEnd = ::GetTickCount() + (animated ? m_duration : 0);
  // A tick count of 0 means "at rest"; step past it at the wrap.
  if (section.animationEnd == 0)
    section.animationEnd = 1;
  ::ShowWindow(section.window, SW_SHOWNOACTIVATE);
  ::SetTimer(m_hwnd, kAnimationTimer, 30, nullptr);
  ::SendMessageW(m_hwnd, WM_TIMER, kAnimationTimer, 0);
  // OnAnimationTimer leaves these steps out while another section is still sliding, so a change
  // without animation does them itself.
  if (!animate) {
    RecalcMetrics();
    LayoutSections();
    UpdateScrollBar();
  }
  return true;
}

int CCollapseSections::EasedHeight(int fullHeight, DWORD remaining, unsigned duration, bool expanding)
{
  // The share of time left, falling from 1 to 0; a duration of 0 counts as 1 to avoid the
  // division.
  const double fraction =
      duration == 0 ? 1.0 : static_cast<double>(remaining) / static_cast<double>(duration);
  // The cosine makes the slide start and end slowly, with e falling from 1 to 0. With a quarter of
  // the time left e is about 0.146, so for a full height of 200 v is 29: a closing section is 29
  // high and an opening one 171.
  const double e = (1.0 - std::cos(fraction * kPi)) / 2.0;
  const int v = static_cast<int>(fullHeight * e);
  return expanding ? fullHeight - v : v;
}

void CCollapseSections::OnAnimationTimer()
{
  // One reading serves all sections, so those started together stay in step.
  const DWORD now = ::GetTickCount();
  bool running = false;
  for (CCollapseSection &section : m_sections) {
    if (section.animationEnd == 0)
      continue;
    // Signed difference: right across the 32-bit tick wrap.
    const auto remaining = static_cast<int32_t>(section.animationEnd - now);
    if (remaining > 0) {
      section.currentHeight =
          EasedHeight(section.fullHeight, static_cast<DWORD>(remaining), m_duration, section.expanded);
      running = true;
    } else {
      section.animationEnd = 0;
      // Sets the exact end height, whatever the last step came to. A collapsed window is hidden
      // only now, so it stays visible while it slides shut.
      section.currentHeight = section.expanded ? section.fullHeight : 0;
      ::ShowWindow(section.window, section.expanded ? SW_SHOWNOACTIVATE : SW_HIDE);
      Notify(2);
    }
  }
  LayoutSections();
  // Measuring the headers again and setting the scroll range wait until every section is at rest;
  // doing so on each tick would throw the header bitmaps away each time.
  if (!running) {
    RecalcMetrics();
    UpdateScrollBar();
    ::KillTimer(m_hwnd, kAnimationTimer);
  }
}

// --- Geometry

RECT CCollapseSections::GetSectionRect(int index, bool withHeader) const
{
  // An index of -1 also ends here, which is how UpdateScrollBar gets an empty rectangle when there
  // are no sections.
  if (index < 0 || index >= GetSectionCount() || !m_hwnd)
    return RECT{0, 0, 0, 0};
  RECT r{};
  ::GetClientRect(m_hwnd, &r);
  ::OffsetRect(&r, 0, -::GetScrollPos(m_hwnd, SB_VERT));
  ::InflateRect(&r, -m_marginX, -m_marginY);
  // Client coordinates, already moved up by the scroll position. With a margin of 12, headers of
  // 22 and a spacing of 8, unscrolled, a first section 100 high has its content from 34 to 134,
  // and the next header starts at 142.
  int y = r.top;
  int bottom = 0;
  for (int i = 0; i <= index; ++i) {
    const CCollapseSection &section = m_sections[i];
    // A header with an image is taller by the part of the icon that stands above its band: with 37
    // against 22 that adds 15.
    if (section.image >= 0)
      y += m_headerHeightImage - m_headerHeight;
    y += m_headerHeight;
    if (i == index) {
      bottom = y + section.currentHeight;
      if (withHeader) {
        // Goes back by the taller height even for a section without an image. Callers rely on
        // that: the content starts at top + m_headerHeightImage, and the band is the
        // m_headerHeight above it.
        y -= m_headerHeightImage;
      } else if (::GetWindowLongW(m_hwnd, GWL_STYLE) & WS_BORDER) {
        ::InflateRect(&r, -1, -1);
      }
      break;
    }
    y += section.currentHeight + m_spacing;
  }
  // Only the left and right come from r, so the inset for a border narrows the content by a pixel
  // on each side, for the frame Paint draws, and leaves its top and bottom alone.
  return RECT{r.left, y, r.right, bottom};
}

RECT CCollapseSections::GetHeaderHitRect(int index) const
{
  const RECT h = GetSectionRect(index, true);
  const int headerBottom = h.top + m_headerHeightImage;
  RECT band{h.left, headerBottom - m_headerHeight, h.right, headerBottom};
  // Only the right end then answers to clicks. For a band of 22 this is 16 high, the height of the
  // glyph, and 30 wide, which takes in the glyph Paint starts 24 from the right.
  if (m_flags & kCollapseGlyphToggles)
    band = RECT{h.right - 30, band.top + 3, h.right, band.bottom - 3};
  return band;
}

// A null image makes Paint render the header again.
void CCollapseSections::ClearHeaderImages()
{
  for (CCollapseSection &section : m_sections) {
    if (section.headerImage)
      ::DeleteObject(section.headerImage);
    section.headerImage = nullptr;
  }
}

void CCollapseSections::RecalcMetrics()
{
  if (m_lastWidth == 0 || !m_hwnd)
    return;
  ClearHeaderImages();
  HDC dc = ::GetDC(m_hwnd);
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(m_hwnd, WM_GETFONT, 0, 0));
  // The same font and fallback as in Paint, or the titles would not fit the heights worked out
  // here.
  HGDIOBJ old = ::SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, old);
  ::ReleaseDC(m_hwnd, dc);
  // A font 13 high gives 22, the floor; one 20 high gives 26.
  m_headerHeight = std::max<int>(22, metrics.tmHeight + 6);
  int iconHeight = 0;
  if (m_images) {
    int cx = 0;
    ::ImageList_GetIconSize(m_images, &cx, &iconHeight);
  }
  // Icons 32 high make this 37; 16 high ones need 21 and leave it at 22. Without an image list
  // both heights are the same.
  m_headerHeightImage = std::max(m_headerHeight, iconHeight + 5);
  ::InvalidateRect(m_hwnd, nullptr, TRUE);
}

void CCollapseSections::LayoutSections()
{
  if (!m_hwnd)
    return;
  for (int i = 0; i < GetSectionCount(); ++i) {
    // The rectangle has the current height, so a sliding window is resized on each tick, down to
    // 0.
    const RECT r = GetSectionRect(i, false);
    ::SetWindowPos(m_sections[i].window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::InvalidateRect(m_hwnd, nullptr, TRUE);
}

void CCollapseSections::UpdateScrollBar()
{
  if ((m_flags & kCollapseNoScrollBar) || !m_hwnd)
    return;
  const int pos = ::GetScrollPos(m_hwnd, SB_VERT);
  const RECT last = GetSectionRect(GetSectionCount() - 1, true);
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE;
  info.nMin = 0;
  // The rectangle is moved up by the scroll position, so adding it back gives the whole height:
  // with the bottom at 438, a margin of 12 and a position of 150, that is 600.
  info.nMax = last.bottom + m_marginY + pos;
  info.nPage = static_cast<UINT>(std::max(m_lastHeight, 0));
  ::SetScrollInfo(m_hwnd, SB_VERT, &info, TRUE);
  // When the range has shrunk below the old position, Windows has pulled the position back and the
  // sections must follow: with a range of 600 and a page of 400, a position of 250 no longer
  // holds.
  if (info.nMax - static_cast<int>(info.nPage) < pos)
    LayoutSections();
}

// --- Input

void CCollapseSections::OnHeaderClick(POINT point)
{
  for (int i = 0; i < GetSectionCount(); ++i) {
    const RECT hit = GetHeaderHitRect(i);
    if (!::PtInRect(&hit, point))
      continue;
    // A click on a disabled header is used up without effect.
    if (!m_sections[i].enabled)
      return;
    m_hot = i;
    ExpandSection(i, !m_sections[i].expanded, true);
    // The hot colours are part of the header bitmaps, so both the old and the new hot header have
    // to be made again.
    if (m_flags & kCollapseHotTrack)
      RecalcMetrics();
    ::SetFocus(nullptr);
    return;
  }
}

void CCollapseSections::OnActivateContent()
{
  // The position is asked for because WM_MOUSEACTIVATE, one of the two messages that lead here,
  // carries no point.
  POINT cursor{};
  ::GetCursorPos(&cursor);
  ::ScreenToClient(m_hwnd, &cursor);
  for (int i = 0; i < GetSectionCount(); ++i) {
    const RECT content = GetSectionRect(i, false);
    if (!::PtInRect(&content, cursor))
      continue;
    // The focus moves only when another section becomes the hot one; otherwise each click would
    // take it from a control inside the content and give it to the content window.
    if (m_sections[i].enabled && m_hot != i) {
      m_hot = i;
      if (m_flags & kCollapseHotTrack)
        RecalcMetrics();
      ::SetFocus(m_sections[i].window);
    }
    return;
  }
}

void CCollapseSections::OnVScroll(int request)
{
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  ::GetScrollInfo(m_hwnd, SB_VERT, &info);
  int position = info.nPos;
  switch (request) {
  case SB_LINEUP:
    // A line is a tenth of the range, so 60 for a range of 600.
    position -= info.nMax / 10;
    break;
  case SB_LINEDOWN:
    position += info.nMax / 10;
    break;
  case SB_PAGEUP:
    position -= static_cast<int>(info.nPage);
    break;
  case SB_PAGEDOWN:
    position += static_cast<int>(info.nPage);
    break;
  case SB_THUMBTRACK:
    // The full 32-bit position; the message itself carries only 16 bits.
    position = info.nTrackPos;
    break;
  case SB_TOP:
    position = info.nMin;
    break;
  case SB_BOTTOM:
    position = info.nMax;
    break;
  default:
    break;
  }
  const int before = info.nPos;
  info.fMask = SIF_POS;
  info.nPos = position;
  ::SetScrollInfo(m_hwnd, SB_VERT, &info, TRUE);
  // Windows limits the new position to the range less the page, so it is read back: with a range
  // of 600 and a page of 400, SB_BOTTOM ends at 201. At either end nothing moves and the work is
  // skipped.
  if (::GetScrollPos(m_hwnd, SB_VERT) != before) {
    RecalcMetrics();
    LayoutSections();
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
  }
}

// --- Painting

void CCollapseSections::RenderHeader(HDC target, CCollapseSection &section, int index, const RECT &band)
{
  // Only the band's size counts here: the image is drawn from 0, 0 and stays right while the
  // header scrolls.
  const int width = band.right - band.left;
  const int height = band.bottom - band.top;
  HDC memory = ::CreateCompatibleDC(target);
  // Made for the target, as a new memory DC would give a monochrome bitmap. A host narrower than
  // its margins gives a negative width, hence the floor of 1.
  HBITMAP bitmap = ::CreateCompatibleBitmap(target, std::max(width, 1), std::max(height, 1));
  HGDIOBJ oldBitmap = ::SelectObject(memory, bitmap);
  const RECT local{0, 0, width, height};
  FillColour(memory, local, m_background);
  const bool hot = index == m_hot && (m_flags & kCollapseHotTrack);
  COLORREF fill = hot ? m_hotFill : Pick(section.fillColour, m_headerFill);
  COLORREF border = hot ? m_hotBorder : Pick(section.borderColour, m_headerBorder);
  // Disabled goes before hot, hot before the section's own colour, and that before the default.
  if (!section.enabled) {
    fill = m_disabledFill;
    border = m_disabledBorder;
  }
  if (m_flags & kCollapseOwnerDraw) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_STATIC;
    item.CtlID = static_cast<UINT>(::GetDlgCtrlID(m_hwnd));
    item.itemID = static_cast<UINT>(index);
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState =
        (hot ? ODS_SELECTED : 0) | (section.expanded ? 0 : 0x80) | (section.enabled ? 0 : ODS_DISABLED);
    item.hwndItem = m_hwnd;
    item.hDC = target;
    item.rcItem = GetSectionRect(index, false);
    ::SendMessageW(::GetParent(m_hwnd), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
  } else if (m_flags & kCollapseFlatHeaders) {
    HPEN pen = ::CreatePen(PS_SOLID, 1, border);
    HBRUSH brush = ::CreateSolidBrush(fill);
    HGDIOBJ oldPen = ::SelectObject(memory, pen);
    HGDIOBJ oldBrush = ::SelectObject(memory, brush);
    ::Rectangle(memory, 0, 0, width, height);
    ::SelectObject(memory, oldPen);
    ::SelectObject(memory, oldBrush);
    ::DeleteObject(pen);
    ::DeleteObject(brush);
  } else {
    // Only the top corners are rounded: the rounded rectangle runs far below the band.
    HRGN clip = ::CreateRoundRectRgn(0, 0, width, height + 666, m_cornerRadius, m_cornerRadius);
    ::SelectClipRgn(memory, clip);
    if (::GetDeviceCaps(memory, BITSPIXEL) > 8) {
      // The fill runs from left to right into the border colour in 64 strips. With a red of 200
      // and 100, strip 32 has 150 and strip 63 has 101. In a header 32 wide every other strip is
      // empty and skipped.
      for (int i = 0; i < 64; ++i) {
        const int x0 = (width * i) >> 6;
        const int x1 = (width * (i + 1)) >> 6;
        if (x1 <= x0)
          continue;
        auto channel = [i](int f, int b) { return (f * (64 - i) + b * i) >> 6; };
        const COLORREF colour =
            RGB(channel(GetRValue(fill), GetRValue(border)), channel(GetGValue(fill), GetGValue(border)),
                channel(GetBValue(fill), GetBValue(border)));
        FillColour(memory, RECT{x0, 0, x1, height}, colour);
      }
    } else {
      // With 256 colours or fewer the steps could not be shown, so the band is plain.
      FillColour(memory, local, fill);
    }
    ::SelectClipRgn(memory, nullptr);
    ::DeleteObject(clip);
    HPEN pen = ::CreatePen(PS_SOLID, 1, border);
    HGDIOBJ oldPen = ::SelectObject(memory, pen);
    // The hollow brush keeps the outline from painting over the gradient.
    HGDIOBJ oldBrush = ::SelectObject(memory, ::GetStockObject(HOLLOW_BRUSH));
    ::RoundRect(memory, 0, 0, width, height + 666, m_cornerRadius, m_cornerRadius);
    ::SelectObject(memory, oldPen);
    ::SelectObject(memory, oldBrush);
    ::DeleteObject(pen);
  }
  ::SelectObject(memory, oldBitmap);
  ::DeleteDC(memory);
  // The section owns the bitmap from here on. It was selected out above because Paint selects it
  // into another DC, and a bitmap can be in only one at a time.
  section.headerImage = bitmap;
}

void CCollapseSections::Paint(HDC dc, const RECT &area)
{
  FillColour(dc, area, m_background);
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(m_hwnd, WM_GETFONT, 0, 0));
  HGDIOBJ oldFont =
      ::SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(DEFAULT_GUI_FONT));
  ::SetBkMode(dc, TRANSPARENT);
  const bool bordered = (::GetWindowLongW(m_hwnd, GWL_STYLE) & WS_BORDER) != 0;
  for (int i = 0; i < GetSectionCount(); ++i) {
    CCollapseSection &section = m_sections[i];
    const RECT h = GetSectionRect(i, true);
    const int headerBottom = h.top + m_headerHeightImage;
    // Takes in the part of an icon that stands above the band, so a repaint of just that strip
    // still draws it.
    const RECT header{h.left, h.top, h.right, headerBottom};
    RECT meet{};
    if (!::IntersectRect(&meet, &header, &area))
      continue;
    const RECT band{h.left, headerBottom - m_headerHeight, h.right, headerBottom};
    if (!section.headerImage)
      RenderHeader(dc, section, i, band);
    HDC memory = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(memory, section.headerImage);
    ::BitBlt(dc, band.left, band.top, band.right - band.left, band.bottom - band.top, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    const bool glyph = !(m_flags & kCollapseNoGlyph);
    if (glyph) {
      HICON icon = section.expanded ? m_expandedGlyph : m_collapsedGlyph;
      if (icon) {
        ::DrawIconEx(dc, band.right - 24, band.top + 3, icon, 16, 16, 0, nullptr, DI_NORMAL);
      } else {
        // Without the glyph icons: a grey triangle, right when collapsed, down when expanded.
        const int x = band.right - 24 + 4;
        const int y = band.top + 3 + 4;
        // Five lines of 9, 7, 5, 3 and 1 pixels make the triangle: rows when expanded, columns
        // when collapsed.
        for (int k = 0; k < 5; ++k) {
          const RECT line = section.expanded ? RECT{x + k, y + k, x + 9 - k, y + k + 1}
                                             : RECT{x + k, y + k, x + k + 1, y + 9 - k};
          FillColour(dc, line, RGB(128, 128, 128));
        }
      }
    }
    // The title ends 30 pixels from the right when there is a glyph, clear of its start at 24.
    RECT text{h.left + 10, band.top, h.right - 4 - (glyph ? 26 : 0), band.bottom};
    if (section.image >= 0 && m_images) {
      // Without a list for disabled images the normal one serves.
      HIMAGELIST list = !section.enabled && m_disabledImages ? m_disabledImages : m_images;
      ::ImageList_Draw(list, section.image, dc, h.left + 2, h.top + 2, ILD_TRANSPARENT);
      int cx = 0, cy = 0;
      ::ImageList_GetIconSize(m_images, &cx, &cy);
      text.left += cx;
    }
    COLORREF colour = Pick(section.textColour, m_text);
    if (i == m_hot && (m_flags & kCollapseHotTrack))
      colour = m_hotText;
    // Tested last, so that disabled wins over hot, as in RenderHeader.
    if (!section.enabled)
      colour = m_disabledText;
    ::SetTextColor(dc, colour);
    ::DrawTextW(dc, section.title.c_str(), static_cast<int>(section.title.size()), &text,
                DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    if (bordered) {
      HBRUSH frame = ::CreateSolidBrush(m_contentFrame);
      const RECT content{h.left, headerBottom, h.right, h.bottom};
      ::FrameRect(dc, &content, frame);
      ::DeleteObject(frame);
    }
  }
  ::SelectObject(dc, oldFont);
}

// --- Messages

bool CCollapseSections::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result)
{
  // True means the message is dealt with and result is its answer; false leaves it to default
  // processing.
  result = 0;
  // A failed registration leaves 0, which is also the number of WM_NULL, so 0 must not match.
  if (m_wheelMessage && message == m_wheelMessage)
    message = WM_MOUSEWHEEL;
  switch (message) {
  case WM_DESTROY:
    DeleteAllSections();
    if (m_ownsGlyphs) {
      if (m_expandedGlyph)
        ::DestroyIcon(m_expandedGlyph);
      if (m_collapsedGlyph)
        ::DestroyIcon(m_collapsedGlyph);
      // Cleared so that the destructor does not free them again; the image lists below likewise.
      m_expandedGlyph = m_collapsedGlyph = nullptr;
      m_ownsGlyphs = false;
    }
    if (!(m_flags & kCollapseSharedImages)) {
      if (m_images)
        ::ImageList_Destroy(m_images);
      if (m_disabledImages)
        ::ImageList_Destroy(m_disabledImages);
    }
    m_images = m_disabledImages = nullptr;
    ::KillTimer(m_hwnd, kAnimationTimer);
    return true;
  case WM_SIZE: {
    const int width = LOWORD(lParam);
    const int height = HIWORD(lParam);
    // A new width makes the header bitmaps the wrong size, so everything is worked out again; a
    // new height only changes the scroll page.
    if (width != m_lastWidth) {
      m_lastWidth = width;
      RecalcMetrics();
      LayoutSections();
      UpdateScrollBar();
    }
    if (height != m_lastHeight) {
      m_lastHeight = height;
      UpdateScrollBar();
    }
    return true;
  }
  case WM_VSCROLL:
    OnVScroll(LOWORD(wParam));
    return true;
  case WM_TIMER:
    if (wParam == kAnimationTimer)
      OnAnimationTimer();
    return false; // default processing runs after the handler
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
    OnHeaderClick(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return true;
  case WM_MOUSEWHEEL: {
    const int distance = static_cast<short>(HIWORD(wParam));
    // One notch of 120 sends three line scrolls, at 0, 40 and 80. Away from the user is positive
    // and scrolls up.
    for (int n = 0; n < std::abs(distance); n += 40)
      ::SendMessageW(m_hwnd, WM_VSCROLL, distance < 0 ? SB_LINEDOWN : SB_LINEUP, 0);
    return true;
  }
  case WM_PARENTNOTIFY:
  case WM_MOUSEACTIVATE:
    // The default answer is kept as the result, since for WM_MOUSEACTIVATE it decides whether the
    // window is activated.
    result = ::DefWindowProcW(m_hwnd, message, wParam, lParam);
    OnActivateContent();
    return true;
  case WM_ERASEBKGND:
    // Reports the background as erased: Paint fills the whole area itself, and erasing first would
    // flicker.
    result = 1;
    return true;
  case WM_PAINT:
  case WM_PRINTCLIENT: {
    PAINTSTRUCT paint{};
    HDC dc = reinterpret_cast<HDC>(wParam);
    RECT area{};
    // WM_PRINTCLIENT brings the DC to draw into, which must not go through BeginPaint and
    // EndPaint; without one it is treated as a normal paint.
    const bool own = message == WM_PAINT || !dc;
    if (own) {
      dc = ::BeginPaint(m_hwnd, &paint);
      area = paint.rcPaint;
    } else {
      ::GetClipBox(dc, &area);
    }
    {
      // Off-screen, in the window's own coordinates.
      CMemPaintDC memory(dc, area);
      // The block around this ends the off-screen DC before EndPaint releases the one it was made
      // from.
      Paint(memory, area);
    }
    if (own)
      ::EndPaint(m_hwnd, &paint);
    return true;
  }
  default:
    return false;
  }
}

} // namespace aur::frames
