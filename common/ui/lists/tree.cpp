/*
 * Wraps the common-controls tree view and turns its notifications into events. The parent reflects
 * WM_NOTIFY back as OCM_NOTIFY; OnReflectedNotify sorts it by code, raises the matching event and
 * carries the handler's answer back to the control. Settings live as style bits in m_style, so
 * they can be made before the window exists and take effect when CreateNativeWindow passes them
 * on. Images collect in one list, made on first use and attached once there is a window. As a drop
 * target the tree keeps the highlighted item in m_dropItem, which the enter, over, leave and drop
 * calls share.
 */
#include "ui/lists/tree.h"

#include "framework/string_resource.h"
#include "ui/core/bitmap_processor.h"
#include "ui/core/shading.h"
#include "ui/core/theme.h"

#include <algorithm>
#include <atlgdi.h>
#include <vector>

namespace {

// Pixels of this colour in an added bitmap become transparent.
constexpr COLORREF kBitmapMask = RGB(0, 255, 255);
// Serves both as the base of the row shading and as the mask colour of the drag image, so pixels
// left in exactly this colour drop out.
constexpr COLORREF kDragBase = RGB(96, 172, 255);
// The parts of a row that count as the item for a drop. The expand button, the indent and the
// space right of the label do not.
constexpr UINT kDropHitMask = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
// Adds the empty area below the last item, where a drop has no item but is still reported.
constexpr UINT kDropAreaMask = kDropHitMask | TVHT_NOWHERE;
// From 256 characters the tenth read uses 256 * 2^9 = 131072; a label that fills even that makes
// GetItemText give up.
constexpr int kMaxTextReads = 10;

// The label buffer all trees share, grown when a label fills it. UI thread only.
std::vector<wchar_t> &SharedLabelBuffer()
{
  // Allocated once and never deleted, so no destructor runs for it at program exit.
  static std::vector<wchar_t> *buffer = new std::vector<wchar_t>(256);
  return *buffer;
}

} // namespace

CTreeNotifyArgs::CTreeNotifyArgs(CAurTree *treeControl, NMTREEVIEWW *record)
    : CEventArgs(treeControl), tree(treeControl), notify(record)
{
  // Starts false, so RaiseNotify reports the notification as handled just when a handler sets it.
  handled = false;
}

// The 10 selects the alternate message map that receives the label edit's messages. Its
// WM_GETDLGCODE answer claims all keys, so Enter and Escape reach the edit instead of a
// surrounding dialog.
CAurTree::CAurTree() : m_labelEdit(this, 10)
{
  // No window exists yet, so the tree style setters merely collect bits in m_style. Virtual calls
  // in a constructor do not reach overrides in derived classes.
  SetClientEdge(true);
  SetPreferredWidth(150);
  SetPreferredHeight(200);
  SetEditLabels(false);
  SetInfoTip(false);
  SetHasButtons(true);
  SetHasLines(true);
  SetLinesAtRoot(true);
  SetShowSelAlways(true);
  SetSingleExpand(false);
  SetTabStop(true);
  SetTrackSelect(true);
  SetDoubleBuffered(true);
}

CAurTree::~CAurTree()
{
  if (m_labelEdit.m_hWnd)
    m_labelEdit.UnsubclassWindow(TRUE);
  // The window goes first: its items' deletion notices must find the tree whole.
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  // Destroyed after the window, which draws from it until then and does not free it itself. A
  // shared list stays with its owner.
  if (m_imageList && m_ownsImageList)
    ::ImageList_Destroy(m_imageList);
  m_imageList = nullptr;
}

void CAurTree::SetTreeStyle(DWORD bit, bool on)
{
  // The Has and similar getters read m_style, not the window, so it must change even while there
  // is no window.
  m_style = on ? (m_style | bit) : (m_style & ~bit);
  if (::IsWindow(m_hWnd)) {
    // The bit is cleared first even when switching on, so a style that is already set is still
    // applied afresh to the control.
    ModifyStyle(bit, 0, 0);
    if (on)
      ModifyStyle(0, bit, 0);
  }
}

