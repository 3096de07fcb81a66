/*
 * Keeps log lines in a deque and shows them through a list box that holds no text of its own, only
 * a row count. Write turns a record into an item for AddItem; the store and the filter index
 * change together under m_lock, and Refresh then brings the row count up to date, directly on the
 * creating thread or through a posted message from another. Painting runs the other way: the list
 * asks for a row through ProcessWindowMessage, and OnDrawItem fetches it with DisplayedItem,
 * straight from the store or by way of the filter index.
 */
#include "tasks/window_logger/window_logger.h"

#include "framework/app_context.h"
#include "framework/split.h"
#include "framework/string_resource.h"
#include "ui/bars/command_bar.h"
#include "ui/bars/menu.h"
#include "ui/core/action.h"
#include "ui/core/back_buffer.h"
#include "ui/core/shading.h"

#include <algorithm>
#include <shlwapi.h>

namespace {

constexpr UINT kErrorIcon = 1014;
constexpr UINT kWarningIcon = 1007;
constexpr UINT kInformationIcon = 1018;
constexpr int32_t kCopyImage = 1021;
constexpr UINT kCopyText = 95;
constexpr UINT kClearText = 35;
constexpr UINT kTabStop = 64;
// LBS_NODATA makes the list keep only a count, set with LB_SETCOUNT, and Windows accepts it only
// with LBS_OWNERDRAWFIXED and without sorting or LBS_HASSTRINGS.
constexpr UINT kListStyles = LBS_OWNERDRAWFIXED | LBS_USETABSTOPS | LBS_DISABLENOSCROLL | LBS_NODATA;
constexpr UINT kSelectionAlpha = 108;

// Trailing white space as the C library's isspace knows it.
aur::tstring TrimRight(const aur::tstring &text)
{
  const size_t end = text.find_last_not_of(L" \t\n\r\v\f");
  return end == aur::tstring::npos ? aur::tstring() : text.substr(0, end + 1);
}

} // namespace

// Packs the three switches into one bit each, so level n is tested by bit 1 << n. Errors and
// information without warnings give 1 | 4 = 5, and a level 1 item then fails because 5 & 2 is 0.
CWindowLogger::CItemFilterByType::CItemFilterByType(bool errors, bool warnings, bool information)
    : m_switches(static_cast<uint8_t>((errors ? 1 : 0) | (warnings ? 2 : 0) | (information ? 4 : 0)))
{
}

bool CWindowLogger::CItemFilterByType::Accept(const CItem &item) const
{
  switch (item.level) {
  case 0:
    return (m_switches & 1) != 0;
  case 1:
    return (m_switches & 2) != 0;
  case 2:
    return (m_switches & 4) != 0;
  // A level outside 0 to 2 has no switch, so such a line is hidden whenever this filter is set.
  default:
    return false;
  }
}

CWindowLogger::CWindowLogger()
    : CLogger(L"win_logger"), m_background(::GetSysColor(COLOR_WINDOW)),
      m_textColour(::GetSysColor(COLOR_WINDOWTEXT)), m_thread(::GetCurrentThreadId())
{
  SetTimePrefix(true);
  SetStyle(m_style | WS_CLIPCHILDREN);
  CreateListBox();
  UpdateAlternateColour();
  m_images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 4);
  // The order matters: OnDrawItem uses an item's level as the image index, so error, warning and
  // information must land at 0, 1 and 2.
  for (const UINT id : {kErrorIcon, kWarningIcon, kInformationIcon})
    AddIcon(id);
}

CWindowLogger::~CWindowLogger()
{
  m_filter.reset();
  if (m_images)
    ImageList_Destroy(m_images);
  // The menu goes before the actions because its items were built on them.
  m_menu.reset();
  for (CAurAction *action : m_actions)
    action->Destroy();
}

void CWindowLogger::Destroy()
{
  // A container that lets go of the window logger only ends its windows: the object belongs to
  // its references (the owner's, the log manager's) and goes with the last of them.
  DestroyWindow();
}

