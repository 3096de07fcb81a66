// The tree-list view paints every row itself through custom draw: cell backgrounds and
// borders, the gradient, a translucent selection band, tree lines, the expand glyph, images,
// texts and the focus rectangle; after the rows, the insertion mark of a drop between rows.
#include "ui/core/back_buffer.h"
#include "ui/core/shading.h"
#include "ui/lists/tree_list_view.h"

#include <algorithm>
#include <shlwapi.h>

namespace {

constexpr int kGlyph = 16;
constexpr int kLevel = 16;
// Pixels per character assumed by the quick width estimate, which spares a scan of many rows a
// text measurement for each of them.
constexpr int kCharWidth = 10;
// For the estimate, a longer text is cut at its first line break if it has one, and in any case at
// this many characters.
constexpr size_t kMeasuredChars = 500;
// A COLORREF holds blue in its high byte, so 0xF4EDCE is red CE, green ED, blue F4: a light blue.
// These three fills are used when the matching colour in CTreeListColors is unset.
constexpr COLORREF kInactiveFill = 0xE1E1E1;
constexpr COLORREF kActiveFill = 0xF4EDCE;
constexpr COLORREF kDropFill = 0xCEF4CE;
constexpr BYTE kDefaultAlpha = 132;

bool IsSet(COLORREF colour)
{
  return colour != CTreeListColors::kUnset;
}

} // namespace

// The alphas share the colours' unset marker, which is why they are tested with IsSet; of a set
// value the low byte alone counts.
BYTE CAurTreeListViewEx::CItem::GetSelectionAlpha(const CTreeListColors &colours, bool active, bool queried)
{
  if (active) {
    int alpha = IsSet(colours.activeAlpha) ? static_cast<int>(colours.activeAlpha & 0xFF) : kDefaultAlpha;
    // A view that looks active just because a QueryActive handler said so gets a fainter band: 40
    // percent of the alpha, at most 64. The default 132 gives 528 / 10 = 52; a set alpha of 200
    // gives 80 and is cut to 64.
    if (queried)
      alpha = std::min(alpha * 4 / 10, 64);
    return static_cast<BYTE>(alpha);
  }
  return IsSet(colours.inactiveAlpha) ? static_cast<BYTE>(colours.inactiveAlpha & 0xFF) : kDefaultAlpha;
}

COLORREF CAurTreeListViewEx::CItem::GetSelectionColor(const CTreeListColors &colours, bool active, bool drop)
{
  // Dropping is tested first, so a selected row under a drag shows as the drop target.
  if (drop)
    return IsSet(colours.dropTarget) ? colours.dropTarget : kDropFill;
  if (active)
    return IsSet(colours.activeSelection) ? colours.activeSelection : kActiveFill;
  return IsSet(colours.inactiveSelection) ? colours.inactiveSelection : kInactiveFill;
}

LRESULT CAurTreeListViewEx::OnCustomDraw(NMLVCUSTOMDRAW *draw, bool &handled)
{
  // Cleared again for a stage not listed below, which then goes on to the base class. PaintRow
  // draws the cells during the item stage, so the sub-item stage has nothing left to do.
  handled = true;
  switch (draw->nmcd.dwDrawStage) {
  case CDDS_PREPAINT:
    return OnPrePaint(draw);
  case CDDS_POSTPAINT:
    return OnPostPaint(draw);
  case CDDS_PREERASE:
  case CDDS_POSTERASE:
    return 0;
  case CDDS_ITEMPREPAINT:
    return OnItemPrePaint(draw);
  case CDDS_ITEMPOSTPAINT:
  case CDDS_ITEMPREERASE:
  case CDDS_ITEMPOSTERASE:
  case CDDS_SUBITEM | CDDS_ITEMPREPAINT:
    return 0;
  default:
    handled = false;
    return 0;
  }
}

