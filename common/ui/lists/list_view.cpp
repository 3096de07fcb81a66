/*
 * Wraps the Win32 list view: it keeps settings, columns and image lists, and turns window messages
 * and notifications into events. Style, extended style, colour and image list settings can be made
 * before a window exists; they are held in members, and CreateNativeWindow and OnCreated pass them
 * to the window. Columns are handled in two stages: RebuildColumns matches the native columns to
 * the column objects, then a posted WM_AUR_LIST_COLUMNS_UPDATE runs UpdateColumnWidths. Messages
 * enter at ProcessWindowMessage, which sends keys, menus, custom draw and header tracking to their
 * own handlers, and whatever stays unhandled goes on to the base class.
 */
#include "ui/lists/list_view.h"

#include "framework/string_resource.h"
#include "framework/system.h"
#include "ui/core/aur_dialog.h"
#include "ui/core/theme.h"

#include <algorithm>
#include <shlwapi.h>

namespace {

// Menu command numbers must not be 0, because TrackPopupMenu with TPM_RETURNCMD answers 0 when the
// menu is dismissed.
constexpr UINT kCommandSelectAll = 1;
constexpr UINT kCommandClearSelection = 2;
constexpr UINT kStringSelectAll = 96;
constexpr UINT kStringClearSelection = 97;

aur::tstring TextOr(UINT id, const wchar_t *fallback)
{
  aur::tstring text = aur::LoadString(id);
  return text.empty() ? aur::tstring(fallback) : text;
}

// Guards each index into m_images: LVSIL_NORMAL, LVSIL_SMALL and LVSIL_STATE are 0, 1 and 2,
// matching the three slots that OnCreated walks.
bool IsSlot(int slot)
{
  return slot >= LVSIL_NORMAL && slot <= LVSIL_STATE;
}

} // namespace

CAurListView::CAurListView()
{
  m_columns = new CAurListViewColumnList(this);
  // A plain assignment, so it has to stay ahead of any setter that adds bits through
  // SetExtendedBits; placed later it would wipe them.
  m_extendedStyle = LVS_EX_DOUBLEBUFFER;
  SetCheckBoxes(false);
  SetClientEdge(true);
  SetPreferredWidth(150);
  SetPreferredHeight(200);
  SetEditLabels(false);
  SetHeaderFullDrag(true);
  SetFullRowSelect(true);
  SetGridLines(false);
  SetHotTracking(false);
  SetOwnerData(false);
  SetShowHeader(false);
  SetShowSelectionAlways(true);
  SetSingleSelection(true);
  SetTabStop(true);
  SetWantReturn(false);
  SetCellTips(false);
  // ORed in, so that style bits already put into m_style by the setters above survive.
  // WS_CLIPCHILDREN keeps the list from painting over its header child.
  m_style |= WS_CLIPCHILDREN | LVS_AUTOARRANGE;
  // The window system reports a version past 6.0.
  SetFlag(kExplorerThemeFlag, true);
}

CAurListView::~CAurListView()
{
  if (m_cellTip && ::IsWindow(m_cellTip))
    ::DestroyWindow(m_cellTip);
  m_cellTip = nullptr;
  // The window goes before the column list and the image lists it refers to.
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
  delete m_columns;
  m_columns = nullptr;
  // The window was created with LVS_SHAREIMAGELISTS, so it does not destroy its image lists and
  // the owned ones must be freed here. Lists marked shared belong to the caller and are left
  // alone.
  for (CImageListSlot &slot : m_images) {
    if (slot.list && !slot.shared)
      ImageList_Destroy(slot.list);
    slot = CImageListSlot{};
  }
}

// Returns false for a null output pointer. Switches are written as 0 or 1, the view as its number,
// and a key not listed here is answered by the base class.
bool CAurListView::GetIntProperty(int key, int *value)
{
  if (!value)
    return false;
  switch (key) {
  case kKeyCheckBoxes:
    *value = GetCheckBoxes();
    return true;
  case kKeyEditLabels:
    *value = GetEditLabels();
    return true;
  case kKeyHeaderFullDrag:
    *value = GetHeaderFullDrag();
    return true;
  case kKeyFullRowSelect:
    *value = GetFullRowSelect();
    return true;
  case kKeyGridLines:
    *value = GetGridLines();
    return true;
  case kKeyHotTracking:
    *value = GetHotTracking();
    return true;
  case kKeyOwnerData:
    *value = GetOwnerData();
    return true;
  case kKeyShowHeader:
    *value = GetShowHeader();
    return true;
  case kKeyShowSelectionAlways:
    *value = GetShowSelectionAlways();
    return true;
  case kKeySingleSelection:
    *value = GetSingleSelection();
    return true;
  case kKeyView:
    *value = GetView();
    return true;
  case kKeyWantReturn:
    *value = GetWantReturn();
    return true;
  default:
    return CAurWindow::GetIntProperty(key, value);
  }
}

// Any non-zero value switches an option on; kKeyView alone takes the number itself. Unlisted keys
// are passed to the base class, whose answer is returned.
bool CAurListView::SetIntProperty(int key, int value)
{
  const bool on = value != 0;
  switch (key) {
  case kKeyCheckBoxes:
    SetCheckBoxes(on);
    return true;
  case kKeyEditLabels:
    SetEditLabels(on);
    return true;
  case kKeyHeaderFullDrag:
    SetHeaderFullDrag(on);
    return true;
  case kKeyFullRowSelect:
    SetFullRowSelect(on);
    return true;
  case kKeyGridLines:
    SetGridLines(on);
    return true;
  case kKeyHotTracking:
    SetHotTracking(on);
    return true;
  case kKeyOwnerData:
    SetOwnerData(on);
    return true;
  case kKeyShowHeader:
    SetShowHeader(on);
    return true;
  case kKeyShowSelectionAlways:
    SetShowSelectionAlways(on);
    return true;
  case kKeySingleSelection:
    SetSingleSelection(on);
    return true;
  case kKeyView:
    SetView(value);
    return true;
  case kKeyWantReturn:
    SetWantReturn(on);
    return true;
  default:
    return CAurWindow::SetIntProperty(key, value);
  }
}

// Base entries come first and this class's are appended. No entry is added here for kKeyOwnerData
// and kKeyView, although GetIntProperty and SetIntProperty accept both keys.
void CAurListView::GetPropertySchema(std::vector<std::pair<int, char>> &list)
{
  CAurWindow::GetPropertySchema(list);
  list.insert(list.end(), {{kKeyHeaderFullDrag, 'b'},
                           {kKeyFullRowSelect, 'b'},
                           {kKeyGridLines, 'b'},
                           {kKeyShowHeader, 'b'},
                           {kKeyShowSelectionAlways, 'b'},
                           {kKeySingleSelection, 'b'},
                           {kKeyHotTracking, 'b'},
                           {kKeyCheckBoxes, 'b'},
                           {kKeyEditLabels, 'b'},
                           {kKeyWantReturn, 'b'}});
}

// m_extendedStyle is the master copy. The message is sent with a mask of 0, which replaces the
// whole extended style, so a bit set directly on the window without updating the member is lost at
// the next call.
void CAurListView::SetExtendedBits(DWORD bits, bool on)
{
  m_extendedStyle = on ? (m_extendedStyle | bits) : (m_extendedStyle & ~bits);
  if (::IsWindow(m_hWnd))
    ::SendMessageW(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, m_extendedStyle);
}

