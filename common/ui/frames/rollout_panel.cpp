/*
 * Keeps one rollout item per child in a vector and mirrors that order in the column that shares
 * the panel's window. Until the window exists, adding a child just extends the vector; OnCreated
 * then builds the rollouts together, and later insertions build theirs at once. Removal runs
 * backwards: out of the column, hooks off, window destroyed, child released, item deleted. Lookups
 * by child pass through IndexOfChild and GetItem, which turn an unknown child into -1 and then
 * into null.
 */
#include "ui/frames/rollout_panel.h"

#include <algorithm>

ATL::CWndClassInfo &CAurRolloutPanel::GetWndClassInfo()
{
  // Static because ATL stores the registration in this structure and every window of the class
  // shares it.
  static ATL::CWndClassInfo info = KitWindowClassInfo(L"AurRolloutContainer");
  return info;
}

CAurRolloutPanel::CAurRolloutPanel()
{
  SetPreferredWidth(320);
  SetPreferredHeight(200);
  m_style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  SetTabStop(true);
}

CAurRolloutPanel::~CAurRolloutPanel()
{
  // The rollouts are child windows of the panel's: they go with it, before their objects.
  for (CAurRolloutItem *item : m_items)
    item->ReleaseHooks();
  // The base destructor releases the window too, but by then m_items would be gone; the window has
  // to go while the items still exist.
  ReleaseWindow();
  std::vector<CAurRolloutItem *> items;
  // Emptying the member first means that a child calling back into the panel during its
  // destruction finds no items instead of half-deleted ones.
  items.swap(m_items);
  for (CAurRolloutItem *item : items) {
    if (IAurWindow *child = item->GetChild())
      child->Destroy();
    delete item;
  }
}

CAurRolloutItem *CAurRolloutPanel::GetItem(int index) const
{
  // Accepts the -1 of IndexOfChild, so callers can nest the two and test once for null.
  return index >= 0 && index < static_cast<int>(m_items.size()) ? m_items[index] : nullptr;
}

int CAurRolloutPanel::IndexOfChild(IAurWindow *child) const
{
  for (size_t i = 0; i < m_items.size(); ++i)
    if (child && m_items[i]->GetChild() == child)
      return static_cast<int>(i);
  return -1;
}

void CAurRolloutPanel::BuildRollout(CAurRolloutItem *item, int index)
{
  item->CreateRolloutWindow(m_hWnd);
  item->SetUpRollout();
  m_container->InsertRollout(index, *item);
}

void CAurRolloutPanel::DropRollout(CAurRolloutItem *item)
{
  // Without windows the column holds nothing of this item, so there is nothing to undo.
  if (::IsWindow(m_hWnd) && ::IsWindow(*item)) {
    m_container->RemoveRollout(*item);
    item->ReleaseHooks();
    ::DestroyWindow(*item);
  }
}

int CAurRolloutPanel::AddChild(IAurWindow *child)
{
  return InsertChild(GetChildCount(), child);
}

int CAurRolloutPanel::InsertChild(int index, IAurWindow *child)
{
  if (!child)
    return -1;
  // The index returned may differ from the one asked for: with three children, 9 becomes 3 and -1
  // becomes 0.
  index = std::clamp(index, 0, GetChildCount());
  AdoptChild(child);
  auto *item = new CAurRolloutItem(this, child);
  m_items.insert(m_items.begin() + index, item);
  if (::IsWindow(m_hWnd))
    BuildRollout(item, index);
  return index;
}

void CAurRolloutPanel::RemoveChild(IAurWindow *child)
{
  const int index = IndexOfChild(child);
  if (index < 0)
    return;
  CAurRolloutItem *item = m_items[index];
  DropRollout(item);
  // Here the child outlives its rollout and is released, whereas the panel's destructor destroys
  // it.
  ReleaseChild(child);
  m_items.erase(m_items.begin() + index);
  delete item;
}

void CAurRolloutPanel::RemoveAllChildren()
{
  // InsertChild refuses null, so every front child is found and each pass shortens the list.
  while (!m_items.empty())
    RemoveChild(m_items.front()->GetChild());
}