void CWindowLogger::CreateListBox()
{
  m_list = new CAurListBox;
  m_list->SetHorizontalAlignment(3);
  m_list->SetVerticalAlignment(3);
  m_list->SetHorizontalStretch(1);
  m_list->SetVerticalStretch(1);
  m_list->SetStyle(m_list->GetStyle() | kListStyles);
  m_list->ContextMenuEvent.Add(aur::MakeEventHandler(this, &CWindowLogger::OnContextMenu));
  m_list->DoubleClicked.Add(aur::MakeEventHandler(this, &CWindowLogger::OnDoubleClick));
  m_list->SelectionChanged.Add(aur::MakeEventHandler(this, &CWindowLogger::OnSelectionChanged));
  AddChild(m_list);
}

HWND CWindowLogger::CreateNativeWindow(HWND parent)
{
  return CAurPanel::CreateNativeWindow(parent);
}

HWND CWindowLogger::Create(HWND parent)
{
  // Windows ties a window to the thread that creates it, and Refresh compares against that thread
  // to choose between a direct and a posted update.
  if (!OnCreatingThread())
    return nullptr;
  HWND window = CAurPanel::Create(parent);
  // Lines may have been stored before any window existed. The new list starts with no rows, so it
  // gets the current count here, along with the tab stop and background that need a live window.
  if (m_list->m_hWnd) {
    const INT stops[1] = {static_cast<INT>(kTabStop)};
    ::SendMessageW(m_list->m_hWnd, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(stops));
    m_list->SetBackgroundColor(m_background);
    std::lock_guard hold(m_lock);
    ::SendMessageW(m_list->m_hWnd, LB_SETCOUNT, DisplayedCountLocked(), 0);
  }
  return window;
}

void CWindowLogger::Write(const LogRecord &record)
{
  CItem item;
  item.level = record.level;
  item.reserved = record.tag;
  const wchar_t *line = record.text ? record.text : L"";
  const wchar_t *message = record.message ? record.message : line;
  // The text before the message is taken as a prefix only when message points further into the
  // same line. With the line "10:15 Open", message at "Open" and depth 1, the result is "10:15 ",
  // two spaces, then "Open", so the indent falls after the prefix.
  if (line != message && message > line)
    item.text.assign(line, static_cast<size_t>(message - line));
  // Two spaces per level of depth; a negative depth counts as zero.
  item.text.append(static_cast<size_t>(std::max(0, record.depth)) * 2, L' ');
  item.text += message;
  AddItem(item);
}

void CWindowLogger::Count(const CItem &item)
{
  switch (item.level) {
  case 0:
    ++m_errors;
    break;
  case 1:
    ++m_warnings;
    break;
  case 2:
    ++m_information;
    break;
  default:
    break;
  }
}

void CWindowLogger::AddItem(const CItem &item)
{
  {
    std::lock_guard hold(m_lock);
    // Room is made before the position is recorded, since trimming shifts every position in the
    // store.
    MakeRoom(1);
    Count(item);
    // The size before the push is the position the item is about to take.
    if (m_filter && m_filter->Accept(item))
      m_filterIndex.push_back(static_cast<uint32_t>(m_items.size()));
    m_items.push_back(item);
  }
  // Called after the lock is released, so that other writers are not held up while the list is
  // updated.
  Refresh();
}

void CWindowLogger::AddText(const aur::tstring &text, int level)
{
  std::vector<std::wstring> pieces;
  aur::Split(text, L"\n", pieces);
  {
    std::lock_guard hold(m_lock);
    MakeRoom(pieces.size());
    for (auto &piece : pieces) {
      CItem item{std::move(piece), level, 0};
      if (m_filter && m_filter->Accept(item))
        m_filterIndex.push_back(static_cast<uint32_t>(m_items.size()));
      m_items.push_back(std::move(item));
    }
  }
  Refresh();
}