// Records the bit for a window created later and changes the live window if there is one. The bit
// is cleared before it is set, so switching on a bit that is already on still makes the control
// see a style change.
void CAurListView::SetStyleBit(DWORD bit, bool on)
{
  m_style = on ? (m_style | bit) : (m_style & ~bit);
  if (::IsWindow(m_hWnd)) {
    ModifyStyle(bit, 0);
    if (on)
      ModifyStyle(0, bit);
  }
}

// The choice is stored first because the header may not exist yet; OnCreated calls this again with
// the stored value.
void CAurListView::SetHeaderFullDrag(bool on)
{
  m_headerFullDrag = on;
  if (!::IsWindow(m_hWnd))
    return;
  HWND header = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, LVM_GETHEADER, 0, 0));
  if (!header)
    return;
  ATL::CWindow h(header);
  h.ModifyStyle(HDS_FULLDRAG, 0);
  if (on)
    h.ModifyStyle(0, HDS_FULLDRAG);
}

// kDefaultColour is replaced by the system window colour before it is stored. The text background
// gets the same effective colour as the list, otherwise item texts would stand in boxes of another
// colour.
void CAurListView::SetBackgroundColor(COLORREF colour)
{
  if (colour == kDefaultColour)
    colour = ::GetSysColor(COLOR_WINDOW);
  CAurWindow::SetBackgroundColor(colour);
  if (!::IsWindow(m_hWnd))
    return;
  const COLORREF effective = GetEffectiveBackgroundColor();
  ::SendMessageW(m_hWnd, LVM_SETBKCOLOR, 0, effective);
  ::SendMessageW(m_hWnd, LVM_SETTEXTBKCOLOR, 0, effective);
  ::SendMessageW(m_hWnd, LVM_SETOUTLINECOLOR, 0, effective);
}

HWND CAurListView::CreateNativeWindow(HWND parent)
{
  HWND window = BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr,
                                 m_style | m_view | LVS_SHAREIMAGELISTS, m_exStyle, 0U);
  // A tooltip left from an earlier window is dropped, and the remembered cell is reset to -1 so
  // that the first mouse move over a cell counts as a change in UpdateCellTip.
  if (m_cellTip && ::IsWindow(m_cellTip))
    ::DestroyWindow(m_cellTip);
  m_cellTip = nullptr;
  m_cellTipItem = m_cellTipSubItem = -1;
  if (window && m_cellTips) {
    m_cellTip =
        ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOFADE, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, nullptr, nullptr);
    // Setting a maximum width makes the tooltip wrap and honour line breaks; without it,
    // multi-line cell texts would run on in one line.
    if (m_cellTip)
      ::SendMessageW(m_cellTip, TTM_SETMAXTIPWIDTH, 0, 200);
  }
  return window;
}

// Brings the new window up to the stored settings. The header style needs the live header, and the
// width update comes last and is forced, because it works on the columns RebuildColumns has just
// made.
void CAurListView::OnCreated()
{
  CAurWindow::OnCreated();
  ::SendMessageW(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, m_extendedStyle);
  if (HasExplorerTheme())
    CAurTheme::Instance().SetWindowTheme(m_hWnd, L"explorer", nullptr);
  // An owner-data list does not store check states. Adding the state image bits to the callback
  // mask makes the control ask for them when it draws.
  if (GetCheckBoxes() && GetOwnerData()) {
    const UINT mask = static_cast<UINT>(::SendMessageW(m_hWnd, LVM_GETCALLBACKMASK, 0, 0));
    ::SendMessageW(m_hWnd, LVM_SETCALLBACKMASK, mask | LVIS_STATEIMAGEMASK, 0);
  }
  SetHeaderFullDrag(m_headerFullDrag);
  for (int slot = 0; slot < 3; ++slot)
    if (m_images[slot].list)
      ::SendMessageW(m_hWnd, LVM_SETIMAGELIST, slot, reinterpret_cast<LPARAM>(m_images[slot].list));
  // Looks like a self-assignment, but it sends the stored colour to the window, which did not
  // exist when the colour was set.
  SetBackgroundColor(GetBackgroundColor());
  RebuildColumns();
  PostColumnsUpdate(true, true, true);
}

// With a QueryItemText handler the control is not asked at all, and an empty text counts as
// failure. Without one the answer is GetItemText's, which returns true for an empty cell as well.
bool CAurListView::GetItemTextEx(int item, int subItem, aur::tstring &text)
{
  if (QueryItemText.HasHandlers()) {
    QueryItemText.Raise(CListViewItemTextArgs(this, item, subItem, &text));
    return !text.empty();
  }
  return GetItemText(item, subItem, text);
}

// The control does not report the full length, so the buffer grows until the text clearly fits.
// Ten attempts go from 256 to 131072 characters; after that it returns false and text still holds
// the last buffer, so callers must check the result.
bool CAurListView::GetItemText(int item, int subItem, aur::tstring &text)
{
  if (!::IsWindow(m_hWnd))
    return false;
  int size = 256;
  for (int attempt = 0; attempt < 10; ++attempt) {
    text.assign(static_cast<size_t>(size), L'\0');
    LVITEMW info{};
    info.iSubItem = subItem;
    info.pszText = text.data();
    info.cchTextMax = size;
    const int length = static_cast<int>(
        ::SendMessageW(m_hWnd, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&info)));
    // A length of size - 1 may mean a cut text, so it is tried again: 255 characters in a buffer
    // of 256 lead to a second read with 512, while 254 are accepted at once.
    if (length < size - 1) {
      text.resize(static_cast<size_t>(std::max(0, length)));
      return true;
    }
    size *= 2;
  }
  return false;
}

bool CAurListView::GetSubItemRect(int item, int subItem, RECT &rect, int code)
{
  if (!::IsWindow(m_hWnd))
    return false;
  // LVM_GETSUBITEMRECT reads its input from the rectangle: left carries the LVIR_ code and top the
  // sub-item. Both are overwritten by the answer.
  rect = RECT{code, subItem, 0, 0};
  if (!::SendMessageW(m_hWnd, LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&rect)))
    return false;
  // For sub-item 0 the control returns bounds that span the whole row. If a second column with a
  // width exists, the right edge is pulled back to where that column starts: with column 1
  // starting at x = 120, a row rectangle of 0 to 500 becomes 0 to 120.
  if (subItem == 0) {
    HWND header = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, LVM_GETHEADER, 0, 0));
    if (header && ::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0) > 1 &&
        ::SendMessageW(m_hWnd, LVM_GETCOLUMNWIDTH, 1, 0) > 0) {
      RECT next{};
      next.top = 1;
      next.left = LVIR_BOUNDS;
      if (::SendMessageW(m_hWnd, LVM_GETSUBITEMRECT, static_cast<WPARAM>(item),
                         reinterpret_cast<LPARAM>(&next)))
        rect.right = next.left;
    }
  }
  return true;
}