bool CAurTree::GetIntProperty(int key, int *value)
{
  if (!value)
    return false;
  switch (key) {
  case kKeyEditLabels:
    *value = EditLabels();
    return true;
  case kKeyHasButtons:
    *value = HasButtons();
    return true;
  case kKeyHasLines:
    *value = HasLines();
    return true;
  case kKeyInfoTip:
    *value = InfoTip();
    return true;
  case kKeyLinesAtRoot:
    *value = LinesAtRoot();
    return true;
  case kKeyShowSelAlways:
    *value = ShowSelAlways();
    return true;
  case kKeySingleExpand:
    *value = SingleExpand();
    return true;
  case kKeyTrackSelect:
    *value = TrackSelect();
    return true;
  default:
    return CAurWindow::GetIntProperty(key, value);
  }
}

bool CAurTree::SetIntProperty(int key, int value)
{
  // Any non-zero value switches the style on, so setting 5 reads back as 1.
  const bool on = value != 0;
  switch (key) {
  case kKeyEditLabels:
    SetEditLabels(on);
    return true;
  case kKeyHasButtons:
    SetHasButtons(on);
    return true;
  case kKeyHasLines:
    SetHasLines(on);
    return true;
  case kKeyInfoTip:
    SetInfoTip(on);
    return true;
  case kKeyLinesAtRoot:
    SetLinesAtRoot(on);
    return true;
  case kKeyShowSelAlways:
    SetShowSelAlways(on);
    return true;
  case kKeySingleExpand:
    SetSingleExpand(on);
    return true;
  case kKeyTrackSelect:
    SetTrackSelect(on);
    return true;
  default:
    return CAurWindow::SetIntProperty(key, value);
  }
}

void CAurTree::GetPropertySchema(std::vector<std::pair<int, char>> &list)
{
  // The base entries come first. A key listed here needs a case in both GetIntProperty and
  // SetIntProperty, or it falls through to the base class.
  CAurWindow::GetPropertySchema(list);
  for (int key : {kKeyHasButtons, kKeyHasLines, kKeyLinesAtRoot, kKeyShowSelAlways, kKeySingleExpand,
                  kKeyTrackSelect, kKeyEditLabels, kKeyInfoTip})
    list.emplace_back(key, 'b');
}

HWND CAurTree::CreateNativeWindow(HWND parent)
{
  return BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, m_style, m_exStyle);
}

HWND CAurTree::CreateHandle(HWND parent)
{
  return CAurWindow::CreateHandle(parent);
}

void CAurTree::OnCreated()
{
  CAurWindow::OnCreated();
  CAurTheme::Instance().SetWindowTheme(m_hWnd, L"explorer", nullptr);
  // Images can be added before the window exists; this is where such a list reaches the control.
  if (m_imageList)
    SetImageList(m_imageList, TVSIL_NORMAL);
}

HIMAGELIST CAurTree::EnsureImageList()
{
  if (!m_imageList) {
    // Starts empty and grows by four. The mask plane is needed because bitmaps are added with a
    // transparent colour.
    m_imageList = ::ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 4);
    m_ownsImageList = true;
    if (m_imageList && ::IsWindow(m_hWnd))
      SetImageList(m_imageList, TVSIL_NORMAL);
  }
  return m_imageList;
}

void CAurTree::SetSharedImageList(HIMAGELIST list)
{
  // Passing the very list the tree owns does not destroy it, but ownership ends below, so the
  // caller must free it from then on.
  if (m_imageList && m_ownsImageList && m_imageList != list)
    ::ImageList_Destroy(m_imageList);
  m_imageList = list;
  m_ownsImageList = false;
  if (list && ::IsWindow(m_hWnd))
    SetImageList(list, TVSIL_NORMAL);
}

