// Geometry of the rows, hit tests and scrolling.
#include "tree_view.h"

#include <algorithm>

namespace aur::platform::controls::tree_view {

namespace {

// A null list yields 0 by 0, so the row arithmetic can compare or add the size without testing the
// list first.
SIZE IconSize(HIMAGELIST list)
{
  int cx = 0;
  int cy = 0;
  if (list)
    ImageList_GetIconSize(list, &cx, &cy);
  return {cx, cy};
}

} // namespace

// Has to run again after a change of font, image list or customHeight, as itemHeight and the
// cached label widths depend on them.
void TreeView::Measure()
{
  HDC hdc = GetDC(hwnd);
  {
    FontScope scope(hdc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    textHeight = tm.tmHeight;
  }
  ReleaseDC(hwnd, hdc);
  if (customHeight > 0) {
    // A height set by message is taken as it is, without the rounding to even below.
    itemHeight = customHeight;
  } else {
    const int images = std::max(IconSize(this->images).cy, IconSize(stateImages).cy);
    // Text 16 high with icons 16 high gives max(19, 16) = 19, which the parity step then raises to
    // 20.
    itemHeight = std::max(textHeight + 3, images);
    // Rows of even height keep the dotted lines of neighbouring rows in step.
    if (!HasStyle(TVS_NONEVENHEIGHT) && (itemHeight & 1))
      ++itemHeight;
  }
  // Visits the items under collapsed parents too, which NextShown would skip: down to the first
  // child, else up until an ancestor has a next sibling. Climbing past the last root leaves null
  // and ends the loop.
  for (TreeItem *item = model.FirstRoot(); item;) {
    item->textWidth = -1;
    if (item->firstChild)
      item = item->firstChild;
    else {
      while (item && !item->next)
        item = item->parent;
      if (item)
        item = item->next;
    }
  }
}

int TreeView::PageRows() const
{
  RECT client;
  GetClientRect(hwnd, &client);
  // Counts whole rows only: 105 pixels at 20 a row give 5. The result can be 0, so callers that
  // step by a page raise it to 1.
  return std::max(0, static_cast<int>(client.bottom) / std::max(1, itemHeight));
}

bool TreeView::RootLines() const
{
  const DWORD style = Style();
  return (style & TVS_LINESATROOT) && (style & (TVS_HASLINES | TVS_HASBUTTONS));
}

bool TreeView::HasButton(TreeItem *item)
{
  // DisplayChildren may ask the parent window, whose handler can change the tree, so callers look
  // the item up again before relying on it.
  return DisplayChildren(item) != 0;
}

int TreeView::TextWidth(TreeItem *item)
{
  // Callback text is measured on every call, because the parent may answer differently each time.
  if (item->textWidth >= 0 && !item->textCallback)
    return item->textWidth;
  const std::wstring text = DisplayText(item);
  HDC hdc = GetDC(hwnd);
  SIZE size{};
  {
    FontScope scope(hdc, (item->state & TVIS_BOLD) && boldFont ? boldFont : font);
    GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size);
  }
  ReleaseDC(hwnd, hdc);
  item->textWidth = size.cx;
  return size.cx;
}

RowGeometry TreeView::Geometry(TreeItem *item, int row)
{
  RowGeometry g;
  RECT client;
  GetClientRect(hwnd, &client);
  const int y = (row - top) * itemHeight;
  g.row = {0, y, client.right, y + itemHeight};
  // With RootLines the roots get a column of their own. For depth 1 and indent 19, unscrolled,
  // level is 2, x is 38 and the button centre is 38 - 9 = 29.
  const int level = item->depth + (RootLines() ? 1 : 0);
  int x = level * indent - xScroll;
  g.hasCell = level > 0 && (HasStyle(TVS_HASLINES | TVS_HASBUTTONS));
  g.buttonCentre = x - indent / 2;
  const SIZE state = IconSize(stateImages);
  if (stateImages && (item->state & TVIS_STATEIMAGEMASK)) {
    g.stateIcon = {x, y + (itemHeight - state.cy) / 2, x + state.cx,
                   y + (itemHeight - state.cy) / 2 + state.cy};
    x += state.cx;
  } else {
    // Empty, but its left edge still marks where the indent ends; HitTest and Paint read it even
    // when there is no state image.
    g.stateIcon = {x, y, x, y};
  }
  const SIZE icon = IconSize(images);
  if (images) {
    g.icon = {x, y + (itemHeight - icon.cy) / 2, x + icon.cx, y + (itemHeight - icon.cy) / 2 + icon.cy};
    x += icon.cx + 1;
  } else {
    g.icon = {x, y, x, y};
  }
  // The 4 extra pixels are the margin around the text, which Paint starts 2 pixels in.
  // UpdateScrollBars adds up the same widths and must stay in step with this.
  g.label = {x, y, x + TextWidth(item) + 4, y + itemHeight};
  return g;
}

TreeItem *TreeView::HitTest(POINT pt, UINT &flags)
{
  RECT client;
  GetClientRect(hwnd, &client);
  flags = 0;
  if (pt.y < 0)
    flags |= TVHT_ABOVE;
  else if (pt.y >= client.bottom)
    flags |= TVHT_BELOW;
  if (pt.x < 0)
    flags |= TVHT_TOLEFT;
  else if (pt.x >= client.right)
    flags |= TVHT_TORIGHT;
  if (flags)
    return nullptr;
  // With top 10 and rows of 20, y = 45 falls on row 10 + 2 = 12.
  const int row = top + pt.y / std::max(1, itemHeight);
  const std::vector<TreeItem *> &rows = model.Rows();
  if (row >= static_cast<int>(rows.size())) {
    flags = TVHT_NOWHERE;
    return nullptr;
  }
  TreeItem *item = rows[static_cast<size_t>(row)];
  const RowGeometry g = Geometry(item, row);
  // Tested from right to left, so each step needs only a left edge. The width checks keep an
  // absent image from claiming a point, and the button zone is the whole last indent column, not
  // just the drawn box.
  if (pt.x >= g.label.right)
    flags = TVHT_ONITEMRIGHT;
  else if (pt.x >= g.label.left)
    flags = TVHT_ONITEMLABEL;
  else if (pt.x >= g.icon.left && g.icon.right > g.icon.left)
    flags = TVHT_ONITEMICON;
  else if (pt.x >= g.stateIcon.left && g.stateIcon.right > g.stateIcon.left)
    flags = TVHT_ONITEMSTATEICON;
  else if (g.hasCell && HasStyle(TVS_HASBUTTONS) && pt.x >= g.stateIcon.left - indent && HasButton(item))
    flags = TVHT_ONITEMBUTTON;
  else
    flags = TVHT_ONITEMINDENT;
  return item;
}

void TreeView::UpdateScrollBars()
{
  // SetScrollInfo can show or hide a bar, which resizes the client area and sends WM_SIZE, whose
  // handler calls this method again.
  if (updatingBars)
    return;
  updatingBars = true;
  barsDirty = false;
  // Showing one bar narrows the room of the other: two rounds settle both.
  for (int round = 0; round < 2; ++round) {
    const int rows = RowCount();
    const int page = PageRows();
    // Keeps the last page full: 50 rows with a page of 10 allow top to reach 40.
    top = std::clamp(top, 0, std::max(0, rows - std::max(1, page)));
    if (!HasStyle(TVS_NOSCROLL)) {
      SCROLLINFO info{};
      info.cbSize = sizeof(info);
      info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
      info.nMin = 0;
      // The range is inclusive. Ten rows on a page of ten give nMax 9 and nPage 10, and Windows
      // then hides the bar.
      info.nMax = std::max(0, rows - 1);
      info.nPage = static_cast<UINT>(std::max(1, page));
      info.nPos = top;
      SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
    }
    RECT client;
    GetClientRect(hwnd, &client);
    if (!HasStyle(TVS_NOHSCROLL | TVS_NOSCROLL)) {
      int widest = 0;
      // Measures all shown rows, not just those on screen, so the horizontal range does not change
      // while scrolling vertically.
      for (TreeItem *item : model.Rows()) {
        const int level = item->depth + (RootLines() ? 1 : 0);
        int right = level * indent + TextWidth(item) + 4;
        int cx = 0;
        int cy = 0;
        if (images && ImageList_GetIconSize(images, &cx, &cy))
          right += cx + 1;
        if (stateImages && (item->state & TVIS_STATEIMAGEMASK) &&
            ImageList_GetIconSize(stateImages, &cx, &cy))
          right += cx;
        widest = std::max(widest, right);
      }
      xScroll = std::clamp(xScroll, 0, std::max(0, widest - static_cast<int>(client.right)));
      SCROLLINFO info{};
      info.cbSize = sizeof(info);
      info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
      info.nMin = 0;
      info.nMax = std::max(0, widest - 1);
      info.nPage = static_cast<UINT>(std::max(1, static_cast<int>(client.right)));
      info.nPos = xScroll;
      SetScrollInfo(hwnd, SB_HORZ, &info, TRUE);
    } else {
      xScroll = 0;
    }
  }
  updatingBars = false;
}

// Takes any values; UpdateScrollBars clamps them. The comparison comes after that, so a scroll
// past the end neither repaints nor closes the editor.
void TreeView::ScrollTo(int row, int x)
{
  const int oldTop = top;
  const int oldX = xScroll;
  top = row;
  xScroll = x;
  UpdateScrollBars();
  if (top != oldTop || xScroll != oldX) {
    // The editor sits at fixed pixels and would stay behind while its row moves. FALSE ends it
    // with its text offered for saving.
    if (edit)
      SendMessageW(hwnd, TVM_ENDEDITLABELNOW, FALSE, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
  }
}

// Moves by the least amount: with top 10 and a page of 10, row 25 becomes the bottom row at top
// 16.
bool TreeView::ScrollIntoView(int row)
{
  const int page = std::max(1, PageRows());
  if (row < top) {
    ScrollTo(row, xScroll);
    return true;
  }
  if (row >= top + page) {
    ScrollTo(row - page + 1, xScroll);
    return true;
  }
  return false;
}

// Accepts null and hidden items, so callers need not check either.
void TreeView::InvalidateItem(TreeItem *item)
{
  if (!item)
    return;
  const int row = model.RowOf(item);
  if (row < 0)
    return;
  RECT client;
  GetClientRect(hwnd, &client);
  RECT r{0, (row - top) * itemHeight, client.right, (row - top + 1) * itemHeight};
  InvalidateRect(hwnd, &r, TRUE);
}

} // namespace aur::platform::controls::tree_view