// Item is -1 and subItem 0 when nothing is hit or there is no window, so callers can test item
// alone.
void CAurListView::HitTest(POINT point, int &item, int &subItem)
{
  item = -1;
  subItem = 0;
  if (!::IsWindow(m_hWnd))
    return;
  LVHITTESTINFO info{};
  info.pt = point;
  // Bit 0 is set in LVS_REPORT (1) and LVS_LIST (3) and clear in LVS_ICON (0) and LVS_SMALLICON
  // (2). The views without it use the plain hit test, as they have no sub-items.
  const UINT message = (m_view & 1) ? LVM_SUBITEMHITTEST : LVM_HITTEST;
  ::SendMessageW(m_hWnd, message, 0, reinterpret_cast<LPARAM>(&info));
  item = info.iItem;
  subItem = item < 0 ? 0 : info.iSubItem;
}

int CAurListView::HitTestInfo(LVHITTESTINFO *info)
{
  if (!::IsWindow(m_hWnd) || !info)
    return -1;
  return static_cast<int>(::SendMessageW(m_hWnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}

// The search begins after start, so -1 covers the list from its first row, and passing the last
// match continues from there. Returns -1 if nothing matches or there is no window.
int CAurListView::FindItemByData(LPARAM data, int start)
{
  if (!::IsWindow(m_hWnd))
    return -1;
  LVFINDINFOW find{};
  find.flags = LVFI_PARAM;
  find.lParam = data;
  return static_cast<int>(
      ::SendMessageW(m_hWnd, LVM_FINDITEMW, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(&find)));
}

void CAurListView::SelectItem(int item)
{
  // -1 would address every row: a hidden tree item (no row) must not select the whole list.
  if (!::IsWindow(m_hWnd) || item < 0 || item >= GetItemCount())
    return;
  // Item -1 addresses all rows, so this takes the focus from whichever row had it. Selection is
  // not cleared: in a multiple selection list, rows that were selected stay selected.
  SetItemState(-1, 0, LVIS_FOCUSED);
  SetItemState(item, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
  // The selection mark is the anchor for Shift ranges; without moving it the next Shift click
  // would extend from an older row.
  SetSelectionMark(item);
}

void CAurListView::ClearSelection()
{
  if (!::IsWindow(m_hWnd))
    return;
  SetItemState(-1, 0, LVIS_FOCUSED | LVIS_SELECTED);
  SetSelectionMark(-1);
}

// Selects or deselects all rows. Returns false if the list allows a single selection only, and
// true without a window, where there is nothing to do.
bool CAurListView::SelectAll(bool select)
{
  if (GetSingleSelection())
    return false;
  if (!::IsWindow(m_hWnd))
    return true;
  HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  // Silences the event during the loop, so a thousand rows do not raise it a thousand times; one
  // event follows at the end. It must be enabled again before that Raise.
  SelectionChanged.SetEnabled(false);
  ::SendMessageW(m_hWnd, WM_SETREDRAW, FALSE, 0);
  const int count = GetItemCount();
  if (GetOwnerData()) {
    // One range for an owner-data list, however long it is.
    SetItemState(-1, select ? LVIS_SELECTED : 0, LVIS_SELECTED);
  } else {
    for (int i = 0; i < count; ++i)
      SetItemState(i, select ? LVIS_SELECTED : 0, LVIS_SELECTED);
  }
  ::SendMessageW(m_hWnd, WM_SETREDRAW, TRUE, 0);
  SelectionChanged.SetEnabled(true);
  // This summary event carries the last row's index, which is -1 for an empty list, and an lParam
  // of 0. The event raised from LVN_ITEMCHANGED carries an NMLISTVIEW pointer there, so handlers
  // must cope with null.
  SelectionChanged.Raise(CArgs(this, static_cast<WPARAM>(count - 1), 0));
  ::UpdateWindow(m_hWnd);
  ::SetCursor(previous);
  return true;
}

// The overlay number is the one given to AddOverlayBitmap, AddOverlayImage or AddOverlayIcon; 0
// takes the overlay off.
void CAurListView::SetItemOverlay(int item, int overlay)
{
  if (::IsWindow(m_hWnd))
    SetItemState(item, INDEXTOOVERLAYMASK(overlay), LVIS_OVERLAYMASK);
}

int CAurListView::GetTopIndex() const
{
  return ::IsWindow(m_hWnd) ? static_cast<int>(::SendMessageW(m_hWnd, LVM_GETTOPINDEX, 0, 0)) : 0;
}

void CAurListView::ScrollToIndex(int index)
{
  if (!::IsWindow(m_hWnd))
    return;
  const int top = GetTopIndex();
  if (index == top)
    return;
  // EnsureVisible scrolls no further than it must, so a row above the view ends up at the top
  // edge.
  if (index < top) {
    EnsureVisible(index, FALSE);
    return;
  }
  const int target = index + GetCountPerPage();
  const int count = GetItemCount();
  // Near the end the target would lie past the list and is held to the last row: with 100 rows, 10
  // per page and index 95, 105 becomes 99.
  EnsureVisible(target < count ? target : count - 1, FALSE);
}

bool CAurListView::GetHeaderRect(RECT &rect)
{
  if (!::IsWindow(m_hWnd))
    return false;
  HWND header = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, LVM_GETHEADER, 0, 0));
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  // HDM_LAYOUT only calculates: given the client area, the header fills in the position it would
  // take, and nothing is moved.
  WINDOWPOS position{};
  HDLAYOUT layout{&client, &position};
  if (!header || !::SendMessageW(header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout)))
    return false;
  rect = RECT{position.x, 0, position.x + position.cx, position.cy};
  return true;
}

// Asks for a width update by message, so several changes in a row lead to one pass. While one is
// pending, a further request is dropped together with its flags unless force is set.
void CAurListView::PostColumnsUpdate(bool stretch, bool remeasure, bool force)
{
  if (!::IsWindow(m_hWnd))
    return;
  if (m_columnsUpdatePending && !force)
    return;
  m_columnsUpdatePending = true;
  // Packs the flags for the message handler: stretch and remeasure without force give 3, and
  // OnCreated's call with all three gives 7.
  const WPARAM bits = (stretch ? 1 : 0) | (remeasure ? 2 : 0) | (force ? 4 : 0);
  ::PostMessageW(m_hWnd, WM_AUR_LIST_COLUMNS_UPDATE, bits, 0);
}