// Collects what stays the same for all rows of one paint, so that handlers of QueryActive are not
// asked again for each row. The caller owns the result.
CTreeListPaintContext *CAurTreeListViewEx::MakePaintContext(NMLVCUSTOMDRAW *draw)
{
  auto *context = new CTreeListPaintContext;
  context->view = this;
  context->draw = draw;
  context->enabled = IsEnabled();
  const bool focused = ContainsFocus();
  // The handlers are asked only when neither the focus nor m_alwaysActive settles the matter. A
  // true value therefore also means that the active look rests on their answer alone, which
  // GetSelectionAlpha uses.
  context->queried = !focused && !m_alwaysActive ? AskActive() : false;
  context->active = m_alwaysActive || focused || context->queried;
  return context;
}

LRESULT CAurTreeListViewEx::OnPrePaint(NMLVCUSTOMDRAW *draw)
{
  // The header sends its own custom draw to the list view, its parent. Returning 0 leaves it to
  // draw itself and keeps its paint from touching the context of the rows.
  if (draw->nmcd.hdr.hwndFrom != m_hWnd)
    return 0;
  BeforePaint.Raise(CEventArgs(this));
  // A context is still here if an earlier cycle did not reach OnPostPaint; it would leak if it
  // were just overwritten.
  delete m_paintContext;
  m_paintContext = MakePaintContext(draw);
  // Without these flags the control would send neither the item stage, which paints the rows, nor
  // the post-paint stage, which frees the context and draws the insertion mark.
  return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
}

LRESULT CAurTreeListViewEx::OnItemPrePaint(NMLVCUSTOMDRAW *draw)
{
  if (draw->nmcd.hdr.hwndFrom != m_hWnd)
    return 0;
  CItem *item = GetItem(static_cast<int>(draw->nmcd.dwItemSpec));
  if (!item)
    return 0;
  if (m_paintContext) {
    // The structure belongs to the current notification, so the shared context must point to the
    // new one before PaintRow takes the device context and item state from it.
    m_paintContext->draw = draw;
    return PaintRow(item, *m_paintContext);
  }
  // A row stage that comes outside a paint cycle finds no shared context, so one is made for this
  // row and freed on return.
  std::unique_ptr<CTreeListPaintContext> temporary(MakePaintContext(draw));
  return PaintRow(item, *temporary);
}

// Computes one of the small triangles at the ends of the insertion band: the upright side lies on
// the band's outer edge, the level side runs inwards beside the band. For a band from y 99 to 101
// that starts at x 0, the top left one is (0, 96), (0, 98), (2, 98).
void CAurTreeListViewEx::GetInsertArrow(const RECT &band, bool top, bool left, POINT points[3])
{
  const int y0 = top ? band.top - 3 : band.bottom + 2;
  const int y1 = top ? band.top - 1 : band.bottom;
  const int x0 = left ? band.left : band.right - 1;
  const int x2 = left ? band.left + 2 : band.right - 3;
  points[0] = POINT{x0, y0};
  points[1] = POINT{x0, y1};
  points[2] = POINT{x2, y1};
}

LRESULT CAurTreeListViewEx::OnPostPaint(NMLVCUSTOMDRAW *draw)
{
  if (draw->nmcd.hdr.hwndFrom != m_hWnd)
    return 0;
  delete m_paintContext;
  m_paintContext = nullptr;
  AfterPaint.Raise(CEventArgs(this));
  const int row = m_dropItem;
  // The drop row is a plain index and rows may have gone since it was set, so it is checked
  // against the present count.
  if (m_dropPosition == 0 || row < 0 || row >= GetItemCount())
    return 0;
  RECT r{};
  if (!GetItemRect(row, &r, LVIR_BOUNDS))
    return 0;
  HDC dc = draw->nmcd.hdc;
  const bool first = row == 0;
  const bool followed = row + 1 < GetItemCount();
  bool topHeads = false, bottomHeads = false;
  RECT band = r;
  // Before a row, the band lies across its upper edge: with r.top 40 it covers 39 to 41. Row 0 has
  // no row above it, so there the band moves inside, 40 to 42, and the upper triangles are left
  // out.
  if (m_dropPosition < 0) {
    bottomHeads = true;
    topHeads = !first;
    band.top = first ? r.top : r.top - 1;
    band.bottom = first ? r.top + 2 : r.top + 1;
  } else {
    // The mirror image after a row: across the lower edge, or wholly inside and without lower
    // triangles when no row follows.
    topHeads = true;
    bottomHeads = followed;
    band.top = followed ? r.bottom - 1 : r.bottom - 2;
    band.bottom = followed ? r.bottom + 1 : r.bottom;
  }
  const COLORREF colour = ::GetSysColor(COLOR_WINDOWTEXT);
  ::SetBkColor(dc, colour);
  ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &band, nullptr, 0, nullptr);
  HBRUSH brush = ::CreateSolidBrush(colour);
  HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ oldBrush = ::SelectObject(dc, brush);
  HGDIOBJ oldPen = ::SelectObject(dc, pen);
  POINT points[3];
  for (bool top : {true, false}) {
    if ((top && !topHeads) || (!top && !bottomHeads))
      continue;
    for (bool left : {true, false}) {
      GetInsertArrow(band, top, left, points);
      ::Polygon(dc, points, 3);
    }
  }
  ::SelectObject(dc, oldPen);
  ::SelectObject(dc, oldBrush);
  ::DeleteObject(pen);
  ::DeleteObject(brush);
  return 0;
}

