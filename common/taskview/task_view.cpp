/*
 * Shows the task tree as list rows with painted progress bars while worker threads change it.
 * Notices reach CRootTaskBridge on the changing thread; work for the UI thread is posted as
 * WM_AUR_TASK_VIEW and run again from OnPostedWork. Heap payloads stay recorded in m_owned until
 * someone claims them, so each is freed once. Rows hold plain task pointers, which are looked up
 * in the tree before use. A count in m_suspend holds back list updates during measuring, and the
 * last end rebuilds the list.
 */
#include "taskview/task_view.h"

#include "framework/string_resource.h"
#include "ui/controls/static.h"
#include "ui/core/shading.h"
#include "ui/lists/list_view.h"

#include <algorithm>
#include <commctrl.h>
#include <cwchar>
#include <memory>
#include <shlwapi.h>

namespace {

constexpr UINT kStripesYellow = 1005;
constexpr UINT kStripesGreen = 1006;
constexpr UINT kRunningImage = 1047;
constexpr UINT kFinishedImage = 1033;
constexpr UINT kFailedImage = 1034;

void FreeText(void *text)
{
  // The text was allocated as an array in SetDescription, so it needs the array form of delete.
  delete[] static_cast<wchar_t *>(text);
}

void FreeReport(void *report)
{
  delete static_cast<CTaskReportArgs *>(report);
}

// Searches depth first and compares addresses only, so the wanted pointer may belong to a task
// that no longer exists. The starting node itself is not counted as found.
bool TreeHolds(ITask *node, ITask *wanted)
{
  for (int i = 0;; ++i) {
    ITask *child = node->GetChild(i);
    if (!child)
      return false;
    if (child == wanted || TreeHolds(child, wanted))
      return true;
  }
}

HFONT FontOfWeight(HFONT base, LONG weight)
{
  LOGFONTW description{};
  // Without a usable base font the description comes from the default GUI font. The caller owns
  // the font returned.
  if (!base || ::GetObjectW(base, sizeof(description), &description) == 0)
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(description), &description);
  description.lfWeight = weight;
  return ::CreateFontIndirectW(&description);
}

} // namespace

// --- the root ---

void CTaskView::CRootTaskBridge::Report(const wchar_t *text, int code)
{
  // Reports from the whole tree end here instead of climbing further.
  m_view->Report(text, code);
}

void CTaskView::CRootTaskBridge::OnChanged(ITask *source, int what)
{
  // CTask::OnChanged is not called, so the root adds up no ranges and follows no positions; a
  // failure is the one value it takes from its children.
  switch (what) {
  case kTaskActivity: {
    bool active = source->GetActivity()->IsActive();
    // When the source has gone idle, another branch may still be active. Asking the top-level
    // tasks is enough, since each takes on the activity of its own children.
    for (int i = 0; !active; ++i) {
      ITask *child = GetChild(i);
      if (!child)
        break;
      active = child->GetActivity()->IsActive();
    }
    m_view->SetAnimating(active);
    m_view->RedrawList();
    break;
  }
  case kTaskChildren:
  case kTaskVisible:
    m_view->Rebuild();
    break;
  case kTaskText:
  case kTaskState:
  case kTaskPosition:
    m_view->UpdateRow(source);
    break;
  case kTaskDescription:
    m_view->SetDescription(source->GetDescription().c_str());
    break;
  case kTaskFailed:
    // SetFailed below raises this same notice with the root as its source, and the root has no row
    // to update.
    if (source == this)
      break;
    if (source->GetParent() == this && source->IsFailed() == 1)
      SetFailed(1);
    m_view->UpdateRow(source);
    break;
  default:
    // Colour, range and activity details are read afresh when a bar is painted, so a redraw is
    // enough.
    m_view->RedrawList();
    break;
  }
}

// --- the view ---

CTaskView::CTaskView(bool withDescription) : m_uiThread(::GetCurrentThreadId())
{
  SetShowStateImages(true);
  SetHorizontalAlignment(3);
  SetVerticalAlignment(3);
  SetHorizontalStretch(1);
  SetVerticalStretch(1);
  SetPreferredWidth(320);
  SetPreferredHeight(180);
  SetPaddingSize(2);
  CreateContent(withDescription);
}