// Numbers the visible columns without gaps and gives hidden ones the header index -1: with the
// middle one of three hidden, the indexes are 0, -1 and 1. Existing native columns are rewritten
// in place, missing ones inserted and surplus ones deleted. Widths are settled later by
// UpdateColumnWidths.
void CAurListView::RebuildColumns()
{
  if (!::IsWindow(m_hWnd))
    return;
  HWND header = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, LVM_GETHEADER, 0, 0));
  if (!header)
    return;
  ::SendMessageW(header, WM_SETREDRAW, FALSE, 0);
  int next = 0;
  int shown = 0;
  for (int position = 0; position < m_columns->Count(); ++position) {
    CAurListViewColumn *column = m_columns->GetAt(position);
    if (!column->IsVisible()) {
      column->SetHeaderIndex(-1);
      continue;
    }
    ++shown;
    LVCOLUMNW info{};
    info.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM;
    info.iSubItem = next;
    LVCOLUMNW existing{};
    existing.mask = LVCF_FMT;
    // Whether the native column can be read tells if it exists, which decides between rewriting
    // and inserting.
    if (::SendMessageW(m_hWnd, LVM_GETCOLUMNW, static_cast<WPARAM>(next),
                       reinterpret_cast<LPARAM>(&existing))) {
      column->FillColumnInfo(info);
      ::SendMessageW(m_hWnd, LVM_SETCOLUMNW, static_cast<WPARAM>(next), reinterpret_cast<LPARAM>(&info));
    } else {
      column->FillColumnInfo(info);
      // Only a new column gets a width here, its title's width plus 15 pixels; a rewritten one
      // keeps its current width.
      info.mask |= LVCF_WIDTH;
      info.cx = static_cast<int>(::SendMessageW(m_hWnd, LVM_GETSTRINGWIDTHW, 0,
                                                reinterpret_cast<LPARAM>(column->GetTitle().c_str()))) +
                15;
      ::SendMessageW(m_hWnd, LVM_INSERTCOLUMNW, static_cast<WPARAM>(next), reinterpret_cast<LPARAM>(&info));
    }
    column->SetHeaderIndex(next);
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    if (::SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(next), reinterpret_cast<LPARAM>(&item))) {
      // Only the bits in kHeaderFormatMask are taken from the column object. The rest of the
      // header item's format is kept, and an unchanged format is not sent again.
      const int wanted =
          static_cast<int>((static_cast<uint32_t>(item.fmt) & ~CAurListViewColumn::kHeaderFormatMask) |
                           (column->GetFormat() & CAurListViewColumn::kHeaderFormatMask));
      if (wanted != item.fmt) {
        item.fmt = wanted;
        ::SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(next), reinterpret_cast<LPARAM>(&item));
      }
    }
    ++next;
  }
  // Surplus columns go from the end, so the indexes just handed out stay valid. The break is
  // needed because a refused deletion leaves the count as it is and the loop would never finish.
  while (static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) > shown) {
    const int last = static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) - 1;
    if (!::SendMessageW(m_hWnd, LVM_DELETECOLUMN, static_cast<WPARAM>(last), 0))
      break;
  }
  ::SendMessageW(header, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(header, nullptr, TRUE);
}

// Works in three steps: measure the columns that fit their header or contents, add up the space in
// use, then share what is left among the fixed columns by weight. Columns that are hidden or have
// no header index take no part.
void CAurListView::UpdateColumnWidths(bool stretch, bool remeasure)
{
  if (!::IsWindow(m_hWnd))
    return;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  const int w = client.right - client.left;
  if (w < 1)
    return;
  const int count = GetItemCount();
  const bool old = aur::IsWindowsXP();
  std::vector<CAurListViewColumn *> shown;
  int totalWeight = 0;
  for (int position = 0; position < m_columns->Count(); ++position) {
    CAurListViewColumn *column = m_columns->GetAt(position);
    if (!column->IsVisible() || column->GetHeaderIndex() < 0)
      continue;
    shown.push_back(column);
    if (column->GetSizeMode() == CAurListViewColumn::kFixed)
      totalWeight += column->GetWeight();
  }
  // Without any weight there is no column to take up spare space, so the measured columns are at
  // least brought up to date.
  if (totalWeight == 0)
    remeasure = true;
  ::SendMessageW(m_hWnd, WM_SETREDRAW, FALSE, 0);
  std::vector<int> current(shown.size(), 0);
  int used = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    CAurListViewColumn *column = shown[i];
    const int h = column->GetHeaderIndex();
    const int mode = column->GetSizeMode();
    // Where old holds, a column 0 that is not fixed gets 20 pixels added at the end of each pass.
    // It must therefore be measured anew every time, or the 20 pixels would add up from pass to
    // pass.
    if (remeasure || (h == 0 && old)) {
      if (mode == CAurListViewColumn::kFitHeader)
        SetColumnWidth(h, LVSCW_AUTOSIZE_USEHEADER);
      else if (mode == CAurListViewColumn::kFitContents)
        SetColumnWidth(h, count < 1 ? LVSCW_AUTOSIZE_USEHEADER : LVSCW_AUTOSIZE);
    }
    current[i] = GetColumnWidth(h);
    // Counts the configured width and not the current one, because the current width may contain a
    // share from an earlier pass, which would shrink the spare space.
    if (mode == CAurListViewColumn::kFixed)
      used += column->GetWidth();
    else
      used += current[i] + (h == 0 && old ? 20 : 0);
  }
  const int spare = w - used;
  std::vector<int> share(shown.size(), 0);
  if (stretch && spare > 0 && totalWeight > 0) {
    int sum = 0;
    int last = -1;
    for (size_t i = 0; i < shown.size(); ++i) {
      if (shown[i]->GetSizeMode() != CAurListViewColumn::kFixed || shown[i]->GetWeight() <= 0)
        continue;
      share[i] = shown[i]->GetWeight() * spare / totalWeight;
      sum += share[i];
      last = static_cast<int>(i);
    }
    // Integer division rounds down, and the last weighted column takes the remainder: 100 spare
    // pixels over weights 1, 1 and 1 give 33, 33 and 34.
    if (last >= 0 && sum < spare)
      share[static_cast<size_t>(last)] += spare - sum;
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    const int h = shown[i]->GetHeaderIndex();
    if (shown[i]->GetSizeMode() == CAurListViewColumn::kFixed) {
      const int target = shown[i]->GetWidth() + share[i];
      // Setting an unchanged width is skipped, which spares the header's change notifications.
      if (target != current[i])
        SetColumnWidth(h, target);
    } else if (h == 0 && old) {
      SetColumnWidth(0, current[i] + 20);
    }
  }
  ::SendMessageW(m_hWnd, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  // Called once redrawing is on again and the new widths are in place. The early returns above do
  // not reach it.
  if (OnColumnsResized)
    OnColumnsResized();
}

// --- image lists

HIMAGELIST CAurListView::GetImageListOf(int slot) const
{
  return IsSlot(slot) ? m_images[slot].list : nullptr;
}

// Creates the slot's list on first use, 32 pixels square for the normal slot and 16 for the
// others. A list made here is owned and destroyed by this class. Returns null for a bad slot or if
// creation fails.
HIMAGELIST CAurListView::EnsureImageList(int slot)
{
  if (!IsSlot(slot))
    return nullptr;
  CImageListSlot &entry = m_images[slot];
  if (!entry.list) {
    const int size = slot == LVSIL_NORMAL ? 32 : 16;
    entry.list = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 0, 10);
    entry.shared = false;
    if (entry.list && ::IsWindow(m_hWnd))
      ::SendMessageW(m_hWnd, LVM_SETIMAGELIST, static_cast<WPARAM>(slot),
                     reinterpret_cast<LPARAM>(entry.list));
  }
  return entry.list;
}

// Pixels of pure cyan, RGB(0, 255, 255), become transparent. The bitmap is copied and stays the
// caller's, and -1 means that no image was added.
int CAurListView::AddImage(HBITMAP bitmap, int slot)
{
  HIMAGELIST list = EnsureImageList(slot);
  return list ? ImageList_AddMasked(list, bitmap, RGB(0, 0xFF, 0xFF)) : -1;
}

int CAurListView::AddBitmap(UINT resourceId, int slot)
{
  HBITMAP bitmap = ::LoadBitmapW(ATL::_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(resourceId));
  const int index = AddImage(bitmap, slot);
  if (bitmap)
    ::DeleteObject(bitmap);
  return index;
}