// The row index decides about the stripe, not the item, so an item can change its colour when rows
// above it come or go. A null item gets the plain background.
COLORREF CAurTreeListViewEx::GetRowBackground(const CItem *item)
{
  const bool odd = item && item->GetRow() >= 0 && (item->GetRow() & 1);
  if (IsSet(m_alternateRowColour) && odd)
    return m_alternateRowColour;
  return IsSet(m_colours.background) ? m_colours.background : GetEffectiveBackgroundColor();
}

// Paints in layers from back to front. The translucent band must follow the backgrounds and
// precede lines, glyph and texts, or it would tint them. Selection, focus and depth are read from
// the control's row, the contents from the item's cells.
LRESULT CAurTreeListViewEx::PaintRow(CItem *item, CTreeListPaintContext &context)
{
  HDC dc = context.draw->nmcd.hdc;
  const int row = item->GetRow();
  LVITEMW state{};
  state.mask = LVIF_STATE | LVIF_INDENT;
  state.iItem = row;
  state.stateMask = LVIS_FOCUSED | LVIS_SELECTED | LVIS_DROPHILITED;
  GetItem(&state);
  const int level = state.iIndent;
  RECT bounds{};
  GetItemRect(row, &bounds, LVIR_BOUNDS);
  const COLORREF rowBackground = GetRowBackground(item);
  CAurListViewColumnList &columns = GetColumns();
  const int columnCount = std::max(1, columns.Count());

  // 2. cell backgrounds and borders
  for (int i = 0; i < columnCount; ++i) {
    CAurListViewColumn *listColumn = columns.GetAt(i);
    if (listColumn && !listColumn->IsVisible())
      continue;
    const int sub = listColumn ? listColumn->GetHeaderIndex() : 0;
    RECT cell{};
    if (!GetSubItemRect(row, sub, cell, LVIR_BOUNDS))
      continue;
    // Stretched to the row's own edge, as is the right side of the last column below, so that no
    // strip beside the cells keeps old pixels.
    if (sub == 0)
      cell.left = bounds.left;
    if (i == columnCount - 1)
      cell.right = bounds.right;
    const CCell *data = item->GetCell(i);
    auto *column = dynamic_cast<CColumn *>(listColumn);
    COLORREF colour = rowBackground;
    // The most specific colour wins: the cell's, then the column's, then the row's.
    if (data && IsSet(data->backgroundColour))
      colour = data->backgroundColour;
    else if (column && IsSet(column->GetCellBackground()))
      colour = column->GetCellBackground();
    // An opaque ExtTextOut without text fills the rectangle with the background colour and needs
    // no brush to be created and deleted.
    if (item->GetShadeStyle() == 0) {
      ::SetBkColor(dc, colour);
      ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &cell, nullptr, 0, nullptr);
    } else {
      aur::gdi::FillShadedRectV(dc, cell, colour, -2, item->GetShadeStyle());
    }
    if (data && data->borderWidth > 0) {
      HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
      HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(DC_PEN));
      ::SetDCPenColor(dc, data->BorderColour());
      RECT ring = cell;
      ring.top += 1;
      ring.bottom -= 1;
      // Each pass draws a frame one pixel wide and then steps inwards, so the border grows into
      // the cell. In a cell 20 high, a width of 2 uses the rectangles from 1 to 19 and from 2 to
      // 18.
      for (int n = 0; n < data->borderWidth; ++n) {
        ::Rectangle(dc, ring.left, ring.top, ring.right, ring.bottom);
        ::InflateRect(&ring, -1, -1);
      }
      ::SelectObject(dc, oldPen);
      ::SelectObject(dc, oldBrush);
    }
  }

  // 3. gradient
  if (item->HasFlags(kGradient) && IsSet(m_colours.gradientTop) && IsSet(m_colours.gradientBottom))
    aur::gdi::FillGradientRectV(dc, bounds, m_colours.gradientTop, m_colours.gradientBottom, 1);

  // 4. selection band, blended once over the row
  if (state.state & (LVIS_SELECTED | LVIS_DROPHILITED)) {
    RECT band{};
    GetItemRect(row, &band, LVIR_SELECTBOUNDS);
    const bool drop = (state.state & LVIS_DROPHILITED) != 0;
    // A drop target gets the active look even if the view has no focus.
    const bool active = drop || context.active;
    // Fill and frame are drawn opaque in the buffer and blended together in one step; blended one
    // by one, the frame would lie over a fill already on the row. If the buffer can't be created,
    // the row goes without a band.
    CAlphaBackBuffer buffer(CItem::GetSelectionAlpha(m_colours, active, context.queried));
    if (buffer.Create(dc, band.right - band.left, band.bottom - band.top)) {
      const COLORREF fill = CItem::GetSelectionColor(m_colours, active, drop);
      HDC bdc = buffer.GetDC();
      const RECT whole{0, 0, band.right - band.left, band.bottom - band.top};
      aur::gdi::FillShadedRectV(bdc, whole, fill, 0, 1);
      HGDIOBJ oldBrush = ::SelectObject(bdc, ::GetStockObject(NULL_BRUSH));
      HGDIOBJ oldPen = ::SelectObject(bdc, ::GetStockObject(DC_PEN));
      ::SetDCPenColor(bdc, ::ColorAdjustLuma(fill, -500, TRUE));
      ::Rectangle(bdc, 0, 0, whole.right, whole.bottom);
      ::SelectObject(bdc, oldPen);
      ::SelectObject(bdc, oldBrush);
      buffer.DrawAlpha(dc, band.left, band.top);
    }
  }

  // 5. geometry of the first cell
  RECT first{};
  GetSubItemRect(row, 0, first, LVIR_BOUNDS);
  const int height = first.bottom - first.top;
  // Centres the 16-pixel glyph and images, rounding downwards in the row: heights 19 and 20 both
  // give an offset of 2. A row less than 15 high starts them at its top.
  const int glyphTop = first.top + std::max(0, (height - 15) / 2);
  const int middle = first.top + height / 2;
  int x = bounds.left + kLevel * level;
  if (item->IsTopLevel() && m_groupHeaders)
    first.right = bounds.right;

  // 6. tree lines
  const bool hasChildren = !item->GetChildren().empty();
  // Styles 0 and 3 have tree lines. PS_ALTERNATE sets every other pixel and works only with a
  // cosmetic pen, hence ExtCreatePen.
  if (m_glyphStyle == 0 || m_glyphStyle == 3) {
    LOGBRUSH brush{BS_SOLID, ::GetSysColor(COLOR_GRAYTEXT), 0};
    HPEN pen = ::ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &brush, 0, nullptr);
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    auto line = [dc](int x0, int y0, int x1, int y1) {
      ::MoveToEx(dc, x0, y0, nullptr);
      ::LineTo(dc, x1, y1);
    };
    int lx = x;
    // Goes up one level and 16 pixels to the left at a time. An ancestor with a sibling still to
    // come needs its vertical line carried through this row. The walk ends before a top-level
    // item, which has no line of its own.
    for (CItem *up = item->GetParent(); up && !up->IsTopLevel() && up->GetParent(); up = up->GetParent()) {
      lx -= kLevel;
      if (up->GetParent()->GetLineState(up) == 0)
        line(lx + 8, first.top, lx + 8, first.bottom);
    }
    if ((!hasChildren || item->IsSpacer()) && !item->IsTopLevel()) {
      // With state 0 a sibling follows and the line runs through the whole row; with 1 this is the
      // last item and the line ends in the middle; with 2 nothing is drawn.
      const int lineState =
          item->GetParent() ? item->GetParent()->GetLineState(item) : (item->IsSpacer() ? 2 : 1);
      if (lineState == 0)
        line(x + 8, first.top, x + 8, first.bottom);
      else if (lineState == 1)
        line(x + 8, first.top, x + 8, middle);
      if (!item->IsSpacer() && lineState != 2)
        line(x + 8, middle, x + 16, middle);
    } else if (hasChildren && !item->IsSpacer() && m_glyphConnectors) {
      line(x + 14, middle, x + 18, middle);
    }
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
  }

  // 7. glyph
  HIMAGELIST glyphs = GetImageListOf(LVSIL_STATE);
  const int g = m_glyphConnectors ? 0 : 4;
  const bool glyph = hasChildren && item->HasFlags(kShowsGlyph);
  // Style 1 draws image 2 for items without an expand glyph. In styles 0 to 2, x moves on by a
  // glyph's width even where nothing is drawn, which keeps the texts of one level aligned.
  if (m_glyphStyle == 1 && !item->IsSpacer() && !glyph) {
    if (glyphs)
      ImageList_DrawEx(glyphs, 2, dc, x + g, glyphTop, kGlyph, kGlyph, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
    x += kGlyph;
  } else if (m_glyphStyle == 0 || m_glyphStyle == 1 || m_glyphStyle == 2) {
    // The image numbers follow the order in which SetGlyphStyle adds the glyphs: 0 collapsed, 1
    // expanded. The glyph is half blended while the user is not allowed to expand.
    if (!item->IsSpacer() && glyph && glyphs)
      ImageList_DrawEx(glyphs, item->IsExpanded() ? 1 : 0, dc, x + g, glyphTop, kGlyph, kGlyph, CLR_NONE,
                       CLR_NONE, ILD_TRANSPARENT | (m_userExpand ? 0u : ILD_BLEND50));
    x += kGlyph;
  } else if (m_glyphStyle == 3 && !item->IsTopLevel()) {
    x += kGlyph;
  }

  // 8. texts and images
  if (!item->IsSpacer()) {
    const COLORREF defaultText = context.enabled ? m_colours.text : ::GetSysColor(COLOR_GRAYTEXT);
    const COLORREF savedText = ::GetTextColor(dc);
    const int savedMode = ::SetBkMode(dc, TRANSPARENT);
    if (IsSet(defaultText))
      ::SetTextColor(dc, defaultText);
    // Read back from the device context, so that an unset default leaves the control's own colour
    // as the base for cells without a colour.
    const COLORREF baseText = ::GetTextColor(dc);
    HIMAGELIST images = GetImageListOf(LVSIL_SMALL);
    for (int i = 0; i < static_cast<int>(item->Cells().size()); ++i) {
      const CCell &cell = item->Cells()[static_cast<size_t>(i)];
      CAurListViewColumn *listColumn = columns.GetAt(i);
      if (i > 0 && (!listColumn || !listColumn->IsVisible() || listColumn->GetHeaderIndex() < 0))
        continue;
      RECT r{};
      if (i == 0) {
        // The first cell starts after indent and glyph, so its left edge is x and not the column's
        // edge.
        r = first;
        r.left = x;
      } else if (!GetSubItemRect(row, listColumn->GetHeaderIndex(), r, LVIR_BOUNDS)) {
        continue;
      }
      r.left += 2;
      auto *column = dynamic_cast<CColumn *>(listColumn);
      // A column that has drawn the cell itself returns false; image and text are then left out.
      if (column && !column->DrawCell(item, dc, r))
        continue;
      const UINT textAlign = column ? column->GetTextAlignment() : 0;
      if (cell.image >= 0 && images) {
        const UINT imageAlign = column ? column->GetImageAlignment() : 0;
        int ix = r.left;
        if (imageAlign & 2)
          ix = r.right - kGlyph;
        else if (imageAlign & 1)
          ix = (r.left + r.right - kGlyph) / 2;
        UINT style = ILD_TRANSPARENT | INDEXTOOVERLAYMASK(cell.overlay);
        COLORREF foreground = CLR_NONE;
        if (!context.enabled) {
          // Blending mixes the image with the foreground colour, here the grey of disabled text.
          style |= ILD_BLEND50;
          foreground = baseText;
        }
        ImageList_DrawEx(images, cell.image, dc, ix, glyphTop, kGlyph, kGlyph, CLR_NONE, foreground, style);
        // An image on the text's own side takes room from it: a left one moves the left edge of
        // the text 16 pixels on, a right one pulls the right edge in.
        if (textAlign == imageAlign) {
          if (textAlign == 0)
            r.left += kGlyph;
          else
            r.right -= kGlyph;
        }
      }
      r.left += 4;
      // The edit control lies over the label during editing, and the old text must not show beside
      // it.
      if (i == 0 && item->HasFlags(kEditing))
        continue;
      ::SetTextColor(dc, IsSet(cell.textColour) ? cell.textColour : baseText);
      HGDIOBJ oldFont = cell.font ? ::SelectObject(dc, cell.font) : nullptr;
      // The cell's padding on the right too (as much as measuring a cell allows for): a
      // right-aligned value keeps clear of the next column's line.
      if (textAlign == DT_RIGHT)
        r.right -= 4;
      ::DrawTextW(dc, cell.text.c_str(), static_cast<int>(cell.text.size()), &r,
                  textAlign | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      if (oldFont)
        ::SelectObject(dc, oldFont);
    }
    ::SetTextColor(dc, savedText);
    ::SetBkMode(dc, savedMode);
  }

  // 9. focus rectangle
  if ((state.state & LVIS_FOCUSED) && ContainsFocus() && m_focusRectangle &&
      (context.draw->nmcd.uItemState & CDIS_SHOWKEYBOARDCUES)) {
    RECT focus{};
    GetItemRect(row, &focus, LVIR_SELECTBOUNDS);
    ::InflateRect(&focus, -1, -1);
    ::DrawFocusRect(dc, &focus);
  }
  // The row is complete; without this the control would draw its own text and icons over it.
  return CDRF_SKIPDEFAULT;
}

// Draws a 13-pixel swatch in the cell's text colour, round for shape 2 and square otherwise, and
// returns false so that PaintRow adds no text. Shape 0 returns true and leaves the cell to
// PaintRow.
bool CAurTreeListViewEx::CColorSwatchColumn::DrawCell(const CItem *item, HDC dc, const RECT &rect)
{
  if (m_shape == 0)
    return true;
  const CCell *cell = item->GetCell(GetHeaderIndex());
  const COLORREF colour = cell ? cell->textColour : kUnsetColour;
  HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(DC_BRUSH));
  HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(DC_PEN));
  ::SetDCBrushColor(dc, IsSet(colour) ? colour : ::GetSysColor(COLOR_WINDOW));
  ::SetDCPenColor(dc, 0x808080);
  const int left = rect.left + (rect.right - rect.left - 13) / 2;
  const int top = rect.top + (rect.bottom - rect.top - 13) / 2;
  if (m_shape == 2)
    ::Ellipse(dc, left, top, left + 13, top + 13);
  else
    ::Rectangle(dc, left, top, left + 13, top + 13);
  ::SelectObject(dc, oldPen);
  ::SelectObject(dc, oldBrush);
  return false;
}

