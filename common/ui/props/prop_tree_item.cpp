/*
 * Measures, colours and draws the rows of the property tree, and settles when an edited value
 * counts as taken. DrawItem paints a row and then recurses into its unfolded children, recording
 * on the way the rectangles that later hit tests use, so these describe the last paint, not the
 * current state. Places are handed down unscrolled and the scroll offset is subtracted while
 * drawing. Fonts, fallback colours and the divider come from the owner tree; most methods also
 * cope with having none. The description pane at the end paints the focused row's label and text.
 */
#include "ui/props/prop_tree_item.h"

#include "ui/controls/edit.h"
#include "ui/props/prop_tree.h"

#include <algorithm>

CPropTreeItem::CPropTreeItem() = default;

CPropTreeItem::CPropTreeItem(const wchar_t *label) : m_label(label ? label : L"") {}

CPropTreeItem::~CPropTreeItem() = default;

void CPropTreeItem::InvalidateOwner() const
{
  if (m_owner)
    m_owner->InvalidatePanes();
}

// Touches one bit and leaves selection, expansion and the user flag alone. The row only stores the
// state: the list tests IsReadOnly before it activates a row.
void CPropTreeItem::SetReadOnly(bool readOnly)
{
  m_state = readOnly ? (m_state | kReadOnly) : (m_state & ~kReadOnly);
  InvalidateOwner();
}

void CPropTreeItem::SetUserFlag(bool flag)
{
  m_state = flag ? (m_state | kUserFlag) : (m_state & ~kUserFlag);
  InvalidateOwner();
}

// Measured with the owner's normal font, even for root-level rows that draw in bold. The extra
// pixel holds the dotted line under the row: a font height of 30 gives 31, while 16 gives 17 and
// is raised to the minimum of 22.
int CPropTreeItem::GetHeight(HDC dc)
{
  if (!m_owner)
    return kMinimumHeight;
  HGDIOBJ old = nullptr;
  if (HFONT font = m_owner->GetNormalFont())
    old = ::SelectObject(dc, font);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  if (old)
    ::SelectObject(dc, old);
  return std::max<int>(metrics.tmHeight + 1, kMinimumHeight);
}

void CPropTreeItem::SetTextColor(COLORREF colour)
{
  m_textColour = colour;
  InvalidateOwner();
}

void CPropTreeItem::SetBackColor(COLORREF colour)
{
  m_backColour = colour;
  InvalidateOwner();
}

void CPropTreeItem::SetValueColor(COLORREF colour)
{
  m_valueColour = colour;
  InvalidateOwner();
}

// The row's own colour wins. Without one, a row with no owner takes the system colour, and an
// owned row takes the tree's category colour at root level or its item colour below.
COLORREF CPropTreeItem::GetTextColor() const
{
  if (m_textColour != kDefaultColour || !m_owner)
    return m_textColour != kDefaultColour ? m_textColour : ::GetSysColor(COLOR_BTNTEXT);
  return IsRootLevel() ? m_owner->GetCategoryTextColor() : m_owner->GetItemTextColor();
}

COLORREF CPropTreeItem::GetBackColor() const
{
  if (m_backColour != kDefaultColour || !m_owner)
    return m_backColour != kDefaultColour ? m_backColour : ::GetSysColor(COLOR_WINDOW);
  return IsRootLevel() ? m_owner->GetCategoryBackColor() : m_owner->GetItemBackColor();
}

COLORREF CPropTreeItem::GetValueColor() const
{
  return m_valueColour != kDefaultColour ? m_valueColour : GetTextColor();
}

void CPropTreeItem::Select(bool select)
{
  m_state = select ? (m_state | kSelected) : (m_state & ~kSelected);
  InvalidateOwner();
}

void CPropTreeItem::Expand(bool expand)
{
  m_state = expand ? (m_state | kExpanded) : (m_state & ~kExpanded);
  InvalidateOwner();
}