int CAurListView::AddIcon(HICON icon, int slot)
{
  HIMAGELIST list = EnsureImageList(slot);
  return list ? ImageList_ReplaceIcon(list, -1, icon) : -1;
}

namespace {

HICON LoadListIcon(UINT resourceId, int slot)
{
  // A size of 0 without LR_DEFAULTSIZE loads the icon at the resource's own size; only the small
  // slot asks for 16 pixels.
  const int size = slot == LVSIL_SMALL ? 16 : 0;
  return static_cast<HICON>(::LoadImageW(ATL::_AtlBaseModule.GetResourceInstance(),
                                         MAKEINTRESOURCEW(resourceId), IMAGE_ICON, size, size, 0));
}

} // namespace

int CAurListView::AddIconResource(UINT resourceId, int slot)
{
  HICON icon = LoadListIcon(resourceId, slot);
  const int index = AddIcon(icon, slot);
  // The image list holds its own copy, so the loaded icon is released whether or not it was added.
  if (icon)
    ::DestroyIcon(icon);
  return index;
}

// Index -1 appends and returns the new index. For any other index the same number comes back,
// whatever ImageList_Replace answers, so the result does not show whether the image changed.
int CAurListView::ReplaceImage(int index, HBITMAP bitmap, int slot)
{
  if (index == -1)
    return AddImage(bitmap, slot);
  HIMAGELIST list = EnsureImageList(slot);
  if (list)
    ImageList_Replace(list, index, bitmap, nullptr);
  return index;
}

int CAurListView::ReplaceBitmap(int index, UINT resourceId, int slot)
{
  HBITMAP bitmap = ::LoadBitmapW(ATL::_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(resourceId));
  const int result = ReplaceImage(index, bitmap, slot);
  if (bitmap)
    ::DeleteObject(bitmap);
  return result;
}

// As in ReplaceImage, the new index is returned only for -1, which makes ImageList_ReplaceIcon
// append; otherwise the caller's index is returned.
int CAurListView::ReplaceIcon(int index, HICON icon, int slot)
{
  HIMAGELIST list = EnsureImageList(slot);
  if (!list)
    return index;
  const int result = ImageList_ReplaceIcon(list, index, icon);
  return index == -1 ? result : index;
}

int CAurListView::ReplaceIconResource(int index, UINT resourceId, int slot)
{
  HICON icon = LoadListIcon(resourceId, slot);
  const int result = ReplaceIcon(index, icon, slot);
  if (icon)
    ::DestroyIcon(icon);
  return result;
}

bool CAurListView::AddOverlayBitmap(UINT resourceId, int overlay, int slot)
{
  const int index = AddBitmap(resourceId, slot);
  // An index of 0 or more means the slot passed IsSlot and has a list, so the order of the two
  // tests is what allows m_images[slot] to be read here.
  return index >= 0 && ImageList_SetOverlayImage(m_images[slot].list, index, overlay);
}

bool CAurListView::AddOverlayImage(HBITMAP bitmap, int overlay, int slot)
{
  const int index = AddImage(bitmap, slot);
  return index >= 0 && ImageList_SetOverlayImage(m_images[slot].list, index, overlay);
}

bool CAurListView::AddOverlayIcon(HICON icon, int overlay, int slot)
{
  const int index = AddIcon(icon, slot);
  return index >= 0 && ImageList_SetOverlayImage(m_images[slot].list, index, overlay);
}

// Takes over the list: it is destroyed with the view or when replaced, unless SetSharedImageList
// marks it as shared. A null list puts a new, empty 16 x 16 list into the slot, whereas
// RemoveImageList leaves the slot without one.
int CAurListView::SetImageList(HIMAGELIST list, int slot)
{
  if (!IsSlot(slot))
    return 0;
  CImageListSlot &entry = m_images[slot];
  // Passing the list already held must not destroy it. Otherwise an owned list is detached from
  // the window before it is destroyed, so the control never draws from a dead handle.
  if (entry.list && !entry.shared && entry.list != list) {
    if (::IsWindow(m_hWnd))
      ::SendMessageW(m_hWnd, LVM_SETIMAGELIST, static_cast<WPARAM>(slot), 0);
    ImageList_Destroy(entry.list);
  }
  entry = CImageListSlot{};
  if (list) {
    entry.list = list;
    if (::IsWindow(m_hWnd))
      ::SendMessageW(m_hWnd, LVM_SETIMAGELIST, static_cast<WPARAM>(slot), reinterpret_cast<LPARAM>(list));
  } else {
    entry.list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 10);
    if (entry.list && ::IsWindow(m_hWnd))
      ::SendMessageW(m_hWnd, LVM_SETIMAGELIST, static_cast<WPARAM>(slot),
                     reinterpret_cast<LPARAM>(entry.list));
  }
  return 0;
}

int CAurListView::SetSharedImageList(HIMAGELIST list, int slot)
{
  SetImageList(list, slot);
  // The mark has to follow SetImageList, which resets the slot. It is left off for null, because
  // the slot then holds a list created by this class, which must be destroyed by it.
  if (IsSlot(slot) && list)
    m_images[slot].shared = true;
  return 0;
}

void CAurListView::RemoveImageList(int slot)
{
  if (!IsSlot(slot) || !m_images[slot].list)
    return;
  // The slot is emptied first and the copy used for cleaning up: the window lets go of the list,
  // then the list is destroyed if it is owned. A later EnsureImageList starts a new one.
  CImageListSlot entry = m_images[slot];
  m_images[slot] = CImageListSlot{};
  if (::IsWindow(m_hWnd))
    ::SendMessageW(m_hWnd, LVM_SETIMAGELIST, static_cast<WPARAM>(slot), 0);
  if (!entry.shared) {
    ImageList_Remove(entry.list, -1);
    ImageList_Destroy(entry.list);
  }
}

// --- messages