LPARAM CAurTree::GetItemData(HTREEITEM item)
{
  TVITEMW record{};
  record.mask = TVIF_PARAM;
  record.hItem = item;
  // Zero stands for a missing window, a failed read and a stored zero alike; callers cannot tell
  // them apart.
  return ::IsWindow(m_hWnd) && GetItem(&record) ? record.lParam : 0;
}

// Reads into the shared buffer and doubles it until the label fits with room to spare. A failed
// read gives an empty text and still returns true, so the result does not tell whether the item
// exists.
bool CAurTree::GetItemText(HTREEITEM item, tstring &text)
{
  std::vector<wchar_t> &buffer = SharedLabelBuffer();
  for (int read = 0; read < kMaxTextReads; ++read) {
    TVITEMW record{};
    record.mask = TVIF_TEXT;
    record.hItem = item;
    record.pszText = buffer.data();
    record.cchTextMax = static_cast<int>(buffer.size());
    buffer[0] = 0;
    if (!GetItem(&record))
      buffer[0] = 0;
    // The control may point pszText at its own storage instead of filling the buffer, so the
    // pointer is read back from the record.
    const size_t length = wcsnlen(record.pszText ? record.pszText : buffer.data(), buffer.size());
    // A text that just fills the buffer may have been cut, so it is read again. A label of 300
    // characters first yields 255, and 256 < 256 fails; at 512 the test 301 < 512 passes.
    if (length + 1 < buffer.size()) {
      text.assign(record.pszText ? record.pszText : buffer.data(), length);
      return true;
    }
    buffer.assign(buffer.size() * 2, 0);
  }
  return false;
}

void CAurTree::SetItemOverlay(HTREEITEM item, int overlay)
{
  TVITEMW record{};
  record.mask = TVIF_STATE;
  record.hItem = item;
  // The macro moves the overlay number into bits 8 to 11, so 2 becomes 0x200; the mask keeps the
  // other states, and 0 removes the overlay.
  record.state = INDEXTOOVERLAYMASK(overlay);
  record.stateMask = TVIS_OVERLAYMASK;
  SetItem(&record);
}

BOOL CAurTree::SortChildrenCB(HTREEITEM parent, PFNTVCOMPARE compare, LPARAM data)
{
  // The record may live on the stack because SendMessage returns only after the sort is done. Only
  // direct children of the parent are sorted.
  TVSORTCB sort{parent, compare, data};
  return static_cast<BOOL>(::SendMessageW(m_hWnd, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort)));
}

void CAurTree::ExpandAll(HTREEITEM item)
{
  // Runs before this item expands, so children that an ItemExpanding handler inserts below it are
  // not expanded in turn.
  for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child))
    ExpandAll(child);
  Expand(item, TVE_EXPAND);
}

HTREEITEM CAurTree::FindItemByData(LPARAM value, HTREEITEM start, bool recursive)
{
  if (!::IsWindow(m_hWnd))
    return nullptr;
  // The search also goes on through the later siblings of start, not just its subtree. Searching
  // for 0 stops at the first item without data.
  for (HTREEITEM item = start ? start : GetRootItem(); item; item = GetNextSiblingItem(item)) {
    if (GetItemData(item) == value)
      return item;
    if (recursive)
      if (HTREEITEM child = GetChildItem(item))
        if (HTREEITEM found = FindItemByData(value, child, true))
          return found;
  }
  return nullptr;
}

void CAurTree::SelectItemAt(POINT point)
{
  UINT flags = 0;
  // The flags are not checked, so a point on the indent or to the right of a label also selects
  // that row.
  if (HTREEITEM item = HitTest(point, &flags))
    SelectItem(item);
}

int CAurTree::AddBitmap(UINT resourceId)
{
  HBITMAP bitmap = ::LoadBitmapW(aur::GetResourceInstance(), MAKEINTRESOURCEW(resourceId));
  if (!bitmap)
    return -1;
  // The image list copies the pixels, so the loaded bitmap can be deleted right after.
  const int index = AddBitmap(bitmap);
  ::DeleteObject(bitmap);
  return index;
}