// Adds up the paddings that PaintRow applies: 2 before the image, 4 before the text, 4 after it.
// The estimate for 12 characters in a later column without an image is 2 + 4 + 120 + 4 = 130.
int CAurTreeListViewEx::MeasureCellWidth(const CItem *item, const CTreeListMeasureContext &context)
{
  const CCell *cell = item->GetCell(context.column);
  if (!cell)
    return 0;
  int w = 0;
  if (context.column == 0) {
    w += 2 + (context.level + 1) * kLevel;
    if (m_glyphStyle == 0 || m_glyphStyle == 2 || m_glyphStyle == 3)
      w += kGlyph;
  }
  w += 2;
  if (cell->image >= 0)
    w += kGlyph;
  w += 4;
  // PaintRow lets a group header run across the whole row, so its text must not widen the first
  // column; a fixed 80 pixels stand for it.
  if (context.column == 0 && item->IsTopLevel() && !item->GetChildren().empty() && m_groupHeaders)
    return w + 80 + 4;
  size_t n = cell->text.size();
  if (n > kMeasuredChars) {
    const size_t line = cell->text.find(L"\r\n");
    if (line != aur::tstring::npos)
      n = line;
  }
  n = std::min(n, kMeasuredChars);
  if (context.estimate) {
    w += kCharWidth * static_cast<int>(n);
  } else {
    SIZE extent{};
    if (context.dc &&
        ::GetTextExtentPoint32W(context.dc, cell->text.c_str(), static_cast<int>(cell->text.size()), &extent))
      w += extent.cx;
    else
      w += kCharWidth * static_cast<int>(n);
  }
  return w + 4;
}