BOOL CAurListView::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                                        DWORD dwMsgMapID)
{
  // Map numbers other than 0 belong to alternate message maps, which the base class serves.
  if (dwMsgMapID != 0)
    return BaseImpl::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
  bool handled = false;
  lResult = 0;
  switch (uMsg) {
  case WM_MOUSEMOVE:
    if (m_cellTips) {
      int item = -1, subItem = 0;
      HitTest(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, item, subItem);
      UpdateCellTip(item, subItem);
    }
    break;
  case WM_ERASEBKGND:
    // Without a handler the control erases its own background. With one, the event's result
    // becomes the answer, non-zero meaning that the background is done.
    if (EraseBackground.HasHandlers()) {
      CArgs args(this, wParam, lParam);
      EraseBackground.Raise(args);
      lResult = args.result;
      handled = true;
    }
    break;
  case WM_LBUTTONDOWN:
    // An owner-data list keeps no check states and reports no change when a box is clicked, so the
    // event is raised from the click itself. The message then still goes on to the control.
    if (GetCheckBoxes() && GetOwnerData()) {
      LVHITTESTINFO info{};
      info.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ::SendMessageW(m_hWnd, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&info));
      if (info.iItem >= 0 && info.iSubItem == 0 && info.flags == LVHT_ONITEMSTATEICON)
        CheckChanged.Raise(CArgs(this, static_cast<WPARAM>(info.iItem), 0));
    }
    break;
  case WM_KEYDOWN:
    lResult = OnKeyDown(wParam, lParam, handled);
    break;
  case WM_WINDOWPOSCHANGED: {
    const auto *position = reinterpret_cast<const WINDOWPOS *>(lParam);
    // Column widths depend on the window's size, so a pure move (SWP_NOSIZE without
    // SWP_FRAMECHANGED) needs no refresh.
    if (!position || !((position->flags & SWP_NOSIZE) && !(position->flags & SWP_FRAMECHANGED)))
      m_columns->PostRefresh(true);
    break;
  }
  case WM_SIZE:
    if (Size.HasHandlers()) {
      CArgs args(this, wParam, lParam);
      Size.Raise(args);
      lResult = args.result;
    }
    // The control still lays itself out; only the maps behind this one do not see the message.
    DefWindowProc(uMsg, wParam, lParam);
    handled = true;
    break;
  case WM_CONTEXTMENU:
    lResult = OnContextMenuMessage(lParam, handled);
    break;
  // The message is posted, so UpdateDefaultButton asks for the focus window after the focus change
  // has finished. On losing the focus it is sent, to take effect at once.
  case WM_SETFOCUS:
    ::PostMessageW(m_hWnd, WM_AUR_LIST_DEFAULT_BUTTON, 0, 0);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    break;
  case WM_KILLFOCUS:
    ::SendMessageW(m_hWnd, WM_AUR_LIST_DEFAULT_BUTTON, 0, 0);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    break;
  case WM_GETDLGCODE:
    lResult = OnGetDlgCode(wParam, handled);
    break;
  case WM_AUR_LIST_DEFAULT_BUTTON:
    UpdateDefaultButton();
    handled = true;
    break;
  case WM_AUR_LIST_COLUMNS_UPDATE: {
    // Cleared before the work, so a request made during the update can post a new message instead
    // of being dropped.
    m_columnsUpdatePending = false;
    const bool autoFit = m_columns->GetAutoFit();
    // Auto fit is switched off while the widths are being set and put back afterwards. Stretching
    // needs both auto fit and bit 1 of the message, so with auto fit off only the measuring is
    // left.
    m_columns->SetAutoFit(false);
    UpdateColumnWidths(autoFit && (wParam & 1), (wParam & 2) != 0);
    m_columns->SetAutoFit(autoFit);
    handled = true;
    break;
  }
  case WM_AUR_TRANSLATE_ACCELERATOR:
    lResult = OnTranslateAccel(wParam, lParam);
    handled = true;
    break;
  case WM_AUR_DRAG_ENDED:
    StopAutoScroll();
    handled = true;
    break;
  case WM_AUR_DRAG_CLAIM:
    // The sender passes the address of a bool in lParam and reads the answer there.
    if (auto *answer = reinterpret_cast<bool *>(lParam))
      *answer = m_autoScrollArmed;
    handled = true;
    break;
  case WM_VSCROLL:
  case WM_HSCROLL: {
    ::SendMessageW(m_hWnd, LVM_CANCELEDITLABEL, 0, 0);
    // Any label edit is ended before the handlers run. The scroll position is cast to short to
    // keep its sign, and the handlers' handled flag decides whether the control still scrolls.
    CListViewScrollArgs args(this, LOWORD(wParam), static_cast<short>(HIWORD(wParam)),
                             reinterpret_cast<HWND>(lParam));
    (uMsg == WM_VSCROLL ? VScroll : HScroll).Raise(args);
    handled = args.handled;
    break;
  }
  case WM_MOUSEWHEEL: {
    ::SendMessageW(m_hWnd, LVM_CANCELEDITLABEL, 0, 0);
    CListViewWheelArgs args(this, LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam), GET_X_LPARAM(lParam),
                            GET_Y_LPARAM(lParam));
    MouseWheel.Raise(args);
    handled = args.handled;
    break;
  }
  case WM_TIMER:
    // Other timers may be the control's own, so they are passed on.
    if (wParam == kAutoScrollTimer) {
      OnAutoScrollTimer();
      handled = true;
    }
    break;
  case OCM_NOTIFY:
    if (auto *header = reinterpret_cast<NMHDR *>(lParam))
      lResult = OnReflectedNotify(header, handled);
    break;
  case WM_NOTIFY: {
    auto *header = reinterpret_cast<NMHDR *>(lParam);
    // The header is a child of the list, so its notifications arrive here directly and not
    // reflected. The sender is compared because other children, such as tooltips, send WM_NOTIFY
    // too.
    if (header && header->hwndFrom == reinterpret_cast<HWND>(::SendMessageW(m_hWnd, LVM_GETHEADER, 0, 0)))
      lResult = OnHeaderNotify(header, handled);
    break;
  }
  default:
    break;
  }
  if (handled)
    return TRUE;
  return BaseImpl::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

LRESULT CAurListView::OnKeyDown(WPARAM wParam, LPARAM lParam, bool &handled)
{
  // The message never travels on through the maps. The control's own handling is reached only by
  // the DefWindowProc calls here, and defaultDone makes sure it runs at most once per key.
  handled = true;
  // During a label edit the view's shortcuts stay off, so Delete or Return cannot press a button
  // meanwhile.
  if (m_editingLabel)
    return 1;
  const UINT key = static_cast<UINT>(wParam);
  const auto flags = static_cast<uint32_t>(lParam);
  CWin32Args args(this, key, LOWORD(flags), HIWORD(flags));
  bool defaultDone = false;
  // With m_wantReturn off the control handles the key first and the event reports it as handled.
  // With it on, the event comes first and a handler can keep the key from the control by setting
  // handled.
  if (!m_wantReturn) {
    args.handled = true;
    DefWindowProc(WM_KEYDOWN, wParam, lParam);
    defaultDone = true;
  } else {
    args.handled = false;
  }
  // A handler replaces the built-in keys below: Return, Delete and Ctrl+A are then its own
  // business.
  if (KeyDownEvent.HasHandlers()) {
    KeyDownEvent.Raise(args);
    if (!args.handled && !defaultDone)
      DefWindowProc(WM_KEYDOWN, wParam, lParam);
    return 0;
  }
  const bool ctrl = ::GetAsyncKeyState(VK_CONTROL) != 0;
  bool acted = false;
  switch (key) {
  case VK_SPACE:
    // With check boxes, space toggles the box and is left to the control; without them, and
    // without Ctrl, it acts like Return.
    if (GetCheckBoxes() || ctrl)
      break;
    [[fallthrough]];
  case VK_RETURN:
    acted = true;
    if (m_defaultButton && m_defaultButton->HasClickHandlers()) {
      m_defaultButton->Click(0, 0);
    } else if (GetSingleSelection()) {
      const int item = GetNextItem(-1, LVNI_SELECTED);
      if (item >= 0)
        DoubleClick.Raise(CArgs(this, 0, item));
    }
    break;
  case VK_DELETE:
    if (m_deleteButton && m_deleteButton->HasClickHandlers()) {
      m_deleteButton->Click(0, 0);
      acted = true;
    }
    break;
  case 'A':
    if (::GetKeyState(VK_CONTROL) < 0) {
      SelectAll(true);
      acted = true;
    }
    break;
  default:
    break;
  }
  // With want return on, the keys the view does not act on itself (the arrows, page keys,
  // Home, End, type-ahead, space on a check box) still get the control's own handling.
  if (!acted && !defaultDone)
    DefWindowProc(WM_KEYDOWN, wParam, lParam);
  return 0;
}