// Drops the oldest lines when n more would pass kMaxItems, and keeps the filter index in step. The
// caller holds the lock and appends afterwards. With 205000 lines stored and n = 1, the first 5000
// go, and the next 4999 single additions need no trimming.
void CWindowLogger::MakeRoom(size_t n)
{
  size_t removed = 0;
  if (m_items.size() + n > kMaxItems) {
    removed = std::min(kTrimCount, m_items.size());
    m_items.erase(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(removed));
  }
  if (!m_filter)
    return;
  if (m_filterIndex.size() + n > kMaxItems)
    m_filterIndex.erase(m_filterIndex.begin(),
                        m_filterIndex.begin() +
                            static_cast<std::ptrdiff_t>(std::min(kTrimCount, m_filterIndex.size())));
  // Index entries rise in value, so those that point at removed lines form a prefix. With 5000
  // removed, an entry of 4998 is dropped and one of 5003 becomes 3.
  size_t gone = 0;
  for (size_t i = 0; i < m_filterIndex.size(); ++i) {
    if (m_filterIndex[i] < removed)
      gone = i + 1;
    else
      m_filterIndex[i] -= static_cast<uint32_t>(removed);
  }
  m_filterIndex.erase(m_filterIndex.begin(), m_filterIndex.begin() + static_cast<std::ptrdiff_t>(gone));
}

void CWindowLogger::Clear()
{
  {
    std::lock_guard hold(m_lock);
    m_items.clear();
    m_filterIndex.clear();
    m_errors = m_warnings = m_information = 0;
  }
  Refresh();
  // A list box sends no selection notice when its content is changed by a message, so listeners
  // are told by hand, outside the lock.
  OnSelectionChanged(CWin32Args(m_list));
}

// Copies the whole store, including lines the filter hides.
size_t CWindowLogger::GetItems(std::deque<CItem> &items)
{
  std::lock_guard hold(m_lock);
  items = m_items;
  return items.size();
}

void CWindowLogger::SetItems(const std::deque<CItem> &items)
{
  {
    std::lock_guard hold(m_lock);
    // The counters and the filter index are rebuilt from the new content below, because positions
    // recorded for the old store mean nothing in it.
    if (&items != &m_items)
      m_items = items;
    m_filterIndex.clear();
    m_errors = m_warnings = m_information = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
      Count(m_items[i]);
      if (m_filter && m_filter->Accept(m_items[i]))
        m_filterIndex.push_back(static_cast<uint32_t>(i));
    }
  }
  Refresh();
}

size_t CWindowLogger::DisplayedCountLocked() const
{
  return m_filter ? m_filterIndex.size() : m_items.size();
}

size_t CWindowLogger::GetDisplayedCount()
{
  std::lock_guard hold(m_lock);
  return DisplayedCountLocked();
}

// Maps a shown row to its item. The caller holds the lock and has checked the index against
// DisplayedCountLocked; the reference is good only while the lock is held.
const CWindowLogger::CItem &CWindowLogger::DisplayedItem(size_t index) const
{
  return m_filter ? m_items[m_filterIndex[index]] : m_items[index];
}

bool CWindowLogger::GetItem(int index, CItem &item)
{
  // A list with no selection reports LB_ERR, which is -1, so that case ends here.
  if (index < 0)
    return false;
  std::lock_guard hold(m_lock);
  // Past the end answers false rather than reading outside the store.
  if (static_cast<size_t>(index) >= DisplayedCountLocked())
    return false;
  item = DisplayedItem(static_cast<size_t>(index));
  return true;
}

bool CWindowLogger::GetSelectedItem(CItem &item)
{
  if (!m_list->m_hWnd)
    return false;
  return GetItem(m_list->GetCurSel(), item);
}

bool CWindowLogger::FindLastItem(int level, CItem &item)
{
  // Searches the whole store from the newest line back, whatever the filter hides.
  std::lock_guard hold(m_lock);
  for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
    if (it->level == level) {
      item = *it;
      return true;
    }
  return false;
}

// Takes ownership of the filter; null removes it and shows every line again.
void CWindowLogger::SetFilter(CItemFilter *filter)
{
  // Passing the current filter again must stop here, because reset with the same pointer would
  // delete the object and keep its address.
  if (filter == m_filter.get())
    return;
  {
    std::lock_guard hold(m_lock);
    m_filterIndex.clear();
    m_filter.reset(filter);
    if (m_filter)
      for (size_t i = 0; i < m_items.size(); ++i)
        if (m_filter->Accept(m_items[i]))
          m_filterIndex.push_back(static_cast<uint32_t>(i));
  }
  Refresh();
}