int CAurTree::AddBitmap(HBITMAP bitmap)
{
  HIMAGELIST list = EnsureImageList();
  // A strip wider than 16 pixels adds several images: 48 pixels add three, and the index of the
  // first is returned. The bitmap stays with the caller.
  return list ? ::ImageList_AddMasked(list, bitmap, kBitmapMask) : -1;
}

int CAurTree::AddIcon(UINT resourceId)
{
  auto icon = static_cast<HICON>(
      ::LoadImageW(aur::GetResourceInstance(), MAKEINTRESOURCEW(resourceId), IMAGE_ICON, 16, 16, 0));
  if (!icon)
    return -1;
  const int index = AddIcon(icon);
  ::DestroyIcon(icon);
  return index;
}

int CAurTree::AddIcon(HICON icon)
{
  HIMAGELIST list = EnsureImageList();
  // The index -1 appends the icon instead of replacing one.
  return list ? ::ImageList_ReplaceIcon(list, -1, icon) : -1;
}

bool CAurTree::AddOverlayBitmap(UINT resourceId, int overlay)
{
  const int index = AddBitmap(resourceId);
  // A non-negative index also proves that the list exists. The overlay number given here is the
  // one SetItemOverlay later takes.
  return index >= 0 && ::ImageList_SetOverlayImage(m_imageList, index, overlay);
}

bool CAurTree::AddOverlayBitmap(HBITMAP bitmap, int overlay)
{
  const int index = AddBitmap(bitmap);
  return index >= 0 && ::ImageList_SetOverlayImage(m_imageList, index, overlay);
}

bool CAurTree::AddOverlayIcon(HICON icon, int overlay)
{
  const int index = AddIcon(icon);
  return index >= 0 && ::ImageList_SetOverlayImage(m_imageList, index, overlay);
}

// Draws the row into a memory bitmap as shading, frame, icon and label, then turns that into a
// one-image list. Null comes back when the item has no visible rectangle or a bitmap or list
// cannot be made.
HIMAGELIST CAurTree::CreateDragImage(HTREEITEM item)
{
  if (!item || !::IsWindow(m_hWnd))
    return nullptr;
  RECT row{};
  if (!GetItemRect(item, &row, FALSE))
    return nullptr;
  row.top -= 1;
  row.bottom += 1;
  const int width = row.right - row.left, height = row.bottom - row.top;
  if (width <= 0 || height <= 0)
    return nullptr;
  HDC windowDC = ::GetDC(m_hWnd);
  CBackBuffer buffer;
  const bool made = buffer.Create(windowDC, width, height);
  ::ReleaseDC(m_hWnd, windowDC);
  if (!made)
    return nullptr;
  HDC dc = buffer.GetDC();
  // Restored after drawing, so the buffer gets its original font, pen and brush back before it is
  // destroyed.
  const int savedDC = ::SaveDC(dc);
  ::SetBkMode(dc, TRANSPARENT);
  ::SelectObject(dc, m_font.GetHandle() ? m_font.GetHandle() : ::GetStockObject(DEFAULT_GUI_FONT));
  ::SetTextColor(dc, RGB(0, 0, 0));
  RECT whole{0, 0, width, height};
  const COLORREF dark = aur::gdi::FillShadedRectV(dc, whole, kDragBase, 2, 1);
  ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  ::SelectObject(dc, ::GetStockObject(DC_PEN));
  ::SetDCPenColor(dc, dark);
  ::Rectangle(dc, 0, 0, width, height);

  wchar_t text[256] = {};
  TVITEMW record{};
  record.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_STATE;
  record.hItem = item;
  record.stateMask = TVIS_OVERLAYMASK;
  record.pszText = text;
  record.cchTextMax = 256;
  GetItem(&record);
  RECT label{2, 0, width, height};
  // The icon is centred: in a height of 20 it starts at (20 - 16) / 2 = 2. The overlay bits of the
  // item state sit where the draw flags expect them, so they pass straight through. The label then
  // starts at 2 + 16 + 2 = 20.
  if (HIMAGELIST images = GetImageList(TVSIL_NORMAL)) {
    ::ImageList_Draw(images, record.iImage, dc, 2, (whole.top + whole.bottom - 16) / 2,
                     ILD_TRANSPARENT | (record.state & TVIS_OVERLAYMASK));
    label.left = 20;
  }
  ::DrawTextW(dc, record.pszText ? record.pszText : text, -1, &label,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  ::RestoreDC(dc, savedDC);

  WTL::CBitmap processed;
  // GDI drawing does not maintain the alpha channel, so it is set to full before the pixels enter
  // a 32-bit list.
  BmpUtils::CAlphaProcessor opaque(255);
  if (!BmpUtils::ProcessBitmap(processed, buffer.GetBitmap(), {&opaque}))
    return nullptr;
  HIMAGELIST list = ::ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 1, 0);
  if (!list)
    list = ::ImageList_Create(width, height, ILC_COLOR24 | ILC_MASK, 1, 0);
  if (list)
    ::ImageList_AddMasked(list, processed.m_hBitmap, kDragBase);
  return list;
}