// Claims a key only when the view has a use for it, so that Return and Delete otherwise stay with
// the dialog. The claim is ORed onto the control's own answer to keep what the control wants.
LRESULT CAurListView::OnGetDlgCode(WPARAM wParam, bool &handled)
{
  const UINT key = static_cast<UINT>(wParam);
  const bool wants = (key == VK_RETURN && m_defaultButton) || (key == VK_DELETE && m_deleteButton) ||
                     (key == VK_RETURN && m_wantReturn) ||
                     ((key == VK_CONTROL || key == VK_SHIFT) && !GetSingleSelection());
  if (!wants)
    return 0;
  handled = true;
  return DLGC_WANTALLKEYS | DefWindowProc(WM_GETDLGCODE, wParam, 0);
}

// Makes m_defaultButton the dialog's default while the list is visible and has the focus, and
// takes it away otherwise.
void CAurListView::UpdateDefaultButton()
{
  IAurDialog *dialog = GetDialog();
  if (!dialog)
    return;
  const bool focused = ::GetFocus() == m_hWnd && ::IsWindowVisible(m_hWnd);
  dialog->SetDefaultButton(focused ? m_defaultButton : nullptr);
}

// Answers 2 when the key was used and 1 when it should go on. Escape during a drag is tested
// first, so neither a label edit nor a PreTranslateKey handler can stop it from ending the drag.
LRESULT CAurListView::OnTranslateAccel(WPARAM wParam, LPARAM lParam)
{
  auto *msg = reinterpret_cast<MSG *>(lParam);
  if (!msg)
    return 1;
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && GetHeldDrag() &&
      GetHeldDrag()->IsDragging()) {
    CancelDrag();
    if (::GetCapture() == m_hWnd)
      ::ReleaseCapture();
    StopAutoScroll();
    RemoveDropHighlight(nullptr);
    return 2;
  }
  if (m_editingLabel)
    return 1;
  if (PreTranslateKey.HasHandlers()) {
    CArgs args(this, msg->wParam, 0);
    args.handled = false;
    PreTranslateKey.Raise(args);
    if (args.handled)
      return 2;
  }
  return TranslateAccelerator(msg, wParam != 0) ? 2 : 1;
}

LRESULT CAurListView::OnContextMenuMessage(LPARAM lParam, bool &handled)
{
  POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (ContextMenu.HasHandlers()) {
    int item = -1;
    LPARAM packed = lParam;
    // Coordinates of -1 mean that the keyboard opened the menu. The centre of the selected row's
    // first cell is used: a cell from (0, 40) to (200, 60) gives (100, 50), turned into screen
    // coordinates. Without a selected row it is the client area's origin.
    if (screen.x == -1 || screen.y == -1) {
      item = GetNextItem(-1, LVNI_SELECTED);
      POINT point{0, 0};
      RECT cell{};
      if (item >= 0 && GetSubItemRect(item, 0, cell, LVIR_BOUNDS))
        point = POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
      ::ClientToScreen(m_hWnd, &point);
      packed = MAKELPARAM(point.x, point.y);
    } else {
      POINT client = screen;
      ::ScreenToClient(m_hWnd, &client);
      int subItem = 0;
      HitTest(client, item, subItem);
    }
    // Handlers get the row in wParam, -1 for none, and screen coordinates in lParam for both the
    // mouse and the keyboard.
    CArgs args(this, static_cast<WPARAM>(static_cast<INT_PTR>(item)), packed);
    ContextMenu.Raise(args);
    handled = args.handled;
    return 0;
  }
  if (GetSingleSelection())
    return 0;
  // The view's own menu: select all and clear the selection.
  HMENU menu = ::CreatePopupMenu();
  if (!menu)
    return 0;
  const aur::tstring selectAll = TextOr(kStringSelectAll, L"Select All\tCtrl+A");
  const aur::tstring clear = TextOr(kStringClearSelection, L"Clear Selection");
  ::AppendMenuW(menu, MF_STRING, kCommandSelectAll, selectAll.c_str());
  ::AppendMenuW(menu, MF_STRING, kCommandClearSelection, clear.c_str());
  if (screen.x == -1 && screen.y == -1) {
    POINT origin{0, 0};
    ::ClientToScreen(m_hWnd, &origin);
    screen = origin;
  }
  const UINT command = static_cast<UINT>(::TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr));
  ::DestroyMenu(menu);
  if (command == kCommandSelectAll)
    SelectAll(true);
  else if (command == kCommandClearSelection)
    SelectAll(false);
  // A dismissed menu returns 0 and leaves the message unhandled.
  handled = command != 0;
  return 0;
}

// Turns notifications reflected by the parent into events. Codes handled here end here and their
// return value goes back to the control; unknown ones reset handled and go to the base class.
LRESULT CAurListView::OnReflectedNotify(NMHDR *header, bool &handled)
{
  handled = true;
  switch (header->code) {
  case NM_CUSTOMDRAW:
    return OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW *>(header));
  case LVN_DELETEITEM:
    if (ItemDeleted.HasHandlers())
      ItemDeleted.Raise(CArgs(this, 0, reinterpret_cast<LPARAM>(header)));
    return 0;
  case LVN_ITEMACTIVATE:
    ItemActivate.Raise(CArgs(this, 0, reinterpret_cast<NMITEMACTIVATE *>(header)->iItem));
    return 0;
  case LVN_ITEMCHANGED: {
    auto *info = reinterpret_cast<NMLISTVIEW *>(header);
    const CArgs args(this, static_cast<WPARAM>(static_cast<INT_PTR>(info->iItem)),
                     reinterpret_cast<LPARAM>(info));
    // XOR leaves the bits that changed. A row that only gains the focus raises ItemChanged alone,
    // while one that becomes selected raises SelectionChanged first.
    if ((info->uOldState ^ info->uNewState) & LVIS_SELECTED)
      SelectionChanged.Raise(args);
    if ((info->uOldState ^ info->uNewState) & LVIS_STATEIMAGEMASK)
      CheckChanged.Raise(args);
    ItemChanged.Raise(args);
    return 0;
  }
  case LVN_DELETEALLITEMS: {
    // Answering TRUE spares the control one LVN_DELETEITEM per row, which is the default when
    // nobody listens to ItemDeleted. AllItemsDeleted handlers get the address of this flag in
    // wParam and can change it.
    bool suppress = !ItemDeleted.HasHandlers();
    if (AllItemsDeleted.HasHandlers())
      AllItemsDeleted.Raise(
          CArgs(this, reinterpret_cast<WPARAM>(&suppress), reinterpret_cast<LPARAM>(header)));
    return suppress ? TRUE : FALSE;
  }
  case NM_DBLCLK: {
    auto *info = reinterpret_cast<NMITEMACTIVATE *>(header);
    POINT point = info->ptAction;
    DoubleClick.Raise(CArgs(this, reinterpret_cast<WPARAM>(&point), info->iItem));
    return 0;
  }
  case LVN_COLUMNCLICK:
    if (ColumnClick.HasHandlers())
      ColumnClick.Raise(
          CArgs(this, static_cast<WPARAM>(reinterpret_cast<NMLISTVIEW *>(header)->iSubItem), 0));
    return 0;
  case LVN_BEGINLABELEDITW: {
    auto *info = reinterpret_cast<NMLVDISPINFOW *>(header);
    CArgs args(this, static_cast<WPARAM>(static_cast<INT_PTR>(info->item.iItem)),
               reinterpret_cast<LPARAM>(info));
    BeginLabelEdit.Raise(args);
    // A result of 0 allows the edit. m_editingLabel then holds back the key handling in OnKeyDown
    // and OnTranslateAccel until LVN_ENDLABELEDITW clears it, so a refused edit must not set it.
    if (args.result == 0) {
      m_editingLabel = true;
      OnBeginLabelEdit(args);
    }
    return args.result;
  }
  case LVN_ENDLABELEDITW: {
    auto *info = reinterpret_cast<NMLVDISPINFOW *>(header);
    // The new text is null when the edit was cancelled, so handlers must test lParam.
    // OnEndLabelEdit still runs with m_editingLabel set, the event after it does not.
    CArgs args(this, static_cast<WPARAM>(static_cast<INT_PTR>(info->item.iItem)),
               reinterpret_cast<LPARAM>(info->item.pszText));
    OnEndLabelEdit(args);
    m_editingLabel = false;
    EndLabelEdit.Raise(args);
    return args.result;
  }
  case LVN_BEGINDRAG: {
    const LRESULT result = OnBeginDragNotify(reinterpret_cast<NMLISTVIEW *>(header));
    // A negative result means that the drag was not taken here, and the notification goes on.
    if (result < 0) {
      handled = false;
      return 0;
    }
    return result;
  }
  case LVN_GETINFOTIPW:
    return OnInfoTip(reinterpret_cast<NMLVGETINFOTIPW *>(header), handled);
  default:
    handled = false;
    return 0;
  }
}