void CWindowLogger::CopyToClipboard()
{
  // The texts are copied out first so that the lock is not held while the clipboard is open, when
  // other threads may be adding lines.
  std::vector<aur::tstring> texts;
  {
    std::lock_guard hold(m_lock);
    const size_t count = DisplayedCountLocked();
    texts.reserve(count);
    for (size_t i = 0; i < count; ++i)
      texts.push_back(TrimRight(DisplayedItem(i).text));
  }
  if (!::OpenClipboard(m_list->m_hWnd))
    return;
  aur::tstring joined;
  for (const auto &text : texts) {
    // A break is added only once there is text, so blank lines at the top leave nothing behind.
    if (!joined.empty())
      joined += L"\r\n";
    joined += text;
  }
  // The clipboard needs a movable block with a terminating zero, hence the extra character.
  if (HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, (joined.size() + 1) * sizeof(WCHAR))) {
    if (auto *p = static_cast<WCHAR *>(::GlobalLock(block))) {
      std::copy(joined.c_str(), joined.c_str() + joined.size() + 1, p);
      ::GlobalUnlock(block);
      ::EmptyClipboard();
      // On success the system owns the block, so it is freed here only on failure.
      if (!::SetClipboardData(CF_UNICODETEXT, block))
        ::GlobalFree(block);
    } else {
      ::GlobalFree(block);
    }
  }
  ::CloseClipboard();
}

void CWindowLogger::SetBackgroundColour(COLORREF colour)
{
  if (colour == m_background)
    return;
  m_background = colour;
  m_list->SetBackgroundColor(colour);
  UpdateAlternateColour();
  if (m_hWnd)
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
  if (m_list->m_hWnd)
    ::InvalidateRect(m_list->m_hWnd, nullptr, TRUE);
}

// Derives the colour of odd rows by darkening the background by 15 on a lightness scale of 0 to
// 240. White goes from 240 to 225; black cannot go lower and comes out unchanged, so it is
// lightened to 25 instead.
void CWindowLogger::UpdateAlternateColour()
{
  WORD hue = 0, lightness = 0, saturation = 0;
  ColorRGBToHLS(m_background, &hue, &lightness, &saturation);
  m_alternate = ColorHLSToRGB(hue, static_cast<WORD>(std::max(0, lightness - 15)), saturation);
  if (m_alternate == m_background)
    m_alternate = ColorHLSToRGB(hue, static_cast<WORD>(std::min(240, lightness + 25)), saturation);
}

uint32_t CWindowLogger::GetErrorCount()
{
  std::lock_guard hold(m_lock);
  return m_errors;
}

uint32_t CWindowLogger::GetWarningCount()
{
  std::lock_guard hold(m_lock);
  return m_warnings;
}

uint32_t CWindowLogger::GetInformationCount()
{
  std::lock_guard hold(m_lock);
  return m_information;
}

void CWindowLogger::SetListBorder(bool on)
{
  if (OnCreatingThread())
    m_list->SetClientEdge(on);
}

