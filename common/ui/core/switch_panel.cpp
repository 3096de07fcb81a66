/*
 * Keeps one child page visible at a time and tracks it by an index that is corrected whenever
 * pages are inserted or removed. Activation shows the new page before hiding the old one, then
 * makes the active page the focus child. Until the panel has a native window showing does nothing,
 * and creating the children makes the active page visible. Layout covers the hidden pages too.
 */
#include "ui/core/switch_panel.h"

#include <algorithm>

int CAurSwitchPanel::AddChild(IAurWindow *page)
{
  if (!page)
    return GetChildCount();
  // Hidden before it joins, so that a new page does not appear over the active one.
  page->SetVisible(false);
  const int result = CAurPanelBase::AddChild(page);
  if (GetChildCount() == 1)
    Activate(0);
  return result;
}

int CAurSwitchPanel::InsertChild(int index, IAurWindow *page)
{
  if (!page)
    return -1;
  page->SetVisible(false);
  IAurWindow *active = GetActivePage();
  const int used = CAurPanelBase::InsertChild(index, page);
  int activeNow = -1;
  // The page is looked up by pointer because its index may have shifted: with page 1 active, an
  // insert at 0 moves it to 2. Storing the new index first makes Activate take its same-index
  // branch, which hides nothing.
  if (active && FindChild(active, &activeNow)) {
    // The active page keeps its place in the order; only its index may have moved.
    m_activeIndex = activeNow;
    Activate(activeNow);
  } else {
    Activate(used);
  }
  return used;
}

void CAurSwitchPanel::RemoveChild(IAurWindow *page)
{
  int index = 0;
  if (!FindChild(page, &index))
    return;
  // Removing a page in front of the active one moves the index alone: active 2 becomes 1 when page
  // 0 goes.
  if (index < m_activeIndex) {
    --m_activeIndex;
  } else if (index == m_activeIndex) {
    if (m_activeIndex > 0) {
      ShowPage(m_activeIndex - 1);
      HidePage(m_activeIndex);
      // Lowered after both calls, since they still use the numbering from before the removal.
      --m_activeIndex;
    } else if (GetChildCount() >= 2) {
      // Index 0 names the next page once this one is gone.
      ShowPage(1);
      HidePage(0);
    } else {
      HidePage(0);
      m_activeIndex = -1;
    }
  }
  CAurPanelBase::RemoveChild(page);
  // The index already fits the shortened list, so the active page can be looked up only after the
  // base has removed the child.
  SetFocusChild(GetActivePage());
}

void CAurSwitchPanel::RemoveAllChildren()
{
  HidePage(m_activeIndex);
  CAurPanelBase::RemoveAllChildren();
  m_activeIndex = -1;
  SetFocusChild(nullptr);
}

void CAurSwitchPanel::SetEnabled(bool enabled)
{
  CAurPanelBase::SetEnabled(enabled);
  // Pages follow whatever kind of window they are.
  ForEachChild([enabled](int, IAurWindow *page) {
    page->SetEnabled(enabled);
    return true;
  });
}

bool CAurSwitchPanel::GetClientArea(RECT *rect)
{
  if (!CAurPanelBase::GetClientArea(rect))
    return false;
  if (rect) {
    const int margin = GetMargin();
    rect->left += margin;
    rect->top += margin;
    rect->right -= margin;
    rect->bottom -= margin;
  }
  return true;
}

void CAurSwitchPanel::InvalidateLayout()
{
  ForEachChild([](int, IAurWindow *page) {
    page->GetLayoutItem()->InvalidateLayout();
    return true;
  });
}

void CAurSwitchPanel::Measure()
{
  // As large as the largest page.
  int width = m_preferredWidth, height = m_preferredHeight;
  const int margin = GetMargin();
  ForEachChild([&](int, IAurWindow *page) {
    IAurLayoutableItem *item = page->GetLayoutItem();
    item->Measure();
    const SIZE size = item->GetDesiredSize();
    // Adds back the margins that GetClientArea takes off: a page 100 wide with margin 5 needs 110,
    // which wins over a preferred width of 80.
    width = std::max<int>(width, size.cx + 2 * margin);
    height = std::max<int>(height, size.cy + 2 * margin);
    return true;
  });
  SetDesiredSize(width, height);
}

void CAurSwitchPanel::ArrangeChildren(int flags)
{
  RECT client = {0, 0, 0, 0};
  GetClientArea(&client);
  ForEachChild([&](int, IAurWindow *page) {
    // The lowest flag bit is withheld from the pages.
    page->GetLayoutItem()->Arrange(client, flags & ~1);
    return true;
  });
}

void CAurSwitchPanel::CreateChildren(HWND parent)
{
  CAurPanelBase::CreateChildren(parent);
  ShowPageWindow(m_activeIndex);
}

void CAurSwitchPanel::DestroyChildren()
{
  // The index is kept, so creating the children again shows the same page.
  HidePage(m_activeIndex);
  CAurPanelBase::DestroyChildren();
}

void CAurSwitchPanel::ShowPageWindow(int index)
{
  if (::IsWindow(m_hWnd) && IsPageIndex(index))
    GetChildAt(index)->SetVisible(true);
}

void CAurSwitchPanel::ShowPage(int index)
{
  if (!::IsWindow(m_hWnd) || !IsPageIndex(index))
    return;
  // A page that changed while hidden is measured and placed again each time it is shown.
  RECT client = {0, 0, 0, 0};
  GetClientArea(&client);
  IAurWindow *page = GetChildAt(index);
  IAurLayoutableItem *item = page->GetLayoutItem();
  item->InvalidateLayout();
  item->Measure();
  item->Arrange(client, 0);
  page->SetVisible(true);
}

void CAurSwitchPanel::HidePage(int index)
{
  // Unlike ShowPage this needs no native window, and an index of -1 is ignored.
  if (IsPageIndex(index))
    GetChildAt(index)->SetVisible(false);
}

IAurWindow *CAurSwitchPanel::GetActivePage()
{
  return IsPageIndex(m_activeIndex) ? GetChildAt(m_activeIndex) : nullptr;
}

void CAurSwitchPanel::SetActivePage(IAurWindow *page)
{
  int index = 0;
  if (FindChild(page, &index))
    Activate(index);
}

void CAurSwitchPanel::Activate(int index)
{
  if (!IsPageIndex(index)) {
    m_activeIndex = -1;
  } else if (index == m_activeIndex) {
    ShowPage(index);
  } else {
    ShowPage(index);
    HidePage(m_activeIndex);
    m_activeIndex = index;
  }
  SetFocusChild(GetActivePage());
}