LRESULT CAurListView::OnCustomDraw(NMLVCUSTOMDRAW *draw)
{
  switch (draw->nmcd.dwDrawStage) {
  case CDDS_PREPAINT:
    // The control sends the item stages only if asked here, so a list without drawing handlers
    // pays nothing per row.
    return (CustomDraw.HasHandlers() || SubItemCustomDraw.HasHandlers()) ? CDRF_NOTIFYITEMDRAW : 0;
  case CDDS_ITEMPREPAINT: {
    LRESULT result = 0;
    if (CustomDraw.HasHandlers()) {
      CArgs args(this, 0, reinterpret_cast<LPARAM>(draw));
      CustomDraw.Raise(args);
      result = args.result;
    }
    // A non-zero result from the item handler stands, and the cells are then not asked for
    // separately unless that result itself requests it.
    if (SubItemCustomDraw.HasHandlers() && result == 0)
      result = CDRF_NOTIFYSUBITEMDRAW;
    return result;
  }
  case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
    CArgs args(this, 0, reinterpret_cast<LPARAM>(draw));
    SubItemCustomDraw.Raise(args);
    return args.result;
  }
  default:
    return 0;
  }
}

LRESULT CAurListView::OnHeaderNotify(NMHDR *header, bool &handled)
{
  auto *info = reinterpret_cast<NMHEADERW *>(header);
  switch (header->code) {
  case HDN_BEGINTRACKW: {
    handled = true;
    CAurListViewColumn *column = m_columns->FindByHeaderIndex(info->iItem);
    if (!column)
      return 0;
    // The header reads TRUE as a refusal, hence the inversion: a column that does not allow
    // tracking cannot be dragged.
    return m_columns->BeginTrack(column) ? FALSE : TRUE;
  }
  case HDN_TRACKW:
    if (info->pitem && (info->pitem->mask & HDI_WIDTH))
      handled = m_columns->Track(info->pitem->cxy);
    return 0;
  case HDN_ENDTRACKW:
    m_columns->EndTrack();
    // Without full drag the list was not redrawn while the divider moved, so it is repainted once
    // at the end.
    if (!m_headerFullDrag)
      ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return 0;
  case HDN_DIVIDERDBLCLICKW: {
    CAurListViewColumn *column = m_columns->FindByHeaderIndex(info->iItem);
    // Marking the notification as handled keeps the double click from auto-sizing a column that
    // must not be resized.
    if (column && !column->IsResizable()) {
      handled = true;
      return TRUE;
    }
    return 0;
  }
  default:
    return 0;
  }
}

LRESULT CAurListView::OnInfoTip(NMLVGETINFOTIPW *info, bool &handled)
{
  if (!GetInfoTip.HasHandlers()) {
    handled = false;
    return 0;
  }
  CListViewInfoTipArgs args(this, info->iItem);
  GetInfoTip.Raise(args);
  if (args.text.empty() || !info->pszText || info->cchTextMax < 1) {
    handled = false;
    return 0;
  }
  // One place is kept for the terminator: with cchTextMax 5 a seven-letter text is cut to four
  // letters. With no text or no room, the notification goes back to the control instead.
  const size_t room = static_cast<size_t>(info->cchTextMax) - 1;
  const size_t length = std::min(room, args.text.size());
  std::copy_n(args.text.c_str(), length, info->pszText);
  info->pszText[length] = L'\0';
  handled = true;
  return 0;
}

// Uses a single tool, number 1, which is removed and added again whenever the mouse enters another
// cell. The tool's rectangle is the cell, and TTF_SUBCLASS lets the tooltip follow the mouse by
// itself.
void CAurListView::UpdateCellTip(int item, int subItem)
{
  if (!m_cellTip || (item == m_cellTipItem && subItem == m_cellTipSubItem))
    return;
  ::SendMessageW(m_cellTip, TTM_ACTIVATE, FALSE, 0);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = m_hWnd;
  tool.uId = 1;
  ::SendMessageW(m_cellTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  RECT cell{};
  if (item >= 0 && subItem >= 0 && GetSubItemRect(item, subItem, cell, LVIR_BOUNDS) &&
      !::IsRectEmpty(&cell)) {
    aur::tstring text;
    GetItemTextEx(item, subItem, text);
    if (!text.empty()) {
      if (text.size() > 1024) {
        text.resize(1024);
        text.back() = L'\u2026';
      }
      // Keeps the first 42 lines. Each pass moves cut behind the next line break, so after 42
      // passes it is behind the 42nd, and cut - 1 drops that break. The count test guarantees that
      // find succeeds each time.
      if (std::count(text.begin(), text.end(), L'\n') > 42) {
        size_t cut = 0;
        for (int line = 0; line < 42; ++line)
          cut = text.find(L'\n', cut) + 1;
        text.resize(cut - 1);
      }
      // The tool is given a pointer to the text, so it is kept in a member that outlives this
      // call.
      m_cellTipText = text;
      tool.uFlags = TTF_SUBCLASS;
      tool.rect = cell;
      tool.lpszText = m_cellTipText.data();
      ::SendMessageW(m_cellTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
      ::SendMessageW(m_cellTip, TTM_ACTIVATE, TRUE, 0);
    }
  }
  // Remembered even if no tip was shown, so moving within an empty cell does not fetch its text
  // again.
  m_cellTipItem = item;
  m_cellTipSubItem = subItem;
}
