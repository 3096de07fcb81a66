/*
 * Lays out, paints and drives a strip of tabs inside a window that belongs to another object.
 * Changes to the items, selection, scroll position, font or style run through UpdateLayout, which
 * gives each tab and button a rectangle in client coordinates. Painting, hit testing and tooltips
 * read those rectangles, and an empty one means "not shown". Input enters through HandleMessage,
 * and Notify asks the parent synchronously, so that its answer can stop a click or a selection.
 * Without an attached window the items can still be edited, but no layout is computed.
 */
#include "ui/frames/kit/tab_strip.h"

#include "ui/core/mem_paint_dc.h"

#include <algorithm>
#include <commctrl.h>
#include <shlwapi.h>

namespace aur::frames {

namespace {

// Ids start at 1 and run without gaps because id - 1 indexes the text and rectangle arrays.
constexpr UINT_PTR kToolScrollLeft = 1;
constexpr UINT_PTR kToolScrollRight = 2;
constexpr UINT_PTR kToolClose = 3;
static_assert(kToolScrollRight == kToolScrollLeft + 1 && kToolClose == kToolScrollRight + 1,
              "the tools' texts and rectangles are listed in id order");

bool IsEmpty(const RECT &rect)
{
  return rect.right <= rect.left || rect.bottom <= rect.top;
}

// Integer interpolation per channel; the max guards against division by zero. From 100 to 200 with
// 20 steps, step 19 gives 100 + 100 * 19 / 20 = 195, so the last row stops just short of the
// second colour.
COLORREF Blend(COLORREF a, COLORREF b, int step, int steps)
{
  auto mix = [&](int x, int y) { return x + (y - x) * step / std::max(steps, 1); };
  return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
             mix(GetBValue(a), GetBValue(b)));
}

// Opaque text output with no characters fills the rectangle with the background colour, which
// saves creating a brush for each call.
void FillColour(HDC dc, const RECT &rect, COLORREF colour)
{
  const COLORREF old = ::SetBkColor(dc, colour);
  ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
  ::SetBkColor(dc, old);
}

// LineTo leaves out the end point, so callers pass a coordinate one past the last pixel they want.
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour)
{
  HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = ::SelectObject(dc, pen);
  ::MoveToEx(dc, x1, y1, nullptr);
  ::LineTo(dc, x2, y2);
  ::SelectObject(dc, old);
  ::DeleteObject(pen);
}

} // namespace

CTabStrip::CTabStrip() = default;

// The bold font and the background brush belong to the strip; the plain font and the image list do
// not and are left alone. The tooltip may already have gone with the window that owns it, hence
// the IsWindow test.
CTabStrip::~CTabStrip()
{
  if (m_boldFont)
    ::DeleteObject(m_boldFont);
  if (m_background)
    ::DeleteObject(m_background);
  if (::IsWindow(m_tooltip))
    ::DestroyWindow(m_tooltip);
}

DWORD CTabStrip::Style() const
{
  return m_hwnd ? static_cast<DWORD>(::GetWindowLongW(m_hwnd, GWL_STYLE)) : 0;
}

// Items, selection and scroll position survive a change of window; only the tooltip is rebuilt,
// since it is tied to the old one.
void CTabStrip::AttachWindow(HWND hwnd)
{
  if (::IsWindow(m_tooltip))
    ::DestroyWindow(m_tooltip);
  m_tooltip = nullptr;
  m_hwnd = hwnd;
  if (!hwnd)
    return;
  m_tooltip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd, nullptr, nullptr, nullptr);
  if (m_tooltip) {
    static const wchar_t *const kTexts[] = {L"Scroll Left", L"Scroll Right", L"Close"};
    for (UINT_PTR id = kToolScrollLeft; id <= kToolClose; ++id) {
      TTTOOLINFOW tool{};
      tool.cbSize = sizeof(tool);
      // With this flag the tooltip subclasses the window and sees the mouse itself, so
      // HandleMessage has nothing to relay.
      tool.uFlags = TTF_SUBCLASS;
      tool.hwnd = hwnd;
      tool.uId = id;
      tool.lpszText = const_cast<wchar_t *>(kTexts[id - 1]);
      ::SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
  }
  // The tools were added with empty rectangles; the layout gives them their real places.
  UpdateLayout();
}