HTREEITEM CAurTree::DropCandidate(CAurDragDrop *drag, UINT &flags)
{
  // The drag reports screen coordinates. The flags go back to the caller even when the result is
  // null, to tell the empty area from an indent or button.
  POINT point = drag->GetPosition();
  ::ScreenToClient(m_hWnd, &point);
  flags = 0;
  HTREEITEM item = HitTest(point, &flags);
  return (flags & kDropHitMask) ? item : nullptr;
}

void CAurTree::SetDropHighlight(CAurDragDrop *drag, HTREEITEM item)
{
  // The drag image is hidden while rows repaint beneath it, and UpdateWindow forces that paint
  // before it shows again; otherwise remnants of the image could stay on screen.
  if (drag)
    drag->ShowDragImage(false);
  if (m_dropItem)
    SetItemState(m_dropItem, 0, TVIS_DROPHILITED);
  m_dropItem = item;
  if (item)
    SetItemState(item, TVIS_DROPHILITED, TVIS_DROPHILITED);
  ::UpdateWindow(m_hWnd);
  if (drag)
    drag->ShowDragImage(true);
}

void CAurTree::UpdateDropTarget(CAurDragDrop *drag, bool entering)
{
  if (!drag || !::IsWindow(m_hWnd))
    return;
  UINT flags = 0;
  HTREEITEM candidate = DropCandidate(drag, flags);
  // On a move, nothing happens over an indent or button, or while the candidate is already
  // highlighted. A refused item is never highlighted, so its handler is asked again on each move.
  if (!entering && (!(flags & kDropAreaMask) || candidate == m_dropItem))
    return;
  HTREEITEM previous = m_dropItem;
  // Handlers see no highlighted item while they decide. The old one is put back afterwards because
  // SetDropHighlight needs it to clear its state.
  m_dropItem = nullptr;
  CTreeDropArgs args(this, candidate, drag);
  OnItemDragOver(args);
  HTREEITEM accepted = args.accept ? candidate : nullptr;
  m_dropItem = previous;
  if (accepted != previous)
    SetDropHighlight(drag, accepted);
}

void CAurTree::OnDragLeave(CAurDragDrop *drag)
{
  if (m_dropItem)
    SetDropHighlight(drag, nullptr);
}

void CAurTree::OnDrop(CAurDragDrop *drag)
{
  if (!drag || !::IsWindow(m_hWnd))
    return;
  UINT flags = 0;
  // The target is worked out afresh from the drop position, and the event is raised even if the
  // last drag-over was refused, so the drop handler has to decide for itself.
  HTREEITEM candidate = DropCandidate(drag, flags);
  if (flags & kDropAreaMask) {
    CTreeDropArgs args(this, candidate, drag);
    OnItemDrop(args);
  }
  if (m_dropItem)
    SetDropHighlight(drag, nullptr);
  m_dropItem = nullptr;
}