CTaskView::~CTaskView()
{
  // The windows go first, so that nothing they send meets a half-destroyed view.
  if (::IsWindow(m_hWnd))
    ::KillTimer(m_hWnd, kAnimationTimer);
  DestroyWindow();
  for (HBRUSH &brush : m_patterns) {
    if (brush)
      ::DeleteObject(brush);
    brush = nullptr;
  }
  if (m_normalFont)
    ::DeleteObject(m_normalFont);
  if (m_boldFont)
    ::DeleteObject(m_boldFont);
  // Frees what is still recorded if OnDestroy never ran or ran earlier; with nothing left it does
  // nothing.
  ReleasePosted();
}

void CTaskView::ReleasePosted()
{
  std::vector<Owned> left;
  {
    std::lock_guard<std::mutex> guard(m_postedLock);
    // Swapping under the lock claims every payload at once, and the release functions then run
    // without holding it.
    left.swap(m_owned);
    m_pendingRows.clear();
  }
  for (const Owned &owned : left)
    owned.release(owned.payload);
}

size_t CTaskView::GetPostedPayloadCount()
{
  std::lock_guard<std::mutex> guard(m_postedLock);
  return m_owned.size();
}

LRESULT CTaskView::OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  // Messages still queued for the window die with it; what they carry goes now.
  m_window.store(nullptr);
  m_listWindow.store(nullptr);
  ::KillTimer(m_hWnd, kAnimationTimer);
  // The window copies are cleared first, so a worker that posts from now on finds no window and
  // frees its own payload. One already in the middle of posting finds its record gone and leaves
  // the payload alone.
  ReleasePosted();
  // Left unhandled so that processing of the message continues elsewhere.
  bHandled = FALSE;
  return 0;
}

void CTaskView::CreateContent(bool withDescription)
{
  m_list = new CAurListView;
  m_list->SetHorizontalAlignment(3);
  m_list->SetVerticalAlignment(3);
  m_list->SetPreferredHeight(24);
  m_list->SetHorizontalStretch(1);
  m_list->SetVerticalStretch(1);
  m_list->SetRow(0);
  m_list->SetFullRowSelect(false);
  m_list->SetShowSelectionAlways(false);
  // Rebuild draws every name in bold while the columns are being fitted, so a row that turns bold
  // later still fits. Once the columns are sized, only running tasks stay bold.
  m_list->OnColumnsResized = [this] { m_sizeForBold = false; };
  AddChild(m_list);
  if (withDescription) {
    m_description = new CAurStatic;
    m_description->SetHorizontalAlignment(3);
    m_description->SetHorizontalStretch(1);
    m_description->SetTextAlign(2);
    m_description->SetRow(1);
    AddChild(m_description);
  }
  const UINT tiles[2] = {kStripesYellow, kStripesGreen};
  for (int style = 0; style < 2; ++style) {
    HBITMAP tile = ::LoadBitmapW(aur::GetResourceInstance(), MAKEINTRESOURCEW(tiles[style]));
    // A missing bitmap leaves its brush slot empty, which DrawProgress allows for.
    if (!tile)
      continue;
    m_patterns[style] = ::CreatePatternBrush(tile);
    ::DeleteObject(tile);
  }
  HFONT listFont = m_list->GetFontResource().GetHandle();
  // Both fonts come from the list's own and differ only in weight. The view owns them and deletes
  // them in its destructor.
  m_normalFont = FontOfWeight(listFont, FW_NORMAL);
  m_boldFont = FontOfWeight(listFont, FW_BOLD);
}

void CTaskView::OnCreated()
{
  CAurPanel::OnCreated();
  m_window.store(m_hWnd);
  // Worker threads read these copies of the handles. Row updates and rebuilds asked for earlier
  // were dropped, and the rebuild posted next makes up for them by reading the whole tree.
  m_listWindow.store(m_list->GetHwnd());
  ::PostMessageW(m_hWnd, WM_AUR_TASK_VIEW, kPostRebuild, 0);
}

void CTaskView::Stop(bool stop)
{
  const int flags = m_root.GetFlags();
  // Only the stopped bit changes: stopping while measuring turns 2 into 3, and clearing it gives 2
  // again.
  m_root.SetFlags(stop ? flags | CRootTask::kStopped : flags & ~CRootTask::kStopped);
}

