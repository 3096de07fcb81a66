/*
 * Keeps a tab bar and a switch panel in step by position: the page at an index belongs to the tab
 * at the same index, so each page added, inserted or removed goes through both. A selection made
 * in the bar arrives as an event, switches the page and is then raised again with this control as
 * its sender. Selection events are turned off while the native windows are made and come back in
 * OnCreated, which then settles one common selection. Calls to the base panel's child methods
 * concern the bar and the switch panel, while the overrides here concern pages.
 */
#include "ui/frames/tab_control.h"

namespace {

// The two property methods hand these keys to the bar unchanged, so the numbers must be the ones
// the bar itself uses.
constexpr int kKeyCloseButton = 4;
constexpr int kKeyScrollButtons = 6;
constexpr int kKeyTabPosition = 19;
// The page area's edge leaves out the side next to the tabs.
constexpr int kEdgesTabsAbove = BF_FLAT | BF_LEFT | BF_RIGHT | BF_BOTTOM;
constexpr int kEdgesTabsBelow = BF_FLAT | BF_LEFT | BF_TOP | BF_RIGHT;

} // namespace

CAurTabControl::CAurTabControl() : m_bar(new CAurTabBar), m_pages(new CAurSwitchPanel)
{
  // Virtual calls made here run this class's versions, even if a derived class overrides them.
  SetCloseButton(false);
  SetScrollButtons(true);
  // Set on the bar directly: SetTabPosition would take out children not yet added, or return early
  // without placing them.
  m_bar->SetTabPosition(aur::frames::kTabStripBottom);
  SetFocusPageOnClick(true);
  SetPaddingSides(0);

  m_pages->SetHorizontalAlignment(3);
  m_pages->SetVerticalAlignment(3);
  m_pages->SetHorizontalStretch(1);
  m_pages->SetVerticalStretch(1);
  m_pages->SetOuterEdge(kAurEdgeSunken);
  m_pages->SetVisible(true);
  m_bar->SetHorizontalAlignment(3);
  m_bar->SetHorizontalStretch(1);
  m_bar->SetStripOutline(true);
  m_bar->SetVisible(true);

  // Clearing first leaves this control as the bar's sole handler.
  m_bar->SelectionChangedEvent.Clear();
  m_bar->SelectionChangedEvent.Add(aur::MakeEventHandler(this, &CAurTabControl::OnTabSelectionChanged));
  m_bar->SelectionChangingEvent.Clear();
  m_bar->SelectionChangingEvent.Add(aur::MakeEventHandler(this, &CAurTabControl::OnTabSelectionChanging));
  m_bar->TabCloseEvent.Clear();
  m_bar->TabCloseEvent.Add(aur::MakeEventHandler(this, &CAurTabControl::OnTabClose));
  m_bar->ContextMenuEvent.Clear();
  m_bar->ContextMenuEvent.Add(aur::MakeEventHandler(this, &CAurTabControl::OnTabContextMenu));
  PlaceChildren(m_bar->GetTabPosition());
  SetFocusChild(m_pages);
}

CAurTabControl::~CAurTabControl()
{
  // The container deletes the bar and the pages; the bar must not call back into this
  // object while its window goes.
  m_bar->SelectionChangedEvent.Clear();
  m_bar->SelectionChangingEvent.Clear();
  m_bar->TabCloseEvent.Clear();
  m_bar->ContextMenuEvent.Clear();
  SelectionChangedEvent.Clear();
  SelectionChangingEvent.Clear();
  TabCloseEvent.Clear();
  TabContextMenuEvent.Clear();
}

void CAurTabControl::PlaceChildren(int position)
{
  const bool below = (position & aur::frames::kTabStripBottom) != 0;
  m_pages->SetRow(below ? 0 : 1);
  m_bar->SetRow(below ? 1 : 0);
  m_pages->SetEdgeFlags(below ? kEdgesTabsBelow : kEdgesTabsAbove);
  // The base call is needed because this class's own AddChild would turn the switch panel into a
  // page with a tab.
  CAurPanel::AddChild(m_pages);
  CAurPanel::AddChild(m_bar);
}

void CAurTabControl::SetTabPosition(int value)
{
  if (m_bar->GetTabPosition() == value)
    return;
  // Both children come out first because PlaceChildren adds them again with their new rows.
  CAurPanel::RemoveChild(m_bar);
  CAurPanel::RemoveChild(m_pages);
  m_bar->SetTabPosition(value);
  PlaceChildren(value);
  SetFocusChild(m_pages);
  InvalidateLayout();
  // Before the window exists the layout is only marked stale; afterwards it is redone at once.
  if (::IsWindow(m_hWnd))
    PerformLayout();
}

HWND CAurTabControl::SetFocus()
{
  HWND focused = m_pages->SetFocus();
  // With no page able to take the focus, the control's own window takes it.
  return focused ? focused : CAurWindow::SetFocus();
}

bool CAurTabControl::GetIntProperty(int key, int *value)
{
  if (key == kKeyCloseButton || key == kKeyScrollButtons || key == kKeyTabPosition)
    return m_bar->GetIntProperty(key, value);
  return CAurPanel::GetIntProperty(key, value);
}