LRESULT CAurTree::OnBeginLabelEdit(NMTVDISPINFOW *info)
{
  if (BeginLabelEditEvent.HasHandlers()) {
    CTreeEventArgs args(this, info ? info->item.hItem : nullptr, 0);
    BeginLabelEditEvent.Raise(args);
    // A non-zero result is the veto: the edit is ended as cancelled and TRUE goes back to the
    // control.
    if (args.result != 0) {
      ::SendMessageW(m_hWnd, TVM_ENDEDITLABELNOW, TRUE, 0);
      return TRUE;
    }
  }
  // The control has created its edit window by now, so it can be subclassed for the keys;
  // OnEndLabelEdit undoes this.
  if (HWND edit = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, TVM_GETEDITCONTROL, 0, 0)))
    if (!m_labelEdit.m_hWnd)
      m_labelEdit.SubclassWindow(edit);
  return FALSE;
}

LRESULT CAurTree::OnEndLabelEdit(NMTVDISPINFOW *info)
{
  // The text pointer is null when the user cancelled, so handlers must check param before reading
  // it.
  CTreeEventArgs args(this, info ? info->item.hItem : nullptr,
                      info ? reinterpret_cast<LPARAM>(info->item.pszText) : 0);
  if (EndLabelEditEvent.HasHandlers())
    EndLabelEditEvent.Raise(args);
  if (m_labelEdit.m_hWnd)
    m_labelEdit.UnsubclassWindow(TRUE);
  // Without a handler the result stays 0, and the control drops the typed label.
  return args.result != 0 ? TRUE : FALSE;
}

LRESULT CAurTree::OnPaintMessage(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  if (!m_doubleBuffered) {
    bHandled = FALSE;
    return 0;
  }
  PAINTSTRUCT paint{};
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  // The buffer spans the whole client area, and the control draws itself into it through
  // WM_PRINTCLIENT before one copy reaches the screen.
  if (dc && m_backBuffer.Create(dc, client.right, client.bottom)) {
    ::SendMessageW(m_hWnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(m_backBuffer.GetDC()),
                   PRF_CLIENT | PRF_CHILDREN);
    m_backBuffer.Draw(dc, 0, 0);
  }
  ::EndPaint(m_hWnd, &paint);
  return 0;
}

LRESULT CAurTree::OnEraseBackgroundMessage(UINT, WPARAM, LPARAM, BOOL &)
{
  // Answering 1 skips the erase, since the buffered paint covers the background and erasing first
  // would flicker.
  return m_doubleBuffered ? 1 : 0;
}

LRESULT CAurTree::OnKeyDownMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL &)
{
  // Keys are swallowed here for as long as a label edit is open.
  if (m_editingLabel)
    return 1;
  // The control acts first, so handlers see the selection the key led to.
  DefWindowProc(WM_KEYDOWN, wParam, lParam);
  if (KeyDownEvent.HasHandlers()) {
    const auto flags = static_cast<uint32_t>(lParam);
    KeyDownEvent.Raise(CWin32Args(this, static_cast<uint32_t>(wParam), LOWORD(flags), HIWORD(flags)));
  }
  return 0;
}

LRESULT CAurTree::OnRightButtonDownMessage(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  // Only an empty selection is filled here; moving an existing one is left to the context menu
  // handling.
  if (!GetSelectedItem())
    SelectItemAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  bHandled = FALSE;
  return 0;
}