void CTaskView::SetMeasuring(bool measuring)
{
  if (measuring) {
    // Counted, so that nested measuring passes keep the list still until the last one ends.
    m_suspend.fetch_add(1);
    m_root.SetFlags(m_root.GetFlags() | CRootTask::kMeasuring);
    return;
  }
  m_root.SetFlags(m_root.GetFlags() & ~CRootTask::kMeasuring);
  // An end without a start leaves the count alone rather than below zero.
  int count = m_suspend.load();
  // A failed exchange reloads count, so the loop ends after one successful decrement or at zero.
  while (count > 0 && !m_suspend.compare_exchange_weak(count, count - 1)) {
  }
  // The variable holds the value from before the decrement, so 1 means that the last pass has just
  // ended and the list must catch up.
  if (count == 1)
    Rebuild();
}

void CTaskView::Refresh()
{
  // A call from another thread is dropped, not posted.
  if (!OnUiThread() || m_suspend.load() > 0)
    return;
  // Paints at once without waiting for the message loop, so progress shows even while this thread
  // is busy.
  if (HWND list = m_list->GetHwnd(); ::IsWindow(list)) {
    ::InvalidateRect(list, nullptr, TRUE);
    ::UpdateWindow(list);
  }
}

void CTaskView::SetShowStateImages(bool show)
{
  if (show == m_showStateImages)
    return;
  m_showStateImages = show;
  if (::IsWindow(m_hWnd))
    Rebuild();
}

void CTaskView::SetListBackgroundColour(COLORREF colour)
{
  m_list->SetBackgroundColor(colour);
}