// The font stays the caller's and must outlive its use here. The bold copy is derived from it, or
// from the stock GUI font when null is passed.
void CTabStrip::SetFont(HFONT font)
{
  m_font = font;
  if (m_boldFont)
    ::DeleteObject(m_boldFont);
  m_boldFont = nullptr;
  LOGFONTW log{};
  HFONT source = font ? font : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  // If the font cannot be read, the bold font stays null and measuring and painting fall back to
  // the plain one.
  if (::GetObjectW(source, sizeof(log), &log)) {
    log.lfWeight = FW_BOLD;
    m_boldFont = ::CreateFontIndirectW(&log);
  }
  UpdateLayout();
}

// Takes ownership of the brush, which is deleted on the next change or in the destructor. Null
// makes Paint use the system face colour.
void CTabStrip::SetBackgroundBrush(HBRUSH brush)
{
  if (m_background)
    ::DeleteObject(m_background);
  m_background = brush;
  Invalidate();
}

void CTabStrip::OnSettingChange()
{
  // The strip deletes its brush later, so it needs one of its own rather than the shared system
  // brush.
  SetBackgroundBrush(::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE)));
  UpdateLayout();
}

// --- Items

int CTabStrip::InsertItem(int index, const wchar_t *label, int image, COLORREF colour)
{
  CTabStripItem item;
  item.label = label ? label : L"";
  item.image = image;
  item.colour = colour;
  // Out-of-range positions are pulled in: -1 inserts first and a large number appends. The index
  // returned is the real one.
  index = std::clamp(index, 0, GetItemCount());
  m_items.insert(m_items.begin() + index, std::move(item));
  // Keeps the same tab selected: with tab 2 selected, an insertion at 1 or 2 makes it tab 3.
  // Nothing is notified, as the selection has only moved.
  if (m_selected >= index)
    ++m_selected;
  UpdateLayout();
  return index;
}

bool CTabStrip::DeleteItem(int index)
{
  if (index < 0 || index >= GetItemCount())
    return false;
  // Sent before the erase, so the parent can still look the item up by its index. The answer is
  // ignored.
  Notify(kTabStripDeleteItem, index);
  const bool wasSelected = index == m_selected;
  m_items.erase(m_items.begin() + index);
  if (m_selected > index)
    --m_selected;
  // Removing the last tab while it was the first visible one would leave the scroll position past
  // the end.
  if (m_firstVisible >= GetItemCount())
    m_firstVisible = std::max(0, GetItemCount() - 1);
  if (wasSelected) {
    // Cleared first because the neighbour often takes the deleted index, and SetCurSel would then
    // return early as if nothing had changed. Deleting tab 1 of three selects the former tab 2,
    // now at 1. If the parent vetoes, no tab stays selected.
    m_selected = -1;
    if (!m_items.empty())
      SetCurSel(std::min(index, GetItemCount() - 1), true);
  }
  UpdateLayout();
  return true;
}

// Each item sends its own delete notification, and when the selected tab goes, the selection
// passes to a neighbour with the usual notifications.
void CTabStrip::DeleteAllItems()
{
  while (!m_items.empty())
    DeleteItem(0);
}

// The pointer leads into the vector, so it is good only until the next insertion or deletion.
CTabStripItem *CTabStrip::GetItem(int index)
{
  return index >= 0 && index < GetItemCount() ? &m_items[index] : nullptr;
}

void CTabStrip::SetItemLabel(int index, const wchar_t *label)
{
  if (CTabStripItem *item = GetItem(index)) {
    item->label = label ? label : L"";
    // The tab's width follows its label, so this tab and the ones after it may move.
    UpdateLayout();
  }
}

void CTabStrip::SetItemColour(int index, COLORREF colour)
{
  if (CTabStripItem *item = GetItem(index)) {
    item->colour = colour;
    UpdateLayout();
  }
}

void CTabStrip::SetItemImage(int index, int image)
{
  if (CTabStripItem *item = GetItem(index)) {
    item->image = image;
    UpdateLayout();
  }
}

void CTabStrip::SwapItems(int a, int b)
{
  if (a == b || !GetItem(a) || !GetItem(b))
    return;
  // Rectangles belong to positions and are recomputed instead of swapped. The selected index stays
  // too, so after a swap it shows the other item's contents.
  std::swap(m_items[a].label, m_items[b].label);
  std::swap(m_items[a].image, m_items[b].image);
  std::swap(m_items[a].colour, m_items[b].colour);
  UpdateLayout();
}