LRESULT CAurTree::OnContextMenuMessage(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  if (!TreeContextMenuEvent.HasHandlers())
    return 0;
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  HTREEITEM item = nullptr;
  // A position of -1, -1 means the menu was asked for from the keyboard, so it opens at the middle
  // of the selected label: edges 40 to 100 and 60 to 76 give 70, 68 before conversion to screen
  // coordinates.
  if (point.x == -1 || point.y == -1) {
    item = GetSelectedItem();
    point = POINT{0, 0};
    RECT text{};
    if (item) {
      EnsureVisible(item);
      if (GetItemRect(item, &text, TRUE))
        point = POINT{(text.left + text.right) / 2, (text.top + text.bottom) / 2};
    }
    ::ClientToScreen(m_hWnd, &point);
  } else {
    POINT client = point;
    ::ScreenToClient(m_hWnd, &client);
    UINT flags = 0;
    item = HitTest(client, &flags);
    if (item)
      SelectItem(item);
  }
  // The position is in screen coordinates in both cases, packed as x and y into param.
  TreeContextMenuEvent.Raise(CTreeEventArgs(this, item, MAKELPARAM(point.x, point.y)));
  bHandled = FALSE;
  return 0;
}

LRESULT CAurTree::RaiseNotify(aur::CEvent<CTreeNotifyArgs> &event, NMTREEVIEWW *record, BOOL &bHandled)
{
  if (!event.HasHandlers()) {
    bHandled = FALSE;
    return 0;
  }
  CTreeNotifyArgs args(this, record);
  event.Raise(args);
  // For ItemExpanding the TRUE is what stops the expansion; an event left unhandled passes on to
  // the next handler.
  bHandled = args.handled ? TRUE : FALSE;
  return args.handled ? TRUE : FALSE;
}

LRESULT CAurTree::OnCustomDraw(NMTVCUSTOMDRAW *draw)
{
  switch (draw->nmcd.dwDrawStage) {
  case CDDS_PREPAINT:
    // Drawing of single items is requested only when somebody listens, which spares a notification
    // per row.
    return CustomDrawEvent.HasHandlers() ? (CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT) : CDRF_DODEFAULT;
  case CDDS_ITEMPREPAINT: {
    // The item is left null; a handler finds it in the draw record that param points to.
    CTreeEventArgs args(this, nullptr, reinterpret_cast<LPARAM>(draw));
    if (CustomDrawEvent.HasHandlers())
      CustomDrawEvent.Raise(args);
    return args.result | CDRF_NOTIFYPOSTPAINT;
  }
  default:
    return 0;
  }
}

void CAurTree::OnBeginDragNotify(NMTREEVIEWW *record)
{
  // A drag still in progress is left alone; one that has ended is dropped further down, before the
  // new one is held.
  CAurDragDrop *held = GetHeldDrag();
  if (held && held->IsDragging())
    return;
  CTreeBeginDragArgs args(this, record->itemNew.hItem);
  OnItemBeginDrag(args);
  CancelDrag();
  if (!args.drag)
    return;
  HoldDrag(args.drag);
  HIMAGELIST image = CreateDragImage(record->itemNew.hItem);
  // The tree view gives client coordinates, while the drag works in screen coordinates. The
  // capture taken at the end keeps mouse messages coming when the pointer leaves the window.
  POINT start = record->ptDrag;
  ::ClientToScreen(m_hWnd, &start);
  args.drag->Start(start);
  args.drag->SetDragImage(image);
  ::SetFocus(m_hWnd);
  ::SetCapture(m_hWnd);
}

void CAurTree::OnInfoTipNotify(NMTVGETINFOTIPW *tip, BOOL &bHandled)
{
  bHandled = FALSE;
  if (!GetInfoTipEvent.HasHandlers())
    return;
  CTreeInfoTipArgs args(this, tip->hItem);
  GetInfoTipEvent.Raise(args);
  if (args.text.empty() || !tip->pszText || tip->cchTextMax <= 0)
    return;
  // The size includes the terminator, so a buffer of 80 takes at most 79 characters and longer
  // text is cut.
  const size_t length = std::min<size_t>(args.text.size(), static_cast<size_t>(tip->cchTextMax) - 1);
  std::copy(args.text.begin(), args.text.begin() + static_cast<ptrdiff_t>(length), tip->pszText);
  tip->pszText[length] = 0;
  bHandled = TRUE;
}