// A row that is not collapsible counts as expanded whatever its kExpanded bit says, and it also
// loses its button and the 9 pixel indent.
void CPropTreeItem::SetCollapsible(bool collapsible)
{
  if (m_collapsible == collapsible)
    return;
  m_collapsible = collapsible;
  InvalidateOwner();
}

// The button rectangle is kept unscrolled, unlike the value rectangle, so the point must have the
// scroll offset added before it is passed in. A row drawn without children has an empty rectangle,
// which no point hits.
bool CPropTreeItem::HitExpandButton(POINT point) const
{
  return m_collapsible && ::PtInRect(&m_buttonRect, point);
}

bool CPropTreeItem::IsRootLevel() const
{
  return m_owner && m_parent == m_owner->GetRootItem();
}

// A folded row counts only its own height, so the sum changes with every fold and the scroll range
// must be worked out again afterwards.
int CPropTreeItem::GetTotalHeight(HDC dc)
{
  int total = GetHeight(dc);
  if (IsExpanded())
    for (CPropTreeItem *child = m_child; child; child = child->m_sibling)
      total += child->GetTotalHeight(dc);
  return total;
}

// Clearing m_committed arms the next Commit; after one that went through, later calls do nothing
// until the row is activated again.
void CPropTreeItem::Activate()
{
  m_activated = true;
  m_committed = false;
  OnActivate();
}

// Takes the pending value over once per activation. Force skips the IsModified test but not the
// m_committed guard.
void CPropTreeItem::Commit(bool force)
{
  m_activated = false;
  if (m_committed)
    return;
  // Set before the hooks and the notification run, so a Commit made from inside them returns at
  // once. For a check row a second pass would flip the value back.
  m_committed = true;
  if (!IsModified() && !force) {
    // Nothing was taken over, so the guard is released and a later Commit can still succeed
    // without a new Activate.
    m_committed = false;
    return;
  }
  // The value changes before PTN_ITEMCHANGED goes out, so a handler that reads the row sees the
  // new one.
  OnCommit();
  if (m_owner) {
    m_owner->SendNotify(PTN_ITEMCHANGED, this);
    m_owner->RefreshItems(this);
  }
}