bool CTabStrip::SetCurSel(int index, bool notify)
{
  if (index < 0 || index >= GetItemCount())
    return false;
  // Selecting the current tab again succeeds without notifying anybody.
  if (index == m_selected)
    return true;
  // Only an answer of exactly 1 vetoes. While the parent decides, GetCurSel still returns the old
  // tab.
  if (notify && Notify(kTabStripSelChanging, index) == 1)
    return false;
  m_selected = index;
  // Bring the tab into view.
  if (m_selected < m_firstVisible)
    m_firstVisible = m_selected;
  UpdateLayout();
  // Scrolls one tab at a time until the selected one gets a rectangle. With 50-pixel tabs and 120
  // usable, selecting tab 3 from position 0 tries 1 (tabs 1 and 2 fit), then 2 (tabs 2 and 3 fit)
  // and stops. The middle condition ends the loop even if the tab is wider than the strip.
  while (m_overflow && m_selected > m_firstVisible && IsEmpty(m_items[m_selected].rect)) {
    ++m_firstVisible;
    UpdateLayout();
  }
  if (notify)
    Notify(kTabStripSelChange, index);
  return true;
}

int CTabStrip::HitTest(POINT client) const
{
  // Tabs without room have empty rectangles, which contain no point. PtInRect excludes the right
  // edge, so adjoining tabs never both match.
  for (int i = m_firstVisible; i < GetItemCount(); ++i)
    if (::PtInRect(&m_items[i].rect, client))
      return i;
  return -1;
}

void CTabStrip::ScrollLeft()
{
  if (m_firstVisible > 0) {
    --m_firstVisible;
    UpdateLayout();
  }
}

void CTabStrip::ScrollRight()
{
  // Scrolls only while some tab lacks room, and always keeps the last tab from being scrolled
  // away.
  if (m_overflow && m_firstVisible + 1 < GetItemCount()) {
    ++m_firstVisible;
    UpdateLayout();
  }
}

// Without a window or parent the answer is 0, which callers read as "no objection". The record
// lives on the stack, so the parent must copy what it wants to keep.
LRESULT CTabStrip::Notify(UINT code, int item, POINT point)
{
  HWND parent = m_hwnd ? ::GetParent(m_hwnd) : nullptr;
  if (!parent)
    return 0;
  CTabStripNotify record{};
  record.header.hwndFrom = m_hwnd;
  record.header.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(m_hwnd));
  record.header.code = code;
  record.item = item;
  record.point = point;
  return ::SendMessageW(parent, WM_NOTIFY, record.header.idFrom, reinterpret_cast<LPARAM>(&record));
}

// --- Layout

int CTabStrip::GetUsableWidth() const
{
  if (!m_hwnd)
    return 0;
  RECT client{};
  ::GetClientRect(m_hwnd, &client);
  // A client 300 wide with close and scroll buttons leaves 300 - 4 - 15 - 30 = 251 for tabs.
  int width = client.right - 2 * kMargin;
  const DWORD style = Style();
  if (style & kTabStripCloseButton)
    width -= kButtonWidth;
  if (style & kTabStripScrollButtons)
    width -= 2 * kButtonWidth;
  return std::max(width, 0);
}

// The caller must have selected the font into the DC. This version ignores the usable width, which
// is there for overrides that share it out. A 40-pixel label gives 40 + 12 = 52, or 71 with an
// image.
int CTabStrip::MeasureTab(HDC dc, int index, int)
{
  const CTabStripItem &item = m_items[index];
  SIZE text{0, 0};
  ::GetTextExtentPoint32W(dc, item.label.c_str(), static_cast<int>(item.label.size()), &text);
  int width = text.cx + 2 * kTabPadding;
  if (item.image >= 0 && m_images)
    width += 16 + kTabPadding / 2;
  return width;
}