LRESULT CAurTree::OnReflectedNotify(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  auto *header = reinterpret_cast<NMHDR *>(lParam);
  // Notifications from other windows pass on untouched.
  if (!header || header->hwndFrom != m_hWnd) {
    bHandled = FALSE;
    return 0;
  }
  auto *tree = reinterpret_cast<NMTREEVIEWW *>(lParam);
  switch (header->code) {
  case NM_RCLICK: {
    // The message position is in screen coordinates, which WM_CONTEXTMENU expects. Returning 1
    // then stops the control's own handling of the click.
    const DWORD position = ::GetMessagePos();
    ::SendMessageW(m_hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), static_cast<LPARAM>(position));
    return 1;
  }
  case NM_CLICK:
  case NM_DBLCLK: {
    // The event carries the selected item, which need not be the one under the pointer.
    CTreeEventArgs args(this, GetSelectedItem(), 0);
    (header->code == NM_CLICK ? ClickEvent : DoubleClickEvent).Raise(args);
    return args.result;
  }
  case NM_CUSTOMDRAW:
    return OnCustomDraw(reinterpret_cast<NMTVCUSTOMDRAW *>(lParam));
  case TVN_ITEMCHANGEDW: {
    const auto *change = reinterpret_cast<NMTVITEMCHANGE *>(lParam);
    // The state image number starts at bit 12, so a check box going from 0x1000 to 0x2000 moves
    // from image 1 to 2; other state changes raise nothing.
    if ((change->uStateNew >> 12) != (change->uStateOld >> 12))
      CheckChangedEvent.Raise(CTreeEventArgs(this, change->hItem, lParam));
    bHandled = FALSE;
    return 0;
  }
  case TVN_SELCHANGINGW: {
    if (!SelectionChangingEvent.HasHandlers()) {
      bHandled = FALSE;
      return 0;
    }
    // A non-zero result refuses the change, but it counts only with handled set; otherwise the
    // message goes on and a later answer replaces it.
    CTreeEventArgs args(this, tree->itemNew.hItem, reinterpret_cast<LPARAM>(tree->itemOld.hItem));
    SelectionChangingEvent.Raise(args);
    bHandled = args.handled ? TRUE : FALSE;
    return args.result;
  }
  case TVN_SELCHANGEDW:
    if (SelectionChangedEvent.HasHandlers())
      SelectionChangedEvent.Raise(
          CTreeEventArgs(this, tree->itemNew.hItem, reinterpret_cast<LPARAM>(tree->itemOld.hItem)));
    bHandled = FALSE;
    return 0;
  case TVN_DELETEITEMW:
    return RaiseNotify(ItemDeletedEvent, tree, bHandled);
  case TVN_ITEMEXPANDINGW:
    return RaiseNotify(ItemExpandingEvent, tree, bHandled);
  case TVN_ITEMEXPANDEDW:
    return RaiseNotify(ItemExpandedEvent, tree, bHandled);
  case TVN_BEGINLABELEDITW: {
    const LRESULT answer = OnBeginLabelEdit(reinterpret_cast<NMTVDISPINFOW *>(lParam));
    // Set only when the edit was allowed, as OnKeyDownMessage blocks keys while it is true.
    m_editingLabel = answer == 0;
    return answer;
  }
  case TVN_ENDLABELEDITW:
    // Cleared before the handlers run, so IsEditingLabel is already false inside them.
    m_editingLabel = false;
    return OnEndLabelEdit(reinterpret_cast<NMTVDISPINFOW *>(lParam));
  case TVN_BEGINDRAGW:
    OnBeginDragNotify(tree);
    return 0;
  case TVN_GETINFOTIPW:
    OnInfoTipNotify(reinterpret_cast<NMTVGETINFOTIPW *>(lParam), bHandled);
    return 0;
  default:
    bHandled = FALSE;
    return 0;
  }
}