int CPropTreeItem::DrawItem(HDC dc, const RECT &area, int x, int y)
{
  const int column = m_owner ? m_owner->GetColumn() : 0;
  const int scroll = m_owner ? m_owner->GetOrigin().y : 0;
  const int h = GetHeight(dc);
  const int top = y - scroll;
  const int indent = m_collapsible ? kButtonColumn : 0;
  const bool rootLevel = IsRootLevel();

  // Rows join the list in drawing order, including those scrolled out of view; a folded row's
  // children are never reached and so stay out.
  if (m_owner)
    m_owner->AddToVisibleList(this);
  m_location = POINT{x, y};

  // Starts 5 pixels right of the column to clear the divider and ends a pixel early to spare the
  // dotted line. With column 100, y 44, height 22 and scroll 10, the cell begins at left 105 and
  // runs from top 34 to bottom 55.
  m_valueRect = RECT{column + 5, y, area.right, y + h - 1};
  ::OffsetRect(&m_valueRect, 0, -scroll);
  RECT label{x + indent, top, rootLevel ? area.right : column, top + h};

  if (rootLevel) {
    const RECT band{area.left, label.top, area.right, label.bottom};
    ::SetBkColor(dc, GetBackColor());
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &band, nullptr, 0, nullptr);
  }

  // The button's place depends on the indent, not on x, so buttons of nested rows line up: an
  // indent of 9 gives left 3, and a height of 22 puts the top at y + 6. Otherwise the rectangle is
  // emptied, so that a button drawn earlier can no longer be hit.
  if (m_collapsible && m_child) {
    const int left = indent / 2 - 1;
    const int buttonTop = y + h / 2 - 5;
    m_buttonRect = RECT{left, buttonTop, left + 8, buttonTop + 8};
    DrawExpandGlyph(dc, m_buttonRect.left, m_buttonRect.top - scroll, IsExpanded(), GetTextColor());
  } else {
    ::SetRectEmpty(&m_buttonRect);
  }

  // The label of a property row stays left of the divider.
  HRGN labelClip = nullptr;
  if (!rootLevel) {
    labelClip = ::CreateRectRgnIndirect(&label);
    ::SelectClipRgn(dc, labelClip);
  }

  RECT text = label;
  text.left += 5;
  if (!m_label.empty()) {
    HGDIOBJ oldFont = nullptr;
    HFONT font = m_owner ? (rootLevel ? m_owner->GetBoldFont() : m_owner->GetNormalFont()) : nullptr;
    if (font)
      oldFont = ::SelectObject(dc, font);
    // A tree whose window does not exist counts as enabled. When it is disabled, grey replaces
    // even the row's own text colour.
    const bool enabled = !m_owner || !::IsWindow(m_owner->m_hWnd) || m_owner->IsWindowEnabled();
    ::SetTextColor(dc, enabled ? GetTextColor() : ::GetSysColor(COLOR_GRAYTEXT));
    ::SetBkMode(dc, TRANSPARENT);
    ::DrawTextW(dc, m_label.c_str(), -1, &text, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER);
    // The frame is drawn within the label branch, so a focused row with an empty label shows none.
    if (m_owner && m_owner->GetFocusedItem() == this) {
      RECT focus = label;
      focus.left = indent + 1;
      ::InflateRect(&focus, -2, -2);
      HGDIOBJ oldPen = ::SelectObject(dc, m_owner->GetLinePen());
      HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
      ::Rectangle(dc, focus.left, focus.top, focus.right, focus.bottom);
      ::SelectObject(dc, oldBrush);
      ::SelectObject(dc, oldPen);
    }
    ::OffsetRect(&text, 0, ((label.bottom - label.top) - (text.bottom - text.top)) / 2);
    ::DrawTextW(dc, m_label.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER);
    if (oldFont)
      ::SelectObject(dc, oldFont);
  }

  if (labelClip) {
    ::SelectClipRgn(dc, nullptr);
    ::DeleteObject(labelClip);
  }

  DrawDottedLine(dc, indent, top + h - 1, area.right - indent + 1);

  if (!rootLevel) {
    HPEN shadow = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    HPEN highlight = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ oldPen = ::SelectObject(dc, shadow);
    ::MoveToEx(dc, column, label.top, nullptr);
    ::LineTo(dc, column, label.bottom);
    ::SelectObject(dc, highlight);
    ::MoveToEx(dc, column + 1, label.top, nullptr);
    ::LineTo(dc, column + 1, label.bottom);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(shadow);
    ::DeleteObject(highlight);

    // Keeps whatever a derived row paints in DrawValue off the divider and the neighbouring rows.
    HRGN valueClip = ::CreateRectRgnIndirect(&m_valueRect);
    ::SelectClipRgn(dc, valueClip);
    // Only a colour set on the row itself is filled in; otherwise the background already painted
    // by the list shows through.
    if (m_backColour != kDefaultColour) {
      ::SetBkColor(dc, GetBackColor());
      ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &m_valueRect, nullptr, 0, nullptr);
    }
    DrawValue(dc, m_valueRect);
    ::SelectClipRgn(dc, nullptr);
    ::DeleteObject(valueClip);
  }

  int total = h;
  if (m_child && IsExpanded()) {
    y += h;
    for (CPropTreeItem *child = m_child; child; child = child->m_sibling) {
      // Children of a root-level row start at the same x as their parent, and deeper levels move
      // 22 pixels each: 0 for the category, 0 for its rows, 22 for theirs.
      const int childX = rootLevel ? x : x + kChildIndent;
      const int drawn = child->DrawItem(dc, area, childX, y);
      // The answer of a child covers its own unfolded children too, so adding it to y places the
      // next sibling below the whole branch.
      total += drawn;
      y += drawn;
    }
  }
  return total;
}