void CTabStrip::UpdateLayout()
{
  if (!m_hwnd)
    return;
  RECT client{};
  ::GetClientRect(m_hwnd, &client);
  const DWORD style = Style();
  const bool bottom = (style & kTabStripBottom) != 0;
  const int usable = GetUsableWidth();
  HDC dc = ::GetDC(m_hwnd);
  // Measures in bold, whichever tab is selected, so that a bold selected label fits and tabs do
  // not shift when the selection moves.
  HGDIOBJ oldFont = ::SelectObject(dc, m_boldFont ? m_boldFont : m_font);
  int x = client.left + kMargin;
  const int limit = x + usable;
  m_overflow = false;
  // Leaves two rows for the coloured band on the side facing the pages. In a client 24 high, tabs
  // span 1 to 22 normally and 2 to 23 in a bottom strip.
  const int top = bottom ? client.top + 2 : client.top + 1;
  const int end = bottom ? client.bottom - 1 : client.bottom - 2;
  for (int i = 0; i < GetItemCount(); ++i) {
    CTabStripItem &item = m_items[i];
    if (i < m_firstVisible) {
      item.rect = RECT{0, 0, 0, 0};
      continue;
    }
    const int width = MeasureTab(dc, i, usable);
    // A tab that does not fit whole is hidden rather than cut off, and its absence enables
    // scrolling to the right.
    if (x + width > limit) {
      m_overflow = true;
      item.rect = RECT{0, 0, 0, 0};
      continue;
    }
    item.rect = RECT{x, top, x + width, end};
    x += width;
  }
  ::SelectObject(dc, oldFont);
  ::ReleaseDC(m_hwnd, dc);

  // Buttons are placed from the right edge inwards. At a width of 300 the close button takes 283
  // to 298, scroll right 268 to 283 and scroll left 253 to 268, just where the tabs' limit of 2 +
  // 251 lies.
  int right = client.right - kMargin;
  // Cleared first, so a button whose style bit is off can be neither hit nor painted.
  m_close = m_scrollLeft = m_scrollRight = RECT{0, 0, 0, 0};
  if (style & kTabStripCloseButton) {
    m_close = RECT{right - kButtonWidth, top, right, end};
    right -= kButtonWidth;
  }
  if (style & kTabStripScrollButtons) {
    m_scrollRight = RECT{right - kButtonWidth, top, right, end};
    m_scrollLeft = RECT{right - 2 * kButtonWidth, top, right - kButtonWidth, end};
  }
  UpdateTooltips();
  Invalidate();
}