void CTaskView::SetBackgroundColour(COLORREF colour)
{
  if (colour == m_background)
    return;
  m_background = colour;
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

COLORREF CTaskView::GetEffectiveBackgroundColour() const
{
  // -1 stands for the system window colour, looked up on each call so that a change of scheme is
  // followed.
  return m_background == static_cast<COLORREF>(-1) ? ::GetSysColor(COLOR_WINDOW) : m_background;
}

COLORREF CTaskView::GetListBackgroundColour()
{
  return m_list->GetEffectiveBackgroundColor();
}

bool CTaskView::ContainsTask(ITask *task)
{
  return task && TreeHolds(&m_root, task);
}

void CTaskView::PostOwned(WPARAM work, void *payload, void (*release)(void *))
{
  {
    std::lock_guard<std::mutex> guard(m_postedLock);
    // Recorded before posting, because the window's thread may handle the message before
    // PostMessageW returns and must find the record.
    m_owned.push_back(Owned{payload, release});
  }
  HWND window = m_window.load();
  if (window && ::PostMessageW(window, WM_AUR_TASK_VIEW, work, reinterpret_cast<LPARAM>(payload)))
    return;
  // After a failed post, ReleasePosted may already have freed the payload; only whoever removes
  // the record may release it.
  if (TakeOwned(payload))
    release(payload);
}

bool CTaskView::TakeOwned(void *payload)
{
  std::lock_guard<std::mutex> guard(m_postedLock);
  auto it = std::find_if(m_owned.begin(), m_owned.end(),
                         [payload](const Owned &o) { return o.payload == payload; });
  // Removing the record is the claim to the payload. A false result means that it is already gone
  // and must not be touched.
  if (it == m_owned.end())
    return false;
  m_owned.erase(it);
  return true;
}

void CTaskView::Rebuild()
{
  if (!OnUiThread()) {
    if (HWND window = m_window.load())
      ::PostMessageW(window, WM_AUR_TASK_VIEW, kPostRebuild, 0);
    return;
  }
  HWND list = m_list->GetHwnd();
  // A rebuild asked for while suspended is skipped, not queued; SetMeasuring starts one when the
  // count reaches zero.
  if (m_suspend.load() > 0 || !::IsWindow(list))
    return;
  ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  m_list->DeleteAllItems();
  CAurListViewColumnList &columns = m_list->GetColumns();
  if (columns.Count() == 0) {
    columns.BeginUpdate();
    columns.Add(new CAurListViewColumn(L"Name", CAurListViewColumn::kFitContents, 0));
    columns.Add(new CAurListViewColumn(L"Progress", 120, 1));
    columns.EndUpdate();
    // The order of these three matters: UpdateRow refers to them as 0 for running, 1 for finished
    // and 2 for failed.
    m_list->AddBitmap(kRunningImage, LVSIL_SMALL);
    m_list->AddBitmap(kFinishedImage, LVSIL_SMALL);
    m_list->AddBitmap(kFailedImage, LVSIL_SMALL);
  }
  AddRows(&m_root);
  m_sizeForBold = true;
  m_list->PostColumnsUpdate(true, true, false);
  ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
}

// Adds each task just before its own children, so the rows follow the tree from top to bottom. A
// hidden task leaves out its whole subtree.
void CTaskView::AddRows(ITask *task)
{
  if (m_suspend.load() > 0 || !task->IsVisible())
    return;
  for (int i = 0;; ++i) {
    ITask *child = task->GetChild(i);
    if (!child)
      break;
    if (!child->IsVisible())
      continue;
    const tstring text = child->GetText();
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = m_list->GetItemCount();
    item.pszText = const_cast<wchar_t *>(text.c_str());
    item.iImage = I_IMAGENONE;
    item.lParam = reinterpret_cast<LPARAM>(child);
    const int row = static_cast<int>(
        ::SendMessageW(m_list->GetHwnd(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    // A row that can't be inserted also leaves out the tasks below it.
    if (row < 0)
      continue;
    // The row number must be stored before UpdateRow, which finds the row by it and fills in the
    // indent and the image.
    child->SetRow(row);
    UpdateRow(child);
    AddRows(child);
  }
}

void CTaskView::UpdateRow(ITask *task)
{
  if (!OnUiThread()) {
    HWND window = m_window.load();
    if (!task || !window)
      return;
    {
      std::lock_guard<std::mutex> guard(m_postedLock);
      // One message per task is enough, since the handler reads the latest values: a hundred
      // position changes before it runs cost a single post.
      if (!m_pendingRows.insert(task).second)
        return;
    }
    if (!::PostMessageW(window, WM_AUR_TASK_VIEW, kPostUpdateRow, reinterpret_cast<LPARAM>(task))) {
      std::lock_guard<std::mutex> guard(m_postedLock);
      // If the mark stayed behind after a failed post, later updates of this task would be taken
      // for already queued and dropped.
      m_pendingRows.erase(task);
    }
    return;
  }
  HWND list = m_list->GetHwnd();
  // The order of the tests matters: the task may be gone, so it is looked up in the tree before
  // IsVisible is called on it.
  if (m_suspend.load() > 0 || !::IsWindow(list) || !ContainsTask(task) || !task->IsVisible())
    return;
  // A row is only rewritten for the task it was made for: a task added since the last
  // rebuild has no row yet.
  const int row = task->GetRow();
  LVITEMW current{};
  current.mask = LVIF_PARAM;
  current.iItem = row;
  if (!::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&current)) ||
      current.lParam != reinterpret_cast<LPARAM>(task))
    return;
  const tstring text = task->GetText();
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_INDENT | LVIF_IMAGE;
  item.iItem = row;
  item.pszText = const_cast<wchar_t *>(text.c_str());
  item.lParam = reinterpret_cast<LPARAM>(task);
  // Top-level steps have depth 1 and so start at indent 0; a sub-step gets 1.
  item.iIndent = task->GetDepth() - 1;
  item.iImage = I_IMAGENONE;
  if (m_showStateImages) {
    switch (task->GetState()) {
    case kTaskRunning:
      item.iImage = 0;
      break;
    case kTaskFinished:
      // The failed image appears only once the task is finished; until then a failed task keeps
      // its running image.
      item.iImage = task->IsFailed() != 0 ? 2 : 1;
      break;
    default:
      break;
    }
  }
  ::SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  ::SendMessageW(list, LVM_REDRAWITEMS, static_cast<WPARAM>(row), static_cast<LPARAM>(row));
}

void CTaskView::SetDescription(const wchar_t *text)
{
  const wchar_t *given = text ? text : L"";
  if (!OnUiThread()) {
    const size_t length = std::wcslen(given);
    // The caller's text need not outlive this call, so the message carries a copy. The extra
    // element holds the terminator: three characters take four.
    auto *copy = new wchar_t[length + 1];
    std::wmemcpy(copy, given, length + 1);
    PostOwned(kPostDescription, copy, FreeText);
    return;
  }
  // Without a label nothing is reported either, and a repeated text is neither set nor reported
  // again.
  if (!m_description || std::wcscmp(m_description->GetText(), given) == 0)
    return;
  m_description->SetText(given);
  Report(given, 0);
}

void CTaskView::SetAnimating(bool animating)
{
  HWND window = m_window.load();
  if (!window)
    return;
  if (!OnUiThread()) {
    ::PostMessageW(window, WM_AUR_TASK_VIEW, kPostAnimating, animating ? 1 : 0);
    return;
  }
  // Setting a timer with the same id replaces the running one, so repeated starts don't add
  // timers.
  if (animating)
    ::SetTimer(m_hWnd, kAnimationTimer, kAnimationPeriodMs, nullptr);
  else
    ::KillTimer(m_hWnd, kAnimationTimer);
}

void CTaskView::Report(const wchar_t *text, int code)
{
  // Tested first, so no payload is allocated when nobody listens.
  if (!ReportEvent.HasHandlers())
    return;
  if (!OnUiThread()) {
    PostOwned(kPostReport, new CTaskReportArgs{tstring(text ? text : L""), code}, FreeReport);
    return;
  }
  ReportEvent.Raise(CTaskReportArgs{tstring(text ? text : L""), code});
}

void CTaskView::RedrawList()
{
  // Called on any thread: the list's handle is read from the copy kept for that.
  HWND list = m_listWindow.load();
  // InvalidateRect only marks the area and may be called from another thread, so no message of our
  // own is needed.
  if (m_suspend.load() == 0 && list)
    ::InvalidateRect(list, nullptr, TRUE);
}

LRESULT CTaskView::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  // The timer only asks for a repaint; the animation phase moves on in DrawProgress.
  if (wParam == kAnimationTimer)
    RedrawList();
  return 0;
}

LRESULT CTaskView::OnPostedWork(UINT, WPARAM wParam, LPARAM lParam, BOOL &)
{
  switch (wParam) {
  case kPostRebuild:
    Rebuild();
    break;
  case kPostUpdateRow: {
    auto *task = reinterpret_cast<ITask *>(lParam);
    {
      std::lock_guard<std::mutex> guard(m_postedLock);
      // The mark goes before the row is read, so a change that arrives during the update posts a
      // new message instead of being lost.
      m_pendingRows.erase(task);
    }
    // UpdateRow checks that the task is still in the tree before it looks at it.
    UpdateRow(task);
    break;
  }
  case kPostDescription: {
    auto *text = reinterpret_cast<wchar_t *>(lParam);
    // False means that ReleasePosted freed the text first. Otherwise the unique_ptr frees it, even
    // if the call below throws.
    if (TakeOwned(text)) {
      std::unique_ptr<wchar_t[]> held(text);
      SetDescription(held.get());
    }
    break;
  }
  case kPostAnimating:
    SetAnimating(lParam != 0);
    break;
  case kPostReport: {
    auto *report = reinterpret_cast<CTaskReportArgs *>(lParam);
    if (TakeOwned(report)) {
      std::unique_ptr<CTaskReportArgs> held(report);
      // Raised directly, because the handler check and the change of thread were already done in
      // Report.
      ReportEvent.Raise(*held);
    }
    break;
  }
  default:
    break;
  }
  return 0;
}

LRESULT CTaskView::OnNotify(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  auto *header = reinterpret_cast<NMHDR *>(lParam);
  // Only custom drawing of this view's own list is taken; everything else is passed on as
  // unhandled.
  if (!header || header->code != static_cast<UINT>(NM_CUSTOMDRAW) || !m_list ||
      header->hwndFrom != m_list->GetHwnd()) {
    bHandled = FALSE;
    return 0;
  }
  return OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW *>(lParam));
}