bool CAurTabControl::SetIntProperty(int key, int value)
{
  // The tab position moves the control's children as well; the bar's own keys go to the bar.
  if (key == kKeyTabPosition) {
    SetTabPosition(value);
    return true;
  }
  if (key == kKeyCloseButton || key == kKeyScrollButtons)
    return m_bar->SetIntProperty(key, value);
  return CAurPanel::SetIntProperty(key, value);
}

int CAurTabControl::ImageOf(IAurWindow *page)
{
  // -1 stands for a tab without an image.
  HICON icon = page->GetIcon();
  return icon ? m_bar->AddIcon(icon) : -1;
}

int CAurTabControl::AddChild(IAurWindow *page)
{
  return page ? AddPage(page, ImageOf(page)) : -1;
}

int CAurTabControl::AddPage(IAurWindow *page, int image)
{
  if (!page)
    return -1;
  m_pages->AddChild(page);
  return m_bar->AddTab(page->GetText(), image, reinterpret_cast<LONG_PTR>(page),
                       CAurTabBar::kDefaultTabColour);
}

int CAurTabControl::InsertChild(int index, IAurWindow *page)
{
  return page ? InsertPage(index, page, ImageOf(page)) : -1;
}

int CAurTabControl::InsertPage(int index, IAurWindow *page, int image)
{
  if (!page)
    return -1;
  // The tab goes where the panel reports the page, not where the caller asked, so both keep the
  // same order.
  const int at = m_pages->InsertChild(index, page);
  return m_bar->InsertTab(at, page->GetText(), image, reinterpret_cast<LONG_PTR>(page),
                          CAurTabBar::kDefaultTabColour);
}

void CAurTabControl::RemoveChild(IAurWindow *page)
{
  int index = -1;
  if (m_pages->FindChild(page, &index))
    RemovePageAt(index);
}

void CAurTabControl::RemoveAllChildren()
{
  if (m_pages->GetChildCount() > 0)
    m_bar->RemoveAllTabs();
  m_pages->RemoveAllChildren();
}

void CAurTabControl::RemovePageAt(int index)
{
  if (index < 0)
    return;
  IAurWindow *page = m_pages->GetChildAt(index);
  if (!page)
    return;
  // The panel settles which page is active after the removal, and the bar then follows it.
  m_pages->RemoveChild(page);
  m_bar->RemoveTab(index);
  m_bar->SelectTab(m_pages->GetActiveIndex());
}

void CAurTabControl::SetActiveIndex(int index)
{
  m_pages->SetActiveIndex(index);
  m_bar->SelectTab(index);
}

void CAurTabControl::SetActivePage(IAurWindow *page)
{
  int index = -1;
  if (m_pages->FindChild(page, &index))
    SetActiveIndex(index);
}

void CAurTabControl::UpdatePageText(int index)
{
  // The tab got its label when the page was added; a later change of the page's text reaches it
  // through this call.
  if (IAurWindow *page = m_pages->GetChildAt(index))
    m_bar->SetTabText(index, page->GetText());
}

bool CAurTabControl::TabBarHasFocus()
{
  // Without the window test, a bar not yet created and a thread without focus could compare equal,
  // null with null.
  HWND bar = m_bar->GetHwnd();
  return ::IsWindow(bar) && ::GetFocus() == bar;
}

HWND CAurTabControl::CreateNativeWindow(HWND parent)
{
  m_bar->SelectionChangedEvent.SetEnabled(false);
  m_bar->SelectionChangingEvent.SetEnabled(false);
  return CAurPanel::CreateNativeWindow(parent);
}

void CAurTabControl::OnCreated()
{
  CAurPanel::OnCreated();
  m_bar->SelectionChangedEvent.SetEnabled(true);
  m_bar->SelectionChangingEvent.SetEnabled(true);
  m_bar->SelectTab(m_pages->GetActiveIndex());
  // The bar has the last word: whatever tab it really selected decides the page shown.
  m_pages->SetActiveIndex(m_bar->GetCurSel());
}

void CAurTabControl::OnTabSelectionChanged(const CWin32Args &args)
{
  m_pages->SetActiveIndex(m_bar->GetCurSel());
  // Only a mouse selection moves the focus, so someone stepping through the tabs by keyboard stays
  // in the bar.
  if (m_focusPageOnClick && m_bar->IsSelectingByMouse())
    SetFocus();
  CWin32Args raised(this, args.value1, args.value2);
  SelectionChangedEvent.Raise(raised);
}

void CAurTabControl::OnTabSelectionChanging(const CWin32Args &args)
{
  if (!SelectionChangingEvent.HasHandlers())
    return;
  CWin32Args raised(this, args.value1, args.value2);
  SelectionChangingEvent.Raise(raised);
  // The handlers' answer goes back to the bar; with no handlers the bar's own result stays
  // untouched.
  args.result = raised.result;
}

void CAurTabControl::OnTabClose(const CWin32Args &args)
{
  // No page is removed here; the bar just receives the handlers' result.
  CWin32Args raised(this, args.value1, args.value2);
  TabCloseEvent.Raise(raised);
  args.result = raised.result;
}

void CAurTabControl::OnTabContextMenu(const CWin32PosArgs &args)
{
  TabContextMenuEvent.Raise(CWin32PosArgs(this, args.point, args.flags));
}