void CTabStrip::UpdateTooltips()
{
  if (!m_tooltip)
    return;
  // Must follow the order of the tool ids.
  const RECT *rects[] = {&m_scrollLeft, &m_scrollRight, &m_close};
  for (UINT_PTR id = kToolScrollLeft; id <= kToolClose; ++id) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = m_hwnd;
    tool.uId = id;
    tool.rect = *rects[id - 1];
    ::SendMessageW(m_tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void CTabStrip::Invalidate()
{
  if (m_hwnd)
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
}

// --- Painting

void CTabStrip::PaintTab(HDC dc, int index, bool bottom)
{
  const CTabStripItem &item = m_items[index];
  if (IsEmpty(item.rect))
    return;
  const bool selected = index == m_selected;
  RECT rect = item.rect;
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  // The default value has its high byte set, which no RGB colour has, so it can stand for "follow
  // the system colour".
  const COLORREF colour = item.colour == kDefaultColour ? face : item.colour;
  if (selected) {
    if (m_gradient) {
      // With TRUE the amounts are relative, in tenths of a percent: 65% lighter and 20% darker.
      const COLORREF light = ::ColorAdjustLuma(colour, 650, TRUE);
      const COLORREF dark = ::ColorAdjustLuma(colour, -200, TRUE);
      const int height = rect.bottom - rect.top;
      for (int y = 0; y < height; ++y) {
        // Reversed for a bottom strip, so that the dark end always lies next to the band.
        const int step = bottom ? height - 1 - y : y;
        FillColour(dc, RECT{rect.left, rect.top + y, rect.right, rect.top + y + 1},
                   Blend(light, dark, step, height));
      }
    } else {
      FillColour(dc, rect, colour);
    }
    const COLORREF edge = ::GetSysColor(COLOR_BTNSHADOW);
    const COLORREF highlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    // Three sides are outlined; the one facing the band stays open so that the tab runs into it.
    if (bottom) {
      Line(dc, rect.left, rect.top, rect.left, rect.bottom - 1, highlight);
      Line(dc, rect.left, rect.bottom - 1, rect.right - 1, rect.bottom - 1, ::GetSysColor(COLOR_WINDOWTEXT));
      Line(dc, rect.right - 1, rect.top, rect.right - 1, rect.bottom, ::GetSysColor(COLOR_WINDOWTEXT));
    } else {
      Line(dc, rect.left, rect.bottom, rect.left, rect.top, highlight);
      Line(dc, rect.left, rect.top, rect.right - 1, rect.top, highlight);
      Line(dc, rect.right - 1, rect.top, rect.right - 1, rect.bottom, edge);
    }
  } else if (item.colour != kDefaultColour) {
    FillColour(dc, RECT{rect.left + 1, rect.top + 2, rect.right - 1, rect.bottom - 2}, item.colour);
  }
  // The selected tab draws its own edges, so neither it nor the tab to its left gets a separator.
  if (!selected && index + 1 != m_selected)
    Line(dc, rect.right - 1, rect.top + 3, rect.right - 1, rect.bottom - 3, ::GetSysColor(COLOR_BTNSHADOW));

  int textLeft = rect.left + kTabPadding;
  if (item.image >= 0 && m_images) {
    ::ImageList_Draw(m_images, item.image, dc, textLeft, rect.top + (rect.bottom - rect.top - 16) / 2,
                     ILD_TRANSPARENT);
    // The same advance as in MeasureTab; the two must change together or labels get cut short.
    textLeft += 16 + kTabPadding / 2;
  }
  const bool bold = selected && (Style() & kTabStripBoldSelected);
  HGDIOBJ old = ::SelectObject(dc, bold && m_boldFont ? m_boldFont : m_font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  RECT text{textLeft, rect.top, rect.right - kTabPadding / 2, rect.bottom};
  ::DrawTextW(dc, item.label.c_str(), static_cast<int>(item.label.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  ::SelectObject(dc, old);
}

void CTabStrip::PaintButtons(HDC dc)
{
  struct Button
  {
    RECT rect;
    int kind; // 0 left arrow, 1 right arrow, 2 cross
    // Affects only the ink; ScrollLeft and ScrollRight check for themselves whether they can move.
    bool enabled;
  };
  const Button buttons[] = {
      {m_scrollLeft, 0, CanScrollLeft()}, {m_scrollRight, 1, CanScrollRight()}, {m_close, 2, true}};
  for (const Button &button : buttons) {
    if (IsEmpty(button.rect))
      continue;
    const COLORREF ink = ::GetSysColor(button.enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    const int cx = (button.rect.left + button.rect.right) / 2;
    const int cy = (button.rect.top + button.rect.bottom) / 2;
    if (button.kind == 2) {
      // Seven rows, each with a two-pixel dash on both diagonals, form the cross.
      for (int d = -3; d <= 3; ++d) {
        FillColour(dc, RECT{cx + d, cy + d, cx + d + 2, cy + d + 1}, ink);
        FillColour(dc, RECT{cx + d, cy - d, cx + d + 2, cy - d + 1}, ink);
      }
      continue;
    }
    // A small solid triangle pointing left or right.
    for (int i = 0; i < 4; ++i) {
      // Column i is 2 * i + 1 pixels high. The left arrow grows from its tip at cx - 2 to 7 pixels
      // at cx + 1; the right arrow mirrors it.
      const int x = button.kind == 0 ? cx - 2 + i : cx + 1 - i;
      FillColour(dc, RECT{x, cy - i, x + 1, cy + i + 1}, ink);
    }
  }
}

void CTabStrip::Paint(HDC dc)
{
  RECT client{};
  ::GetClientRect(m_hwnd, &client);
  HBRUSH brush = m_background ? m_background : ::GetSysColorBrush(COLOR_BTNFACE);
  ::FillRect(dc, &client, brush);
  const bool bottom = (Style() & kTabStripBottom) != 0;
  // The band between the tabs and the pages, in the selected tab's colour.
  COLORREF band = ::GetSysColor(COLOR_BTNFACE);
  if (const CTabStripItem *selected = const_cast<CTabStrip *>(this)->GetItem(m_selected))
    if (selected->colour != kDefaultColour)
      band = selected->colour;
  const RECT bandRect = bottom ? RECT{client.left, client.top, client.right, client.top + 2}
                               : RECT{client.left, client.bottom - 2, client.right, client.bottom};
  FillColour(dc, bandRect, band);
  const COLORREF line = ::GetSysColor(bottom ? COLOR_WINDOWTEXT : COLOR_BTNHIGHLIGHT);
  // The line runs along the tabs' row next to the band. In a client 24 high the band starts at 22
  // and the line lies at 21, the tabs' last row, where the selected tab paints over it and so
  // joins the band.
  const int y = bottom ? bandRect.bottom : bandRect.top - 1;
  Line(dc, client.left, y, client.right, y, line);
  if (m_outline) {
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
    Line(dc, client.left, bandRect.top, client.left, bandRect.bottom, shadow);
    Line(dc, client.right - 1, bandRect.top, client.right - 1, bandRect.bottom, shadow);
  }
  // PaintTab selects m_font, and selecting a null font fails and leaves this one in place.
  HGDIOBJ old = ::SelectObject(dc, m_font ? m_font : ::GetStockObject(DEFAULT_GUI_FONT));
  for (int i = 0; i < GetItemCount(); ++i)
    if (i != m_selected)
      PaintTab(dc, i, bottom);
  // Drawn last so that it covers the line beside the band.
  if (m_selected >= 0)
    PaintTab(dc, m_selected, bottom);
  ::SelectObject(dc, old);
  PaintButtons(dc);
}

// --- Messages

void CTabStrip::OnButtonDown(POINT point, bool right)
{
  if (!right) {
    if (::PtInRect(&m_close, point)) {
      // The strip removes nothing itself; the parent decides what closing means. The item is -1
      // when no tab is selected.
      Notify(kTabStripClose, m_selected, point);
      return;
    }
    if (::PtInRect(&m_scrollLeft, point)) {
      ScrollLeft();
      return;
    }
    if (::PtInRect(&m_scrollRight, point)) {
      ScrollRight();
      return;
    }
  }
  const int index = HitTest(point);
  if (index < 0)
    return;
  // A non-zero answer stops the focus change as well as the selection. Otherwise a right press
  // selects the tab too.
  if (Notify(right ? NM_RCLICK : NM_CLICK, index, point) != 0)
    return;
  ::SetFocus(m_hwnd);
  // Set only around the call, so the parent can ask from within the selection notifications
  // whether the mouse caused them.
  m_selectingByMouse = true;
  SetCurSel(index, true);
  m_selectingByMouse = false;
}

bool CTabStrip::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result)
{
  result = 0;
  switch (message) {
  case WM_ERASEBKGND:
    // Paint fills the whole client area itself, so erasing first would only flicker.
    result = 1;
    return true;
  case WM_PAINT: {
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(m_hwnd, &paint);
    RECT client{};
    ::GetClientRect(m_hwnd, &client);
    {
      // Through a memory bitmap, so that the tabs never flicker.
      CMemPaintDC memory(dc, client);
      Paint(memory);
    }
    ::EndPaint(m_hwnd, &paint);
    return true;
  }
  case WM_PRINTCLIENT:
    Paint(reinterpret_cast<HDC>(wParam));
    return true;
  case WM_SIZE:
    UpdateLayout();
    return true;
  case WM_SETFONT:
    SetFont(reinterpret_cast<HFONT>(wParam));
    return true;
  case WM_SETTINGCHANGE:
    OnSettingChange();
    return true;
  case WM_STYLECHANGED:
    UpdateLayout();
    // The layout depends on the style bits, but the default procedure still gets the message.
    return false;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK: // quick presses on a scroll button each scroll
  case WM_RBUTTONDOWN:
    OnButtonDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, message == WM_RBUTTONDOWN);
    return true;
  case WM_GETDLGCODE:
    // Without this a dialog would use the arrow keys to move the focus between controls.
    result = DLGC_WANTARROWS;
    return true;
  case WM_KEYDOWN:
    if (wParam == VK_LEFT || wParam == VK_RIGHT) {
      // SetCurSel rejects steps past either end, yet the key counts as handled. With nothing
      // selected, right goes from -1 to tab 0 and left does nothing.
      const int next = m_selected + (wParam == VK_LEFT ? -1 : 1);
      SetCurSel(next, true);
      return true;
    }
    return false;
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    Invalidate();
    return false;
  default:
    return false;
  }
}

} // namespace aur::frames
