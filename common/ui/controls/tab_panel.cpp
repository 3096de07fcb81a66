/*
 * A native tab control and an inner switch panel are kept in step here: the switch panel holds the
 * pages, and tab i belongs to page i. The switch panel exists from construction, so pages can be
 * added before there is a window; OnCreated then makes their tabs. Adding, removing and selecting
 * therefore touch the switch panel first and the native control when its window exists. A click on
 * a tab takes the other way: the reflected notification moves the switch panel and then raises
 * SelectionChanged.
 */
#include "ui/controls/tab_panel.h"

#include <commctrl.h>

CAurTabPanel::CAurTabPanel()
{
  m_horizontalAlignment = 3;
  m_verticalAlignment = 3;
  SetPreferredWidth(120);
  SetPreferredHeight(80);
  m_horizontalStretch = 1;
  m_verticalStretch = 1;
  SetTabStop(true);
  m_style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS | TCS_TOOLTIPS | TCS_HOTTRACK;
  // Lets dialog keyboard navigation go into the controls on the pages.
  m_exStyle |= WS_EX_CONTROLPARENT;
  m_pages = new CAurSwitchPanel;
  m_pages->SetVisible(true);
  m_pages->SetParent(this);
}

CAurTabPanel::~CAurTabPanel()
{
  // The window goes first, because DestroyChildren still works through m_pages.
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  m_pages->Destroy();
}

HWND CAurTabPanel::CreateNativeWindow(HWND parent)
{
  return BaseImpl::Create(parent, rcDefault, nullptr, m_style, m_exStyle, 0U);
}

void CAurTabPanel::CreateChildren(HWND parent)
{
  m_pages->Create(parent);
}

void CAurTabPanel::DestroyChildren()
{
  m_pages->DestroyWindow();
  CAurWindow::DestroyChildren();
}

// Makes the tabs for pages added before the window existed. Redraw is off meanwhile, so the row is
// not painted once per tab.
void CAurTabPanel::OnCreated()
{
  ::SendMessageW(m_hWnd, WM_SETREDRAW, FALSE, 0);
  for (int i = 0; i < m_pages->GetChildCount(); ++i)
    InsertTab(i, m_pages->GetChildAt(i));
  ::SendMessageW(m_hWnd, WM_SETREDRAW, TRUE, 0);
  if (m_pages->GetActiveIndex() >= 0)
    ::SendMessageW(m_hWnd, TCM_SETCURSEL, static_cast<WPARAM>(m_pages->GetActiveIndex()), 0);
}

// Setting a null list returns the one attached before, so one message both detaches it and yields
// the handle; a tab control does not free its list.
LRESULT CAurTabPanel::OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  // The image list the panel made for its tab icons goes with the window.
  if (HIMAGELIST list = reinterpret_cast<HIMAGELIST>(::SendMessageW(m_hWnd, TCM_SETIMAGELIST, 0, 0)))
    ImageList_Destroy(list);
  bHandled = FALSE;
  return 0;
}

// Returns the icon's index in the list, or -1, which shows no picture. The list is made for the
// first real icon, and index -1 in ImageList_ReplaceIcon appends a copy.
int CAurTabPanel::AddTabIcon(HICON icon)
{
  if (!icon)
    return -1;
  auto list = reinterpret_cast<HIMAGELIST>(::SendMessageW(m_hWnd, TCM_GETIMAGELIST, 0, 0));
  if (!list) {
    list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 4);
    if (!list)
      return -1;
    ::SendMessageW(m_hWnd, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list));
  }
  return ImageList_ReplaceIcon(list, -1, icon);
}