// A column with a sample text is measured by that alone. Otherwise, if scan is set, a first pass
// estimates the rows and a second measures just the one with the largest estimate, so a long list
// costs a single exact measurement.
int CAurTreeListViewEx::ComputeColumnWidth(CColumn *column, bool scan)
{
  if (!column || !::IsWindow(m_hWnd))
    return 0;
  int width = column->GetMinimumWidth();
  HDC dc = ::GetWindowDC(m_hWnd);
  // A fresh device context holds the system font; extents taken with it would not fit the view's
  // texts.
  HGDIOBJ oldFont = dc ? ::SelectObject(dc, m_font.GetHandle()) : nullptr;
  int measured = 0;
  if (dc && column->MeasureWidth(dc, measured)) {
    width = measured;
  } else if (column->IsVisible() && scan) {
    CTreeListMeasureContext context{this, dc, 0, column->GetHeaderIndex(), true};
    const CItem *widest = nullptr;
    int widestLevel = 0;
    int best = width;
    const int count = GetItemCount();
    for (int row = 0; row < count; ++row) {
      LVITEMW info{};
      info.mask = LVIF_PARAM | LVIF_INDENT;
      info.iItem = row;
      if (!GetItem(&info) || !info.lParam)
        continue;
      const auto *item = reinterpret_cast<const CItem *>(info.lParam);
      context.level = info.iIndent;
      const int estimate = MeasureCellWidth(item, context);
      // The best value starts at the minimum width, so rows that fit into it don't count, and if
      // none is wider the minimum stands. On a tie the first row is kept.
      if (estimate > best) {
        best = estimate;
        widest = item;
        widestLevel = info.iIndent;
      }
    }
    if (widest) {
      context.level = widestLevel;
      context.estimate = false;
      width = MeasureCellWidth(widest, context);
    }
  }
  if (dc) {
    ::SelectObject(dc, oldFont);
    ::ReleaseDC(m_hWnd, dc);
  }
  // The exact width can be smaller than the estimate that chose the row, so the minimum is applied
  // once more.
  return std::max(width, column->GetMinimumWidth());
}

void CAurTreeListViewEx::AutoSizeColumns()
{
  for (int i = 0; i < GetColumns().Count(); ++i) {
    CColumn *column = GetColumn(i);
    // Both bits are needed; CColumn::SetAutoSize sets and clears them together.
    if (!column || (column->GetAutoSizeFlags() & 3u) != 3u)
      continue;
    column->SetMeasuredWidth(ComputeColumnWidth(column, true));
    column->SetWidthDirty(false);
  }
}