LRESULT CTaskView::OnCustomDraw(NMLVCUSTOMDRAW *draw)
{
  switch (draw->nmcd.dwDrawStage) {
  case CDDS_PREPAINT:
    // Each stage must ask for the next: without this answer no item stage comes, and without the
    // item's answer no cell stage.
    return CDRF_NOTIFYITEMDRAW;
  case CDDS_ITEMPREPAINT:
    return CDRF_NOTIFYSUBITEMDRAW;
  case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
    auto *task = reinterpret_cast<ITask *>(draw->nmcd.lItemlParam);
    // A row of a task that has left the tree since the last rebuild is not looked at.
    if (!ContainsTask(task))
      return CDRF_DODEFAULT;
    if (draw->iSubItem == 0) {
      const bool bold = m_sizeForBold || task->GetState() == kTaskRunning;
      ::SelectObject(draw->nmcd.hdc, bold ? m_boldFont : m_normalFont);
      // The list uses the font just selected only if it is told so with this value.
      return CDRF_NEWFONT;
    }
    if (draw->iSubItem == 1) {
      DrawProgress(draw, task);
      // The bar fills the whole cell, so the list must not draw its own content over it.
      return CDRF_SKIPDEFAULT;
    }
    return CDRF_DODEFAULT;
  }
  default:
    return CDRF_DODEFAULT;
  }
}