void CAurTabPanel::InsertTab(int index, IAurWindow *page)
{
  const wchar_t *text = page->GetText();
  TCITEMW item{};
  item.mask = TCIF_IMAGE | TCIF_PARAM;
  // Without TCIF_TEXT the control ignores pszText, so an untitled page gets a tab with no label.
  if (text && *text) {
    item.mask |= TCIF_TEXT;
    item.pszText = const_cast<wchar_t *>(text);
  }
  item.iImage = AddTabIcon(page->GetIcon());
  item.lParam = reinterpret_cast<LPARAM>(page);
  ::SendMessageW(m_hWnd, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

int CAurTabPanel::AddChild(IAurWindow *page)
{
  if (!page)
    return -1;
  const int index = m_pages->AddChild(page);
  if (::IsWindow(m_hWnd) && index >= 0) {
    InsertTab(index, page);
    if (m_pages->GetActiveIndex() == index)
      ::SendMessageW(m_hWnd, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  return index;
}

void CAurTabPanel::RemoveChild(IAurWindow *page)
{
  // The index must be found before the removal; afterwards the page could no longer be matched to
  // its tab.
  int index = -1;
  if (!page || !m_pages->FindChild(page, &index))
    return;
  m_pages->RemoveChild(page);
  if (::IsWindow(m_hWnd)) {
    ::SendMessageW(m_hWnd, TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
    ::SendMessageW(m_hWnd, TCM_SETCURSEL, static_cast<WPARAM>(m_pages->GetActiveIndex()), 0);
  }
}

void CAurTabPanel::SetEnabled(bool enabled)
{
  CAurWindow::SetEnabled(enabled);
  m_pages->SetEnabled(enabled);
}

HWND CAurTabPanel::SetFocus()
{
  if (IAurWindow *page = GetSelectedPage())
    return page->SetFocus();
  return CAurWindow::SetFocus();
}

int CAurTabPanel::GetPageIndex(IAurWindow *page)
{
  int index = -1;
  return page && m_pages->FindChild(page, &index) ? index : -1;
}

IAurWindow *CAurTabPanel::GetPage(int index)
{
  if (index < 0 || index >= m_pages->GetChildCount())
    return nullptr;
  return m_pages->GetChildAt(index);
}

// Asks the native control, so the answer is null before the window exists; no selection gives -1,
// which GetPage also turns into null.
IAurWindow *CAurTabPanel::GetSelectedPage()
{
  if (!::IsWindow(m_hWnd))
    return nullptr;
  return GetPage(static_cast<int>(::SendMessageW(m_hWnd, TCM_GETCURSEL, 0, 0)));
}

void CAurTabPanel::ActivatePageOf(IAurWindow *page)
{
  const int index = GetPageIndex(page);
  if (index >= 0)
    SetActivePage(index);
}

void CAurTabPanel::SetActivePage(int index)
{
  if (index < 0)
    return;
  // TCM_SETCURSEL sends no TCN_SELCHANGE, so the page is switched here and SelectionChanged is not
  // raised.
  m_pages->SetActiveIndex(index);
  if (::IsWindow(m_hWnd))
    ::SendMessageW(m_hWnd, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void CAurTabPanel::Measure()
{
  IAurLayoutableItem *item = m_pages->GetLayoutItem();
  item->Measure();
  const SIZE inner = item->GetDesiredSize();
  RECT rect{0, 0, inner.cx, inner.cy};
  if (::IsWindow(m_hWnd))
    ::SendMessageW(m_hWnd, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&rect));
  // The 6 and 8 are twice the 3 and 4 that OnSize takes off each side: without a window, a 100 x
  // 50 page asks for 106 x 58.
  SetDesiredSize(rect.right - rect.left + 6, rect.bottom - rect.top + 8);
  SetFlag(kAurWindowNeedsMeasure, false);
}

void CAurTabPanel::OnSize(UINT, SIZE)
{
  if (::SendMessageW(m_hWnd, TCM_GETCURSEL, 0, 0) != m_pages->GetActiveIndex())
    ::SendMessageW(m_hWnd, TCM_SETCURSEL, static_cast<WPARAM>(m_pages->GetActiveIndex()), 0);
  RECT rect{};
  if (!GetClientArea(&rect) || ::IsRectEmpty(&rect))
    return;
  ::SendMessageW(m_hWnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&rect));
  ::InflateRect(&rect, -3, -4);
  // A tiny area turns inside out when shrunk: 0..4 becomes 3..1, and right is raised to 3 for an
  // empty width.
  if (rect.right < rect.left)
    rect.right = rect.left;
  if (rect.bottom < rect.top)
    rect.bottom = rect.top;
  m_pages->GetLayoutItem()->Arrange(rect, 0);
}

LRESULT CAurTabPanel::OnSizeMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &)
{
  if (m_flags & kAurWindowCreating)
    return 0;
  // The native control must take the new size first, since OnSize asks it for the display area.
  DefWindowProc(uMsg, wParam, lParam);
  OnSize(static_cast<UINT>(wParam),
         SIZE{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
  return 0;
}

LRESULT CAurTabPanel::OnSelChanging(int, NMHDR *, BOOL &)
{
  if (SelectionChanging.HasHandlers())
    SelectionChanging.Raise(
        CWin32Args(this, static_cast<uint32_t>(::SendMessageW(m_hWnd, TCM_GETCURSEL, 0, 0))));
  // Zero lets the change go ahead; handlers get the old index but cannot stop it.
  return 0;
}

LRESULT CAurTabPanel::OnSelChange(int, NMHDR *, BOOL &)
{
  const auto index = static_cast<int>(::SendMessageW(m_hWnd, TCM_GETCURSEL, 0, 0));
  // The native selection has already moved; switching the page before the event lets handlers see
  // the new one.
  m_pages->SetActiveIndex(index);
  SelectionChanged.Raise(CWin32Args(this, static_cast<uint32_t>(index)));
  return 0;
}