void CWindowLogger::AddIcon(UINT id)
{
  HICON icon = static_cast<HICON>(
      ::LoadImageW(aur::GetResourceInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
  if (!icon)
    return;
  // The image list keeps its own copy, so the icon can be destroyed straight after.
  ImageList_AddIcon(m_images, icon);
  ::DestroyIcon(icon);
}

void CWindowLogger::AddBitmap(UINT id)
{
  HBITMAP bitmap = static_cast<HBITMAP>(
      ::LoadImageW(aur::GetResourceInstance(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  if (!bitmap)
    return;
  // Cyan pixels become transparent. The images are appended, so their indexes follow those already
  // in the list.
  ImageList_AddMasked(m_images, bitmap, RGB(0, 255, 255));
  ::DeleteObject(bitmap);
}

void CWindowLogger::SetFixedFont(const wchar_t *face)
{
  CFontResource &font = GetFontResource();
  font.SetFaceName(face);
  font.SetFamily(FF_MODERN);
  font.SetPitch(FIXED_PITCH);
  m_list->GetFontResource() = font;
}

// The font is borrowed from the list or from the stock objects, so callers must not delete it.
HFONT CWindowLogger::CurrentFont()
{
  HFONT font =
      m_list->m_hWnd ? reinterpret_cast<HFONT>(::SendMessageW(m_list->m_hWnd, WM_GETFONT, 0, 0)) : nullptr;
  return font ? font : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

void CWindowLogger::Refresh()
{
  if (OnCreatingThread()) {
    RefreshNow();
    return;
  }
  if (!::IsWindow(m_hWnd))
    return;
  // One request in the queue at a time: a flood of lines from a worker must not fill the UI
  // thread's queue, and the one request brings the list up to every line added before it runs.
  if (!m_refreshPosted.exchange(true) && !::PostMessageW(m_hWnd, kRefreshMessage, 0, 0))
    m_refreshPosted.store(false);
}

void CWindowLogger::RefreshNow()
{
  if (!m_list || !::IsWindow(m_list->m_hWnd))
    return;
  // Read before the count changes, since setting the count can itself move the scroll bar.
  const bool tracking = IsTracking();
  {
    std::lock_guard hold(m_lock);
    ::SendMessageW(m_list->m_hWnd, LB_SETCOUNT, DisplayedCountLocked(), 0);
  }
  if (!tracking)
    ::SendMessageW(m_list->m_hWnd, WM_VSCROLL, SB_BOTTOM, 0);
}

// While the user drags the scroll thumb, the tracking position differs from the settled one.
// RefreshNow then leaves the view alone instead of jumping to the newest line.
bool CWindowLogger::IsTracking()
{
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_POS | SIF_TRACKPOS;
  if (!::GetScrollInfo(m_list->m_hWnd, SB_VERT, &info))
    return false;
  return info.nPos != info.nTrackPos;
}

BOOL CWindowLogger::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                                         DWORD dwMsgMapID)
{
  if (dwMsgMapID == 0) {
    switch (uMsg) {
    case WM_DRAWITEM:
      if (const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
          item && m_list && item->hwndItem == m_list->m_hWnd) {
        OnDrawItem(*item);
        lResult = TRUE;
        return TRUE;
      }
      break;
    case WM_MEASUREITEM:
      // An owner-drawn list asks for its row height while it is being created, before m_list knows
      // its window handle, so the control type is tested rather than the handle.
      if (auto *item = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam); item && item->CtlType == ODT_LISTBOX) {
        OnMeasureItem(*item);
        lResult = TRUE;
        return TRUE;
      }
      break;
    case kRefreshMessage:
      if (wParam == 0) {
        // Cleared before the refresh, so that a line added while it runs can post a new request
        // and is not left unshown.
        m_refreshPosted.store(false);
        RefreshNow();
      }
      lResult = 0;
      return TRUE;
    default:
      break;
    }
  }
  return CAurPanel::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

void CWindowLogger::OnMeasureItem(MEASUREITEMSTRUCT &item)
{
  HWND list = m_list->m_hWnd ? m_list->m_hWnd : m_hWnd;
  HDC dc = ::GetDC(list);
  HGDIOBJ old = ::SelectObject(dc, CurrentFont());
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, old);
  ::ReleaseDC(list, dc);
  // A font height of 16 gives a row of 14 + 6 = 20; the floor of 8 keeps a row at least 14 high
  // even if the metrics could not be read.
  item.itemHeight = static_cast<UINT>(std::max<int>(metrics.tmHeight - 2, 8) + 6);
}

void CWindowLogger::OnDrawItem(const DRAWITEMSTRUCT &draw)
{
  std::lock_guard hold(m_lock);
  // An empty list that has the focus draws with an item number of -1, which is huge as unsigned
  // and stops here, as does a row the store no longer holds.
  if (draw.itemID >= DisplayedCountLocked())
    return;
  const CItem &item = DisplayedItem(draw.itemID);
  HDC dc = draw.hDC;
  HGDIOBJ oldFont = ::SelectObject(dc, CurrentFont());
  const int oldMode = ::SetBkMode(dc, TRANSPARENT);
  RECT rect = draw.rcItem;
  HBRUSH fill = ::CreateSolidBrush(draw.itemID % 2 == 0 ? m_background : m_alternate);
  ::FillRect(dc, &rect, fill);
  ::DeleteObject(fill);
  if (draw.itemState & ODS_SELECTED) {
    const COLORREF colour = (draw.itemState & ODS_FOCUS) ? m_focusSelection : m_selection;
    const int cx = rect.right - rect.left;
    const int cy = rect.bottom - rect.top;
    // The selection is painted into a separate buffer and blended over the row, so the alternating
    // colour still shows through.
    CAlphaBackBuffer buffer(kSelectionAlpha);
    if (cx > 0 && cy > 0 && buffer.Create(dc, cx, cy)) {
      const RECT whole{0, 0, cx, cy};
      aur::gdi::FillShadedRectH(buffer.GetDC(), whole, colour, 0, 1);
      HGDIOBJ oldPen = ::SelectObject(buffer.GetDC(), ::GetStockObject(DC_PEN));
      ::SetDCPenColor(buffer.GetDC(), ColorAdjustLuma(colour, -500, TRUE));
      HGDIOBJ oldBrush = ::SelectObject(buffer.GetDC(), ::GetStockObject(NULL_BRUSH));
      ::Rectangle(buffer.GetDC(), 0, 0, cx, cy);
      ::SelectObject(buffer.GetDC(), oldBrush);
      ::SelectObject(buffer.GetDC(), oldPen);
      buffer.DrawAlpha(dc, rect.left, rect.top);
    }
  }
  ::InflateRect(&rect, -1, -1);
  // Level 3 lines carry no icon but keep the same text indent. In a row 20 high, the inset leaves
  // 18, so the icon's offset is (18 - 16) / 2 - 1 = 0.
  if (item.level != 3 && m_images)
    ImageList_Draw(m_images, item.level, dc, rect.left, rect.top + (rect.bottom - rect.top - 16) / 2 - 1,
                   ILD_TRANSPARENT);
  rect.left += 18;
  rect.top += 1;
  ::SetTextColor(dc, m_textColour);
  ::DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &rect,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  ::SetBkMode(dc, oldMode);
  ::SelectObject(dc, oldFont);
}

// Builds the menu on first use and keeps it. The actions are also held in m_actions because the
// destructor has to destroy them itself.
CAurPopupMenu *CWindowLogger::GetContextMenu()
{
  if (m_menu)
    return m_menu.get();
  m_menu = std::make_unique<CAurPopupMenu>();
  auto *copyAction = new CAurAction(1, kCopyText, kCopyImage, false);
  auto *clearAction = new CAurAction(2, kClearText, -1, false);
  m_actions = {copyAction, clearAction};
  auto *copy = new CAurMenuItem(copyAction, 1);
  copy->Click.Add(aur::MakeEventHandler(this, &CWindowLogger::OnCopyClicked));
  m_menu->Add(copy, true);
  auto *clear = new CAurMenuItem(clearAction, 2);
  clear->SetSeparatorBefore(true);
  clear->Click.Add(aur::MakeEventHandler(this, &CWindowLogger::OnClearClicked));
  m_menu->Add(clear, true);
  return m_menu.get();
}

void CWindowLogger::OnContextMenu(const CWin32PosArgs &args)
{
  // Only a program with a menu bar can show menus.
  if (!GetAppContext()->GetMenuBar())
    return;
  GetContextMenu()->TrackPopup(m_list->m_hWnd, args.point, false, true);
}

void CWindowLogger::OnDoubleClick(const CWin32Args &)
{
  if (!ItemActivated.HasHandlers() || !m_list->m_hWnd)
    return;
  // Handlers receive a copy and run without the lock, so they may call back into the logger.
  CItem item;
  if (GetItem(m_list->GetCurSel(), item))
    ItemActivated.Raise(item);
}

void CWindowLogger::OnSelectionChanged(const CWin32Args &)
{
  if (!SelectionChanged.HasHandlers())
    return;
  const int32_t selection = m_list->m_hWnd ? m_list->GetCurSel() : -1;
  SelectionChanged.Raise(selection);
}

bool CreateWindowLogger(CWindowLogger **logger)
{
  if (logger == nullptr)
    return false;
  CComObject<CWindowLogger> *object = nullptr;
  try {
    if (FAILED(CComObject<CWindowLogger>::CreateInstance(&object)) || object == nullptr)
      return false;
  } catch (const std::bad_alloc &) {
    return false;
  }
  // CreateInstance returns an object with a count of zero; this adds the caller's reference. On
  // failure *logger is left as it was.
  object->AddRef();
  *logger = object;
  return true;
}
