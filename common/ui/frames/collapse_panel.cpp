/*
 * Keeps an ordered list of children and mirrors it as sections of the container that shares the
 * panel's window. Children may be added before that window exists: they are only listed, and
 * CreateHandle builds their sections in list order. Once there is a window, adding or removing a
 * child changes its section at once. Measure works from the same list, and EndUpdate has the
 * container lay out its sections.
 */
#include "ui/frames/collapse_panel.h"

#include <algorithm>

ATL::CWndClassInfo &CAurCollapsePanel::GetWndClassInfo()
{
  static ATL::CWndClassInfo info = KitWindowClassInfo(L"AurCollapseContainer");
  return info;
}

CAurCollapsePanel::CAurCollapsePanel()
{
  SetPreferredWidth(64);
  SetPreferredHeight(64);
  m_style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  SetTabStop(true);
  m_container->LoadGlyphs(CAurCollapseContainer::kCollapsedGlyph, CAurCollapseContainer::kExpandedGlyph);
}

CAurCollapsePanel::~CAurCollapsePanel()
{
  // The window (and the children's windows in it) go first, then the children.
  ReleaseWindow();
  // Swapped out first, so that a call back into the panel during Destroy would find an empty list
  // instead of changing the one being walked.
  std::vector<IAurWindow *> children;
  children.swap(m_children);
  for (IAurWindow *child : children)
    child->Destroy();
}

void CAurCollapsePanel::SetBackgroundColor(COLORREF colour)
{
  CAurWindow::SetBackgroundColor(colour);
  m_container->SetBackgroundColour(colour);
}

int CAurCollapsePanel::AddChild(IAurWindow *child)
{
  if (!child)
    return GetChildCount();
  // A null or repeated child changes nothing and returns the present count.
  if (std::find(m_children.begin(), m_children.end(), child) != m_children.end())
    return GetChildCount();
  AdoptChild(child);
  m_children.push_back(child);
  if (::IsWindow(m_hWnd))
    AddChildSection(child);
  return GetChildCount();
}

void CAurCollapsePanel::RemoveChild(IAurWindow *child)
{
  auto found = std::find(m_children.begin(), m_children.end(), child);
  if (found == m_children.end())
    return;
  if (::IsWindow(m_hWnd)) {
    // The section is looked up by the child's window handle, so it has to go before that window is
    // destroyed.
    m_container->RemoveSection(child->GetHwnd());
    child->DestroyWindow();
  }
  m_children.erase(found);
  ReleaseChild(child);
}

void CAurCollapsePanel::RemoveAllChildren()
{
  while (!m_children.empty())
    RemoveChild(m_children.front());
}

bool CAurCollapsePanel::FindChild(IAurWindow *child, int *index)
{
  auto found = std::find(m_children.begin(), m_children.end(), child);
  // The index is written only when the child is found, and the caller may pass null for it.
  if (!child || found == m_children.end())
    return false;
  if (index)
    *index = static_cast<int>(found - m_children.begin());
  return true;
}

IAurWindow *CAurCollapsePanel::GetChildAt(int index)
{
  return index >= 0 && index < GetChildCount() ? m_children[index] : nullptr;
}

HWND CAurCollapsePanel::CreateNativeWindow(HWND parent)
{
  const DWORD style = m_style ? m_style : 0x56000000;
  // WS_EX_CONTROLPARENT lets dialog keyboard navigation go into the children's windows.
  HWND hwnd = BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), GetText(), style,
                               m_exStyle | WS_EX_CONTROLPARENT, 0U);
  if (hwnd) {
    m_container->AttachWindow(hwnd);
    m_container->SetFlags(0x84);
    ::InvalidateRect(hwnd, nullptr, TRUE);
  }
  return hwnd;
}

HWND CAurCollapsePanel::CreateHandle(HWND parent)
{
  HWND hwnd = CreateNativeWindow(parent);
  if (!hwnd)
    return nullptr;
  ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetHandle()), FALSE);
  // Applied at each creation, so it replaces a colour set earlier; the override passes it to the
  // container too.
  SetBackgroundColor(0xCECCCA);
  RebuildSections(true);
  return hwnd;
}

// With add false the sections go but the child list stays, so a later call with true can bring
// them back.
void CAurCollapsePanel::RebuildSections(bool add)
{
  m_container->DeleteAllSections();
  if (add)
    for (IAurWindow *child : m_children)
      AddChildSection(child);
}

int CAurCollapsePanel::AddChildSection(IAurWindow *child)
{
  // The child's window must exist before it is sized and handed to the container. A child without
  // a layout item starts at size 0 by 0.
  child->Create(m_hWnd);
  IAurLayoutableItem *item = child->GetLayoutItem();
  SIZE size{0, 0};
  if (item) {
    item->Measure();
    size = item->GetDesiredSize();
  }
  ::SetWindowPos(child->GetHwnd(), nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  return m_container->AddSection(child->GetHwnd(), child->GetText(), -1, CLR_INVALID);
}

// BeginUpdate is empty, so this needs no matching call before it and can be used alone after
// sections change.
void CAurCollapsePanel::EndUpdate()
{
  m_container->RecalcMetrics();
  m_container->LayoutSections();
  m_container->UpdateScrollBar();
  m_container->UpdateScrollBar();
}

void CAurCollapsePanel::InvalidateLayout()
{
  for (IAurWindow *child : m_children)
    if (IAurLayoutableItem *item = child->GetLayoutItem())
      item->InvalidateLayout();
}

// Children count at full height, whether rolled up or not; one without a layout item adds nothing,
// not even a header. Sizes 100x40 and 150x60 with header height 20 and margins 5 give width 150 +
// 10 = 160 and height 62 + 82 + 10 = 154. The preferred size is the lower limit.
void CAurCollapsePanel::Measure()
{
  int width = 0;
  int height = 0;
  for (IAurWindow *child : m_children) {
    IAurLayoutableItem *item = child->GetLayoutItem();
    if (!item)
      continue;
    item->Measure();
    const SIZE size = item->GetDesiredSize();
    width = std::max<int>(width, size.cx);
    height += size.cy + m_container->GetHeaderHeightWithImage() + 2;
  }
  width += 2 * m_container->GetMarginX();
  height += 2 * m_container->GetMarginY();
  SetDesiredSize(std::max(width, GetPreferredWidth()), std::max(height, GetPreferredHeight()));
}