bool CAurRolloutPanel::FindChild(IAurWindow *child, int *index)
{
  const int found = IndexOfChild(child);
  if (found < 0)
    return false;
  if (index)
    *index = found;
  return true;
}

IAurWindow *CAurRolloutPanel::GetChildAt(int index)
{
  CAurRolloutItem *item = GetItem(index);
  return item ? item->GetChild() : nullptr;
}

HWND CAurRolloutPanel::CreateNativeWindow(HWND parent)
{
  const DWORD style = m_style ? m_style : 0x56000000;
  const DWORD exStyle = (m_exStyle ? m_exStyle : 0x10200) | WS_EX_CONTROLPARENT;
  HWND hwnd =
      BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), GetText(), style, exStyle, 0U);
  // The column is attached after creation, since OnContainerMessage forwards messages just when
  // the column's window is the panel's own.
  if (hwnd)
    m_container->AttachWindow(hwnd);
  return hwnd;
}

void CAurRolloutPanel::OnCreated()
{
  CAurWindow::OnCreated();
  RebuildRollouts(true);
}

void CAurRolloutPanel::RebuildRollouts(bool create)
{
  // Emptying the column first prevents a second build from listing a rollout twice. With create
  // false, this is all that happens.
  m_container->RemoveAllRollouts();
  if (!create || !::IsWindow(m_hWnd))
    return;
  // Three passes, so that all rollout windows exist before any is set up, and all are set up
  // before the column lays them out.
  for (CAurRolloutItem *item : m_items)
    item->CreateRolloutWindow(m_hWnd);
  for (CAurRolloutItem *item : m_items)
    item->SetUpRollout();
  for (CAurRolloutItem *item : m_items)
    m_container->AddRollout(*item);
}

void CAurRolloutPanel::ExpandChild(IAurWindow *child, bool expand)
{
  if (CAurRolloutItem *item = GetItem(IndexOfChild(child)))
    item->Expand(expand);
}

bool CAurRolloutPanel::IsChildExpanded(IAurWindow *child, bool *expanded) const
{
  CAurRolloutItem *item = GetItem(IndexOfChild(child));
  if (!item || !expanded)
    return false;
  *expanded = item->IsExpanded();
  return true;
}

void CAurRolloutPanel::SetChildTitle(IAurWindow *child, const wchar_t *text)
{
  CAurRolloutItem *item = GetItem(IndexOfChild(child));
  if (!item)
    return;
  // Once the button has a window its text is the visible title; before that, the text is left with
  // the child.
  if (::IsWindow(item->GetButton()))
    ::SetWindowTextW(item->GetButton(), text ? text : L"");
  else
    child->SetText(text);
}

void CAurRolloutPanel::EndUpdate()
{
  // Layout has to be switched on again before Relayout, which catches up on the changes made since
  // BeginUpdate.
  m_container->SetLayoutEnabled(true);
  m_container->Relayout();
}

void CAurRolloutPanel::InvalidateLayout()
{
  for (CAurRolloutItem *item : m_items)
    if (IAurWindow *child = item->GetChild())
      if (IAurLayoutableItem *layout = child->GetLayoutItem())
        layout->InvalidateLayout();
}

void CAurRolloutPanel::Measure()
{
  // The preferred width is the lower bound and the widest child can raise it. With children of 300
  // and 350, a preferred 320 and an edge of 2, the result is 350 + 20 = 370. The height stays the
  // preferred one, since the column scrolls.
  int width = GetPreferredWidth();
  for (CAurRolloutItem *item : m_items) {
    IAurWindow *child = item->GetChild();
    IAurLayoutableItem *layout = child ? child->GetLayoutItem() : nullptr;
    if (!layout)
      continue;
    layout->Measure();
    width = std::max<int>(width, layout->GetDesiredSize().cx);
  }
  SetDesiredSize(width + 10 * ::GetSystemMetrics(SM_CXEDGE), GetPreferredHeight());
}
