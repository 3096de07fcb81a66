// Dragging rows out of a list view, the drop target and its highlight while a drag passes
// over one, and the automatic scrolling near the top and bottom rows.
#include "ui/core/back_buffer.h"
#include "ui/core/bitmap_processor.h"
#include "ui/core/shading.h"
#include "ui/lists/list_view.h"

#include <algorithm>

namespace {

// Serves as the base colour of the shaded background and again as the mask colour, so pixels of
// exactly this colour turn transparent in the drag image.
constexpr COLORREF kDragImageColour = 0xFFAC60;
constexpr size_t kMostDragRows = 20;
constexpr UINT kOnItem = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;
// Adds the empty part of the client area, where a drop has no row and the item is -1.
constexpr UINT kOnItemOrNowhere = kOnItem | LVHT_NOWHERE;

} // namespace

// Starts a drag only if a handler of the begin-drag event supplies a drag object. The row under
// the cursor goes first, then the other selected rows in index order: dragging row 5 with 2, 5 and
// 7 selected gives 5, 2, 7. A second notification during a running drag is turned away with -1.
LRESULT CAurListView::OnBeginDragNotify(NMLISTVIEW *info)
{
  if (GetHeldDrag() && GetHeldDrag()->IsDragging())
    return -1;
  CListViewBeginDragArgs args(this);
  args.items.push_back(info->iItem);
  for (int item = GetNextItem(-1, LVNI_SELECTED); item >= 0; item = GetNextItem(item, LVNI_SELECTED))
    if (item != info->iItem)
      args.items.push_back(item);
  RaiseBeginDrag(args);
  HoldDrag(args.dragObject);
  CAurDragDrop *drag = args.dragObject;
  if (!drag)
    return 0;
  HIMAGELIST image = CreateDragImage(args.items);
  // ptAction is in client coordinates, while the drag is started with a screen point.
  POINT screen = info->ptAction;
  ::ClientToScreen(m_hWnd, &screen);
  drag->Start(screen);
  drag->SetDragImage(image);
  ::SetFocus(m_hWnd);
  ::SetCapture(m_hWnd);
  return 0;
}

// Paints up to kMostDragRows rows into one bitmap and wraps it in an image list, or returns null
// on failure. All rows take the height of the first one: an 18 pixel row grows to 20 with the
// pixel added above and below, so 30 items give 20 rows and a picture 400 high.
HIMAGELIST CAurListView::CreateDragImage(const std::vector<int> &items)
{
  if (items.empty() || !::IsWindow(m_hWnd))
    return nullptr;
  const size_t n = std::min(items.size(), kMostDragRows);
  RECT r{};
  if (!GetItemRect(items.front(), &r, LVIR_BOUNDS))
    return nullptr;
  --r.top;
  ++r.bottom;
  const int h = r.bottom - r.top;
  const int w = r.right - r.left;
  const int height = static_cast<int>(n) * h;
  if (w < 1 || h < 1)
    return nullptr;
  HDC viewDc = ::GetDC(m_hWnd);
  CBackBuffer picture;
  const bool made = picture.Create(viewDc, w, height);
  ::ReleaseDC(m_hWnd, viewDc);
  if (!made)
    return nullptr;
  HDC dc = picture.GetDC();
  ::SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)));
  ::SetTextColor(dc, RGB(0, 0, 0));
  const RECT whole{0, 0, w, height};
  const COLORREF pen = aur::gdi::FillShadedRectV(dc, whole, kDragImageColour, 2, 1);
  HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(DC_PEN));
  HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  ::SetDCPenColor(dc, pen);
  ::Rectangle(dc, 0, 0, w, height);
  HIMAGELIST small = m_images[LVSIL_SMALL].list;
  for (size_t i = 0; i < n; ++i) {
    // One element more than cchTextMax, which leaves the terminating null in place.
    wchar_t text[257] = {};
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
    item.iItem = items[i];
    item.stateMask = LVIS_OVERLAYMASK;
    item.pszText = text;
    item.cchTextMax = 256;
    if (!GetItem(&item))
      continue;
    RECT line{2, static_cast<int>(i) * h, w, static_cast<int>(i + 1) * h};
    if (small) {
      // Centres a 16 pixel icon in the row: a line from 20 to 40 puts it at 22. The text then
      // starts 18 further right, clear of the icon.
      ImageList_Draw(small, item.iImage, dc, 2, (line.top + line.bottom - 16) / 2,
                     ILD_TRANSPARENT | (item.state & LVIS_OVERLAYMASK));
      line.left += 18;
    }
    // The control may have pointed the text elsewhere (owner data): it is read where it is.
    const wchar_t *shown = item.pszText ? item.pszText : L"";
    ::DrawTextW(dc, shown, -1, &line, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  }
  ::SelectObject(dc, oldBrush);
  ::SelectObject(dc, oldPen);
  ::SelectObject(dc, oldFont);
  WTL::CBitmap opaque;
  // GDI drawing does not maintain the alpha byte, so it is set before the bitmap goes into a
  // 32-bit image list.
  BmpUtils::CAlphaProcessor alpha(255);
  if (!BmpUtils::ProcessBitmap(opaque, picture.GetBitmap(), {&alpha}))
    return nullptr;
  HIMAGELIST list = ImageList_Create(w, height, ILC_COLOR32 | ILC_MASK, 1, 0);
  if (!list)
    list = ImageList_Create(w, height, ILC_COLOR24 | ILC_MASK, 1, 0);
  if (list && ImageList_AddMasked(list, opaque.m_hBitmap, kDragImageColour) < 0) {
    ImageList_Destroy(list);
    list = nullptr;
  }
  return list;
}