// The bar is inset by 3 at each side and 4 at top and bottom. A cell from 0 to 106 leaves a width
// of 100, so position 20 in the range 0 to 50 fills 40 and ends at 43.
RECT CTaskView::BarFillRect(const RECT &cell, int low, int high, int position)
{
  RECT inner = cell;
  ::InflateRect(&inner, -3, -4);
  RECT fill = inner;
  // An empty or reversed range skips the division and leaves the bar full.
  if (low < high) {
    const int width = inner.right - inner.left;
    // A position below the range gives an empty bar, never one that grows to the left.
    fill.right = inner.left + std::max(0, ::MulDiv(position - low, width, high - low));
  }
  // A position above the range stops at the right edge.
  fill.right = std::min(fill.right, inner.right);
  return fill;
}

void CTaskView::DrawProgress(NMLVCUSTOMDRAW *draw, ITask *task)
{
  HDC dc = draw->nmcd.hdc;
  const int position = task->GetPosition();
  const COLORREF colour = task->GetColour();
  int low = 0, high = 0;
  task->GetRange(&low, &high);
  const COLORREF window = ::GetSysColor(COLOR_WINDOW);
  const COLORREF bar = colour == kTaskDefaultColour ? ::GetSysColor(COLOR_MENUHILIGHT) : colour;
  COLORREF background = GetEffectiveBackgroundColour();

  RECT cell{};
  if (!m_list->GetSubItemRect(static_cast<int>(draw->nmcd.dwItemSpec), 1, cell, LVIR_BOUNDS))
    cell = draw->nmcd.rc;
  RECT inner = cell;
  ::InflateRect(&inner, -3, -4);
  const RECT fill = BarFillRect(cell, low, high, position);

  if (m_list->GetFullRowSelect() && (draw->nmcd.uItemState & CDIS_SELECTED))
    background = ::GetSysColor((draw->nmcd.uItemState & CDIS_FOCUS) ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  // An opaque text call with no text fills the cell with the background colour, so no brush has to
  // be made.
  const COLORREF oldBk = ::SetBkColor(dc, background);
  ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &cell, nullptr, 0, nullptr);
  ::SetBkColor(dc, oldBk);

  // The stock DC pen takes its colour from the device context, so no pen has to be created or
  // deleted. The old pen, colour and brush are put back at the end.
  HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(DC_PEN));
  const COLORREF oldPenColour =
      ::SetDCPenColor(dc, colour == kTaskDefaultColour ? ::ColorAdjustLuma(window, -300, TRUE)
                                                       : ::ColorAdjustLuma(bar, -100, TRUE));
  // With no brush the rectangle below draws only its outline and keeps the gradient inside it.
  HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));

  aur::gdi::FillGradientRectV(dc, inner, ::ColorAdjustLuma(window, -200, TRUE), window, 75);
  RECT outline = inner;
  ::InflateRect(&outline, 1, 1);
  ::Rectangle(dc, outline.left, outline.top, outline.right, outline.bottom);

  IActivity *activity = task->GetActivity();
  if (!activity->IsActive()) {
    if (fill.right > fill.left)
      aur::gdi::FillGradientRectV(dc, fill, bar, ::ColorAdjustLuma(bar, 650, TRUE), 50);
  } else {
    // Any style but 1 counts as 0, which also keeps the index into the two patterns in range.
    const int style = activity->GetStyle() == 1 ? 1 : 0;
    RECT area = fill;
    if (style == 1) {
      area = outline;
      ::InflateRect(&area, -1, -1);
    } else {
      // With a null pen Rectangle stops one pixel short at the right and bottom, so the edges are
      // moved out to cover the fill.
      area.right += 1;
    }
    area.bottom += 1;
    ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    // Without a pattern the null brush stays selected and nothing is drawn over the background.
    if (m_patterns[style])
      ::SelectObject(dc, m_patterns[style]);
    const int tick = activity->NextTick();
    // Moving the brush origin shifts the stripes sideways by the tick. The remainder keeps its
    // sign in C++, so 16 is added to get 0 to 15: a tick of -3 gives 13. The vertical origin
    // follows the bar's top, so the stripes look alike in every row.
    POINT oldOrigin{};
    ::SetBrushOrgEx(dc, ((tick % 16) + 16) % 16, ((area.top % 16) + 16) % 16, &oldOrigin);
    ::Rectangle(dc, area.left, area.top, area.right, area.bottom);
    ::SetBrushOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
  }

  ::SelectObject(dc, oldBrush);
  ::SetDCPenColor(dc, oldPenColour);
  ::SelectObject(dc, oldPen);
}