// The horizontal stroke is always drawn and the vertical one only when folded, giving a minus or a
// plus. LineTo leaves out its end point, so both strokes are 5 pixels long and centred in the 9
// pixel box.
void CPropTreeItem::DrawExpandGlyph(HDC dc, int x, int y, bool expanded, COLORREF colour)
{
  HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ oldPen = ::SelectObject(dc, pen);
  HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  ::Rectangle(dc, x, y, x + 9, y + 9);
  if (!expanded) {
    ::MoveToEx(dc, x + 4, y + 2, nullptr);
    ::LineTo(dc, x + 4, y + 7);
  }
  ::MoveToEx(dc, x + 2, y + 4, nullptr);
  ::LineTo(dc, x + 7, y + 4);
  ::SelectObject(dc, oldBrush);
  ::SelectObject(dc, oldPen);
  ::DeleteObject(pen);
}

// Sets every second pixel: a length of 10 gives 5 dots, 11 gives 6, and zero or less draws
// nothing.
void CPropTreeItem::DrawDottedLine(HDC dc, int x, int y, int length)
{
  const COLORREF colour = ::GetSysColor(COLOR_BTNSHADOW);
  for (int n = length; n > 0; n -= 2, x += 2)
    ::SetPixel(dc, x, y, colour);
}

// WM_PRINTCLIENT brings its own device context in wParam, so BeginPaint, which belongs to WM_PAINT
// alone, must not be used for it.
LRESULT CPropTreeInfo::OnPaint(UINT uMsg, WPARAM wParam, LPARAM, BOOL &)
{
  if (uMsg == WM_PRINTCLIENT) {
    Draw(reinterpret_cast<HDC>(wParam));
    return 0;
  }
  PAINTSTRUCT paint{};
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  Draw(dc);
  ::EndPaint(m_hWnd, &paint);
  return 0;
}

void CPropTreeInfo::Draw(HDC dc)
{
  RECT rc{};
  GetClientRect(&rc);
  HGDIOBJ oldBrush = ::SelectObject(dc, ::GetSysColorBrush(COLOR_BTNFACE));
  ::PatBlt(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, PATCOPY);
  ::SelectObject(dc, oldBrush);
  ::DrawEdge(dc, &rc, BDR_SUNKENOUTER, BF_RECT);
  ::InflateRect(&rc, -4, -4);

  const bool enabled = !m_owner || !::IsWindow(m_owner->m_hWnd) || m_owner->IsWindowEnabled();
  ::SetTextColor(dc, ::GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  ::SetBkMode(dc, TRANSPARENT);

  CPropTreeItem *focused = m_owner ? m_owner->GetFocusedItem() : nullptr;
  const std::wstring title = focused ? std::wstring(focused->GetLabel()) : aur::UiString(102, L"");
  const std::wstring info = focused ? std::wstring(focused->GetInfo()) : aur::UiString(103, L"");

  HGDIOBJ oldFont = nullptr;
  if (m_owner && m_owner->GetBoldFont())
    oldFont = ::SelectObject(dc, m_owner->GetBoldFont());
  RECT titleRect = rc;
  ::DrawTextW(dc, title.c_str(), -1, &titleRect, DT_CALCRECT | DT_SINGLELINE);
  ::DrawTextW(dc, title.c_str(), -1, &titleRect, DT_SINGLELINE);

  // The description starts where the measured title ends, so a taller bold font pushes it down.
  RECT description{rc.left, titleRect.bottom, rc.right, rc.bottom};
  if (m_owner && m_owner->GetNormalFont()) {
    HGDIOBJ previous = ::SelectObject(dc, m_owner->GetNormalFont());
    // The context's original font is the one to restore. If the bold font was selected first,
    // previous is that bold font and must not replace the saved one.
    if (!oldFont)
      oldFont = previous;
  }
  ::DrawTextW(dc, info.c_str(), -1, &description, DT_WORDBREAK);
  if (oldFont)
    ::SelectObject(dc, oldFont);
}