// Every query starts out refused and aimed at the row itself; the handler changes accept and
// position to take the drop or to aim beside the row.
void CAurListView::PrepareDropArgs(const POINT &, UINT, int item, CAurDragDrop *drag, CListViewDropArgs &args)
{
  args.item = item;
  args.dragObject = drag;
  args.accept = false;
  args.position = 0;
  args.neighbour = -1;
}

// Finds the row under the drag, asks the handler about it when the target differs from the current
// one, and moves the highlight. Position 0 marks the row itself, a negative one the gap above, a
// positive one the gap below. The query starts from position 0, so a target accepted at position 1
// is asked about again on the next move over the same row.
void CAurListView::UpdateDropTarget(CAurDragDrop *drag, bool entering)
{
  if (!drag || !::IsWindow(m_hWnd))
    return;
  POINT p = drag->GetPosition();
  ::ScreenToClient(m_hWnd, &p);
  const int oldItem = m_dropItem;
  const int oldPosition = m_dropPosition;
  LVHITTESTINFO hit{};
  hit.pt = p;
  const int index = static_cast<int>(::SendMessageW(m_hWnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  const int item = (hit.flags & kOnItem) ? index : -1;
  if (!m_autoScrollArmed && drag->SetOrigin(m_hWnd)) {
    const int top = GetTopIndex();
    const int last = top + GetCountPerPage() - 1;
    const int count = GetItemCount();
    // One row past the page still counts as in view: with top 0 and 10 rows per page, last is 9,
    // so 11 items start no scrolling and 12 do.
    const bool allInView = top < 1 && last >= count - 2;
    if (!allInView && item >= 0 &&
        ((top > 0 && (item == top || item == top - 1)) || item == last || item == last + 1))
      SetTimer(kAutoScrollTimer, 100);
  }
  if (entering || (hit.flags & kOnItemOrNowhere)) {
    CListViewDropArgs args(this);
    PrepareDropArgs(p, hit.flags, item, drag, args);
    if (args.item != m_dropItem || args.position != m_dropPosition) {
      // Cleared before the event, so a refusal leaves no target behind.
      m_dropItem = -1;
      m_dropPosition = 0;
      RaiseDragOver(args);
      if (args.accept) {
        m_dropItem = args.item;
        m_dropPosition = args.position;
      }
    }
  }
  if (m_dropItem == oldItem && m_dropPosition == oldPosition)
    return;
  // The drag image is hidden until UpdateWindow has painted the rows, so the repaint does not run
  // underneath it.
  drag->ShowDragImage(false);
  if (oldItem >= 0)
    SetItemState(oldItem, 0, LVIS_DROPHILITED);
  if (m_dropItem >= 0 && m_dropPosition == 0)
    SetItemState(m_dropItem, LVIS_DROPHILITED, LVIS_DROPHILITED);
  InvalidateDropRows(oldItem, oldPosition);
  InvalidateDropRows(m_dropItem, m_dropPosition);
  ::UpdateWindow(m_hWnd);
  drag->ShowDragImage(true);
}

// Repaints the rows a drop mark touches: for item 4, position -1 covers rows 3 and 4, and position
// 1 covers 4 and 5. At either end of the list only the item itself is left.
void CAurListView::InvalidateDropRows(int item, int position)
{
  if (item < 0 || !::IsWindow(m_hWnd))
    return;
  int a = item;
  int b = item;
  if (position < 0 && a >= 1)
    a = item - 1;
  if (position > 0 && item + 1 < GetItemCount())
    b = item + 1;
  RECT first{}, second{};
  if (!GetItemRect(a, &first, LVIR_BOUNDS) || !GetItemRect(b, &second, LVIR_BOUNDS))
    return;
  RECT both{};
  ::UnionRect(&both, &first, &second);
  ::InvalidateRect(m_hWnd, &both, TRUE);
}

void CAurListView::OnDragEnter(CAurDragDrop *drag)
{
  UpdateDropTarget(drag, true);
}

void CAurListView::OnDragOver(CAurDragDrop *drag)
{
  UpdateDropTarget(drag, false);
}

// Accepts a null drag, in which case there is no image to hide.
void CAurListView::RemoveDropHighlight(CAurDragDrop *drag)
{
  if (m_dropItem < 0 && m_dropPosition == 0)
    return;
  if (drag)
    drag->ShowDragImage(false);
  if (m_dropItem >= 0 && ::IsWindow(m_hWnd))
    SetItemState(m_dropItem, 0, LVIS_DROPHILITED);
  InvalidateDropRows(m_dropItem, m_dropPosition);
  m_dropItem = -1;
  m_dropPosition = 0;
  if (::IsWindow(m_hWnd))
    ::UpdateWindow(m_hWnd);
  if (drag)
    drag->ShowDragImage(true);
}

// The scroll timer keeps running, because its bands reach outside the window; its own tick decides
// when to stop.
void CAurListView::OnDragLeave(CAurDragDrop *drag)
{
  RemoveDropHighlight(drag);
}

// Tests the position afresh instead of using the highlighted target. The cleanup below runs even
// when no drop was raised.
void CAurListView::OnDrop(CAurDragDrop *drag)
{
  if (drag && ::IsWindow(m_hWnd)) {
    POINT p = drag->GetPosition();
    ::ScreenToClient(m_hWnd, &p);
    LVHITTESTINFO hit{};
    hit.pt = p;
    const int index =
        static_cast<int>(::SendMessageW(m_hWnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    const int item = (hit.flags & kOnItem) ? index : -1;
    if (hit.flags & kOnItemOrNowhere) {
      CListViewDropArgs args(this);
      PrepareDropArgs(p, hit.flags, item, drag, args);
      RaiseDrop(args);
    }
  }
  RemoveDropHighlight(drag);
  StopAutoScroll();
}

// Scrolls one line per tick while the cursor is near the top or bottom row. The first tick must
// find it in the top row or the bottom band to arm scrolling; after that the bands stretch 200
// pixels outwards.
void CAurListView::OnAutoScrollTimer()
{
  bool stop = true;
  int direction = SB_LINEUP;
  int distance = 0;
  POINT p{};
  RECT client{}, header{}, topRow{};
  const bool known =
      ::GetCursorPos(&p) && ::ScreenToClient(m_hWnd, &p) && GetItemRect(GetTopIndex(), &topRow, LVIR_BOUNDS);
  ::GetClientRect(m_hWnd, &client);
  if (!GetHeaderRect(header))
    header = RECT{};
  if (known && topRow.left <= p.x && p.x <= topRow.right) {
    const int rowHeight = topRow.bottom - topRow.top;
    // With a 20 pixel header and 18 pixel rows the top edge is 38, so a cursor at y = -12 is 50
    // past it.
    const int topEdge = (header.bottom - header.top) + rowHeight;
    const int bottomEdge = (client.bottom - client.top) - rowHeight;
    if (!m_autoScrollArmed)
      m_autoScrollArmed = ::PtInRect(&topRow, p) || (bottomEdge <= p.y && p.y <= client.bottom);
    if (m_autoScrollArmed) {
      if (topEdge - 200 <= p.y && p.y <= topEdge) {
        direction = SB_LINEUP;
        distance = topEdge - p.y;
        stop = false;
      } else if (bottomEdge <= p.y && p.y <= bottomEdge + 200) {
        direction = SB_LINEDOWN;
        distance = p.y - bottomEdge;
        stop = false;
      }
    }
  }
  if (stop) {
    StopAutoScroll();
    return;
  }
  // The further out, the faster: distance 0 waits 250 ms, 150 waits 100, and 200 waits 50.
  const UINT period = distance < 200 ? static_cast<UINT>(250 - distance) : 50;
  ::SendMessageW(m_hWnd, WM_VSCROLL, MAKEWPARAM(direction, 0), 0);
  SetTimer(kAutoScrollTimer, period);
}

void CAurListView::StopAutoScroll()
{
  if (::IsWindow(m_hWnd))
    KillTimer(kAutoScrollTimer);
  m_autoScrollArmed = false;
}
