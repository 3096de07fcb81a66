/*
 * Splits a client area between two owned panes with a draggable bar, whose place is kept both in
 * pixels and as a proportion of the extent. A negative value marks either one as unknown, and the
 * getters derive it from the other once the extent is known. Dragging, resizing and the setters
 * change these values and end in ArrangePanes, which asks GetChildCellRect for both rectangles and
 * moves the panes in one batch. A collapse changes the state first; if the window is visible, an
 * animation may then send bar positions back as messages before the final layout.
 */
#include "ui/frames/splitter.h"

#include "ui/core/theme.h"

#include <algorithm>
#include <atlgdi.h>
#include <shlwapi.h>
#include <vector>

namespace {

// A hidden pane keeps its last size and place, because neither is touched here.
constexpr UINT kHideFlags =
    SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_HIDEWINDOW; // 0x9F
constexpr UINT kShowFlags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW;                  // 0x54

HCURSOR DefaultArrowCursor()
{
  static const HCURSOR cursor = ::LoadCursorW(nullptr, IDC_ARROW);
  return cursor;
}

// Inverted rectangles count as empty too, for example left 50 with right 40.
bool IsEmptyRect(const RECT &rect)
{
  return rect.right <= rect.left || rect.bottom <= rect.top;
}

} // namespace

ATL::CWndClassInfo &CAurSplitter::GetWndClassInfo()
{
  static ATL::CWndClassInfo info =
      AurWindowClassInfo(L"AurSplitterPanel", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, COLOR_WINDOW);
  return info;
}

COLORREF CAurSplitter::DefaultBarColor()
{
  // The luma change is in tenths of a percent, so -80 gives a slightly darker shade of the button
  // face.
  static const COLORREF colour = ::ColorAdjustLuma(::GetSysColor(COLOR_BTNFACE), -80, TRUE);
  return colour;
}

CAurSplitter::CAurSplitter() : m_barColour(DefaultBarColor())
{
  m_animation = std::make_shared<aur::frames::CAnimationChannel>();
  m_sizingCursor = ::LoadCursorW(nullptr, IDC_SIZENS);
  SetDraggable(true);
  m_horizontalAlignment = 3;
  m_verticalAlignment = 3;
  m_horizontalStretch = 1;
  m_verticalStretch = 1;
  SetBackgroundColor(::GetSysColor(COLOR_BTNFACE));
  m_style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  m_exStyle |= WS_EX_CONTROLPARENT;
}

// Teardown order matters: the animation worker, the window, the panes, then the events. The wait
// is twice the duration but at least 5000 ms: 200 ms of animation still allows 5000, while 3000 ms
// allows 6000.
CAurSplitter::~CAurSplitter()
{
  // The worker never waits for this thread, so it ends within a frame of the stop request.
  StopAnimation(std::max<DWORD>(2 * m_animationDuration, 5000));
  // The window goes first, so that no message reaches a pane being deleted.
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
  // The slot is emptied before the pane is destroyed, so that a call back into the splitter does
  // not find a dying pane.
  if (IAurWindow *first = std::exchange(m_first, nullptr))
    first->Destroy();
  if (IAurWindow *second = std::exchange(m_second, nullptr))
    second->Destroy();
  DragEndEvent.Clear();
  DragEvent.Clear();
  AnimationCompletedEvent.Clear();
}

CAurVSplitterPanel::CAurVSplitterPanel()
{
  // Set directly and not through SetOrientation, as there is no window and no bar position to
  // convert yet.
  m_orientation = kSideBySide;
  m_sizingCursor = ::LoadCursorW(nullptr, IDC_SIZEWE);
}

// --- Panes and cells

HWND CAurSplitter::SetFocus()
{
  HWND focused = nullptr;
  // A collapsed pane is not offered the focus. With both shown, the second gets its chance if the
  // first yields no window; failing that, the splitter takes the focus itself.
  if (m_collapseState == kBothShown) {
    if (m_first)
      focused = m_first->SetFocus();
    if (!focused && m_second)
      focused = m_second->SetFocus();
  } else if (m_collapseState == kFirstOnly) {
    if (m_first)
      focused = m_first->SetFocus();
  } else if (m_second) {
    focused = m_second->SetFocus();
  }
  return focused ? focused : CAurWindow::SetFocus();
}

void CAurSplitter::SetEnabled(bool enabled)
{
  CAurWindow::SetEnabled(enabled);
  if (m_first)
    m_first->SetEnabled(enabled);
  if (m_second)
    m_second->SetEnabled(enabled);
}

// The cell comes from the child's own layout data, on the axis of the split: side by side, column
// 1 and row 0 gives 1; stacked, the same child gives 0. Without layout data the result is -1.
int CAurSplitter::CellIndexOf(IAurWindow *child)
{
  IAurLayoutableItem *item = child ? child->GetLayoutItem() : nullptr;
  if (!item)
    return -1;
  return m_orientation == kSideBySide ? item->GetColumn() : item->GetRow();
}

int CAurSplitter::AddChild(IAurWindow *child)
{
  // A result of 0 stands for the first cell and for a refused child alike.
  if (!child)
    return 0;
  const int index = CellIndexOf(child);
  if (index != 0 && index != 1) {
    // Nobody else holds the child: the builder hands it over and ignores the result.
    child->Destroy();
    return 0;
  }
  // The setter hands back the pane it displaced. Nobody else receives that pointer, so it has to
  // be destroyed here.
  IAurWindow *replaced = index == 0 ? SetFirstPane(child) : SetSecondPane(child);
  if (replaced)
    replaced->Destroy();
  return index;
}

void CAurSplitter::RemoveChild(IAurWindow *child)
{
  // The pane's window goes, but the pane object is left to the caller.
  const int index = CellIndexOf(child);
  if (index == 0)
    SetFirstPane(nullptr);
  else if (index == 1)
    SetSecondPane(nullptr);
}

int CAurSplitter::GetChildCount()
{
  return (m_first ? 1 : 0) + (m_second ? 1 : 0);
}

bool CAurSplitter::FindChild(IAurWindow *child, int *index)
{
  if (!child || (child != m_first && child != m_second))
    return false;
  if (index)
    *index = child == m_first ? 0 : 1;
  return true;
}

IAurWindow *CAurSplitter::GetChildAt(int index)
{
  // When just the second pane is set, index 0 returns it, so that a loop up to GetChildCount still
  // reaches it.
  if (index == 0)
    return m_first ? m_first : m_second;
  return index == 1 ? m_second : nullptr;
}

IAurWindow *CAurSplitter::GetChildAtCell(int column, int row)
{
  return column == 0 && row == 0 ? m_first : m_second;
}

bool CAurSplitter::GetCellRect(int column, int row, RECT *rect)
{
  return GetChildCellRect(GetChildAtCell(column, row), rect);
}

// Puts a pane, or null, into a cell and returns the previous one with its window destroyed and its
// parent cleared; the caller then owns it. Setting the same pane again returns null and changes
// nothing.
IAurWindow *CAurSplitter::SetPane(IAurWindow *&slot, IAurWindow *pane)
{
  if (pane == slot)
    return nullptr;
  IAurWindow *previous = slot;
  if (previous) {
    previous->DestroyWindow();
    slot = nullptr;
    previous->SetParent(nullptr);
  }
  if (pane) {
    // A pane has one container: it must leave its former owner before it is adopted, or both would
    // hold it.
    if (IAurWindow *owner = pane->GetParent())
      if (owner != this)
        owner->RemoveChild(pane);
    // The same pane may have sat in the other cell.
    if (pane == m_first)
      m_first = nullptr;
    // Both cells are cleared before the slot is filled. Moving the first pane to the second cell
    // thus leaves the first empty instead of listing the pane twice.
    if (pane == m_second)
      m_second = nullptr;
    slot = pane;
    pane->SetParent(this);
    // Without a window the pane just waits; CreateChildren creates its window later.
    if (::IsWindow(m_hWnd))
      pane->Create(m_hWnd);
  }
  ArrangePanes(false);
  return previous;
}

// Fails for a window that is not a pane, without a splitter window, or while the bar's place is
// unknown. A collapsed pane succeeds with an empty rectangle, which ArrangePanes takes as the
// signal to hide it.
bool CAurSplitter::GetChildCellRect(IAurWindow *child, RECT *rect)
{
  if (!child || !rect || !::IsWindow(m_hWnd) || (child != m_first && child != m_second))
    return false;
  const int position = GetBarPosition();
  if (position == -1)
    return false;
  RECT area = InsetClientRect();
  const bool side = m_orientation == kSideBySide;
  // The references select the edge facing the bar, so one piece of code serves both orientations.
  // Side by side in a 400 pixel client without insets, a bar at 150 gives the first pane 0 to 150
  // and the second 150 + kBarThickness to 400.
  LONG &trailing = side ? area.right : area.bottom;
  LONG &leading = side ? area.left : area.top;
  if (child == m_first) {
    if (m_collapseState == kBothShown)
      trailing = position;
    else if (m_collapseState == kSecondOnly)
      area = RECT{0, 0, 0, 0};
  } else {
    if (m_collapseState == kBothShown)
      leading = position + kBarThickness;
    else if (m_collapseState == kFirstOnly)
      area = RECT{0, 0, 0, 0};
  }
  *rect = area;
  return true;
}

void CAurSplitter::PropagateNesting(int period, int level)
{
  // Each splitter adds one level, so panes of nested splitters receive increasing levels.
  if (m_first)
    m_first->PropagateNesting(period, level + 1);
  if (m_second)
    m_second->PropagateNesting(period, level + 1);
}

HWND CAurSplitter::CreateNativeWindow(HWND parent)
{
  const DWORD style = m_style ? m_style : 0x56000000;
  return BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, style, m_exStyle, 0U);
}

void CAurSplitter::CreateChildren(HWND hwnd)
{
  if (m_first)
    m_first->Create(hwnd);
  if (m_second)
    m_second->Create(hwnd);
}

void CAurSplitter::DestroyChildren()
{
  if (m_first)
    m_first->DestroyWindow();
  if (m_second)
    m_second->DestroyWindow();
}

void CAurSplitter::InvalidateLayout()
{
  CAurWindow::InvalidateLayout();
  if (m_first && m_first->GetLayoutItem())
    m_first->GetLayoutItem()->InvalidateLayout();
  if (m_second && m_second->GetLayoutItem())
    m_second->GetLayoutItem()->InvalidateLayout();
}

void CAurSplitter::Measure()
{
  // Measured minimums are reset first, so that a pane since removed leaves no old size behind.
  if (m_automaticMinimums) {
    m_firstMin = SIZE{0, 0};
    m_secondMin = SIZE{0, 0};
  }
  if (!m_first && !m_second) {
    CAurWindow::Measure();
    return;
  }
  if (m_automaticMinimums) {
    for (IAurWindow *pane : {m_first, m_second}) {
      IAurLayoutableItem *item = pane ? pane->GetLayoutItem() : nullptr;
      if (!item)
        continue;
      item->Measure();
      (pane == m_first ? m_firstMin : m_secondMin) = item->GetDesiredSize();
    }
  }
  SIZE desired{0, 0};
  if (m_collapseState == kBothShown) {
    // Sizes add up along the split and the larger one counts across it. Minimums of 100 x 50 and
    // 80 x 70 give 180 plus the bar by 70 side by side, and 100 by 120 plus the bar when stacked.
    if (m_orientation == kSideBySide)
      desired = SIZE{m_firstMin.cx + m_secondMin.cx + kBarThickness, std::max(m_firstMin.cy, m_secondMin.cy)};
    else
      desired = SIZE{std::max(m_firstMin.cx, m_secondMin.cx), m_firstMin.cy + m_secondMin.cy + kBarThickness};
  } else {
    desired = m_collapseState == kFirstOnly ? m_firstMin : m_secondMin;
  }
  SetDesiredSize(desired.cx, desired.cy);
}

// --- Settings

void CAurSplitter::SetCollapseState(int state)
{
  if (state == m_collapseState)
    return;
  const int old = m_collapseState;
  // The new state is stored before the notification, since OnCollapseChanged receives the old one
  // and reads the new one from the member.
  m_collapseState = state;
  OnCollapseChanged(old, false);
}

void CAurSplitter::SetResizeMode(int mode)
{
  if (mode == m_resizeMode)
    return;
  m_resizeMode = mode;
  ArrangePanes(false);
}

void CAurSplitter::SetOrientation(int orientation)
{
  if (orientation == m_orientation)
    return;
  // Read before the orientation changes, because position and extent still belong to the old axis.
  // A bar at 200 of 800 is a quarter; with a new extent of 400 it lands at 100, minimums
  // permitting.
  int proportion = GetProportion();
  if (proportion < 0)
    proportion = kProportionScale / 2;
  m_orientation = orientation;
  m_sizingCursor = ::LoadCursorW(nullptr, orientation == kSideBySide ? IDC_SIZEWE : IDC_SIZENS);
  if (::IsWindow(m_hWnd)) {
    // SetBarPosition clamps against m_extent, so the new axis has to be measured first.
    m_extent = GetExtent();
    SetBarPosition(::MulDiv(proportion, m_extent, kProportionScale));
  }
}

int CAurSplitter::GetBarPosition()
{
  // Derives the position on demand and stores it. The proportion is left as it was even if a
  // minimum shifts the bar, so the share asked for is still there for a later size.
  if (m_barPosition < 0 && m_extent >= 1) {
    if (m_proportion < 0)
      m_proportion = kProportionScale / 2;
    ClampBarPosition(::MulDiv(m_proportion, m_extent, kProportionScale));
  }
  return m_barPosition;
}

void CAurSplitter::SetBarPosition(int position)
{
  if (position == m_barPosition)
    return;
  ClampBarPosition(position);
  // Taken after clamping, so the proportion describes where the bar really is.
  UpdateProportion();
  ArrangePanes(true);
}

int CAurSplitter::GetProportion()
{
  // Stays -1 while the extent is unknown. Otherwise it is computed from the position, or from the
  // middle when that is missing too.
  if (m_proportion == -1 && m_extent >= 1) {
    if (m_barPosition < 0)
      m_barPosition = m_extent / 2;
    m_proportion = ::MulDiv(m_barPosition, kProportionScale, m_extent);
  }
  return m_proportion;
}

void CAurSplitter::SetProportion(int proportion)
{
  if (proportion == m_proportion)
    return;
  m_proportion = proportion;
  // Marks the pixel position as stale; the layout that follows recomputes it from the new
  // proportion.
  m_barPosition = -1;
  ArrangePanes(true);
}

void CAurSplitter::SetBarEdges(UINT edges)
{
  if (edges == m_barEdges)
    return;
  m_barEdges = edges;
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAurSplitter::SetBarColor(COLORREF colour)
{
  if (colour == m_barColour)
    return;
  m_barColour = colour;
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAurSplitter::SetInsets(const RECT &insets)
{
  if (::EqualRect(&insets, &m_insets))
    return;
  m_insets = insets;
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAurSplitter::SetMinPaneSizes(const SIZE &first, const SIZE &second)
{
  m_firstMin = first;
  m_secondMin = second;
  // One size that is zero in both directions is enough to make both minimums automatic, and
  // Measure then overwrites them both. Fixed minimums need a nonzero side in each size.
  m_automaticMinimums = (first.cx == 0 && first.cy == 0) || (second.cx == 0 && second.cy == 0);
}

void CAurSplitter::SwapPanes(bool keepProportion)
{
  // Fetched before the swap. To keep each pane's share the bar is mirrored: a first pane with a
  // quarter becomes a second pane with a quarter, and the bar moves to three quarters.
  const int proportion = GetProportion();
  std::swap(m_first, m_second);
  std::swap(m_firstMin, m_secondMin);
  if (keepProportion)
    SetProportion(kProportionScale - proportion);
  else
    ArrangePanes(true);
}

int CAurSplitter::GetPaneExtent(IAurWindow *pane)
{
  if (!pane || !::IsWindow(pane->GetHwnd()))
    return 0;
  RECT rect{};
  ::GetClientRect(pane->GetHwnd(), &rect);
  return m_orientation == kSideBySide ? rect.right - rect.left : rect.bottom - rect.top;
}

RECT CAurSplitter::InsetClientRect()
{
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  RECT area{client.left + m_insets.left, client.top + m_insets.top, client.right - m_insets.right,
            client.bottom - m_insets.bottom};
  // Insets larger than the client give an empty area, not an inverted one: a client 10 wide with 8
  // on each side has left 8 and right 2, and right is raised to 8.
  area.left = std::max<LONG>(area.left, 0);
  area.top = std::max<LONG>(area.top, 0);
  area.right = std::max(area.right, area.left);
  area.bottom = std::max(area.bottom, area.top);
  return area;
}

// The extra pixels extend the trailing edge. Hit tests pass 1 to make the bar easier to catch, and
// drawing passes 0.
bool CAurSplitter::GetBarRect(RECT *rect, int extra)
{
  if (!rect || !::IsWindow(m_hWnd))
    return false;
  RECT area = InsetClientRect();
  const int position = GetBarPosition();
  if (m_orientation == kSideBySide) {
    area.left = position;
    area.right = position + kBarThickness + extra;
  } else {
    area.top = position;
    area.bottom = position + kBarThickness + extra;
  }
  *rect = area;
  return true;
}

bool CAurSplitter::IsAnimating() const
{
  return m_animationDuration != 0 && m_animation && !m_animation->IsIdle();
}

// Measures the window as it is now, while m_extent remembers the size last laid out;
// OnExtentChanged needs the difference.
int CAurSplitter::GetExtent()
{
  if (!::IsWindow(m_hWnd))
    return 0;
  const RECT area = InsetClientRect();
  return m_orientation == kSideBySide ? area.right - area.left : area.bottom - area.top;
}

// --- Geometry

void CAurSplitter::ClampBarPosition(int position)
{
  m_barPosition = position;
  // Limits apply just while both panes are shown and the extent is known. The second pane's
  // minimum is applied last and wins if both do not fit: with extent 100 and minimums 60 and 70,
  // position 10 becomes 60 and then 30.
  if (m_collapseState == kBothShown && m_extent >= 1) {
    m_barPosition = std::max(m_barPosition, AxisOf(m_firstMin));
    m_barPosition = std::min(m_barPosition, m_extent - AxisOf(m_secondMin));
  }
}

void CAurSplitter::UpdateProportion()
{
  m_proportion =
      m_barPosition >= 0 && m_extent > 0 ? ::MulDiv(m_barPosition, kProportionScale, m_extent) : -1;
}

void CAurSplitter::ArrangePanes(bool redraw)
{
  if (!::IsWindow(m_hWnd))
    return;
  // The deferred batch moves both panes together, so they do not visibly overlap or part between
  // two separate moves.
  HDWP defer = ::BeginDeferWindowPos(2);
  for (IAurWindow *pane : {m_first, m_second}) {
    if (!pane || !::IsWindow(pane->GetHwnd()))
      continue;
    HWND window = pane->GetHwnd();
    RECT target{};
    if (!GetChildCellRect(pane, &target) || IsEmptyRect(target)) {
      defer = ::DeferWindowPos(defer, window, nullptr, 0, 0, 0, 0, kHideFlags);
      continue;
    }
    // Brought into the splitter's client coordinates to be comparable with the target rectangle.
    RECT current{};
    ::GetWindowRect(window, &current);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&current), 2);
    UINT flags = kShowFlags;
    const bool sameSize = current.right - current.left == target.right - target.left &&
                          current.bottom - current.top == target.bottom - target.top;
    const bool samePlace = current.left == target.left && current.top == target.top;
    if (sameSize)
      flags |= SWP_NOSIZE;
    if (samePlace)
      flags |= SWP_NOMOVE;
    // An unmoved pane already on screen needs no repaint, but one that was hidden has to draw
    // itself as it appears.
    if (sameSize && samePlace && ::IsWindowVisible(window))
      flags |= SWP_NOREDRAW;
    defer = ::DeferWindowPos(defer, window, nullptr, target.left, target.top, target.right - target.left,
                             target.bottom - target.top, flags);
  }
  ::EndDeferWindowPos(defer);
  // RDW_UPDATENOW paints at once what is already invalid, which keeps drags and animation steps
  // smooth; the other branch leaves the repaint for later.
  if (redraw)
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW);
  else
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
  OnPanesArranged();
}

// Adjusts the stored bar to a new extent without moving a window; the caller has to run
// ArrangePanes afterwards.
void CAurSplitter::OnExtentChanged(int extent)
{
  if (extent == m_extent)
    return;
  const int oldExtent = m_extent;
  m_extent = extent;
  switch (m_resizeMode) {
  case kKeepProportion:
    // A missing proportion is taken from the old extent, and the pixel position is then dropped
    // for recalculation. A bar at 100 of 400 moves to 200 when the extent becomes 800.
    if (m_proportion < 0)
      m_proportion = m_barPosition < 0 || oldExtent == 0
                         ? kProportionScale / 2
                         : ::MulDiv(m_barPosition, kProportionScale, oldExtent);
    m_proportion = std::clamp(m_proportion, 0, kProportionScale);
    m_barPosition = -1;
    break;
  case kKeepFirstSize: {
    const int minimum = AxisOf(m_firstMin);
    if (m_barPosition >= 0) {
      // The first pane keeps its pixels while the extent changes, and is touched just when it lies
      // below its minimum.
      if (m_barPosition < minimum) {
        m_barPosition = minimum;
        UpdateProportion();
      }
    } else {
      // With no position yet, the bar starts at the minimum. A proportion that was set beforehand
      // is kept instead of being overwritten by this starting place.
      const bool hadProportion = m_proportion >= 0;
      ClampBarPosition(minimum);
      if (!hadProportion)
        UpdateProportion();
    }
    break;
  }
  case kKeepSecondSize: {
    const int limit = extent - AxisOf(m_secondMin) - kBarThickness;
    if (m_barPosition >= 0) {
      // Moving the bar by the growth leaves the second pane its size: from 400 to 500, a bar at
      // 300 goes to 400. A strong shrink stops at 0, and an old extent of 0 offers no difference
      // to apply.
      const int moved = oldExtent == 0 ? m_barPosition : std::max(0, extent - oldExtent + m_barPosition);
      ClampBarPosition(moved);
      if (m_barPosition > limit)
        m_barPosition = limit;
      UpdateProportion();
    } else {
      const bool hadProportion = m_proportion >= 0;
      ClampBarPosition(limit);
      if (!hadProportion)
        UpdateProportion();
    }
    break;
  }
  default:
    break;
  }
}

// --- Collapse and its animation

void CAurSplitter::StopAnimation(DWORD milliseconds)
{
  if (m_animation && !m_animation->IsIdle())
    m_animation->StopAndWait(milliseconds);
}

void CAurSplitter::OnCollapseChanged(int oldState, bool redraw)
{
  int from = 0;
  int to = 0;
  aur::frames::AnimationCurve curve = aur::frames::AnimationCurve::Eased;
  // While a bar slides, the stored position is the animated one; the real one travels on.
  const int position = m_animation->IsIdle() ? GetBarPosition() : m_restorePosition;
  // The layout is immediate when animation is off, when nobody could see it, or when this change
  // of state involves no movement.
  if (m_animationDuration == 0 || !::IsWindow(m_hWnd) || !::IsWindowVisible(m_hWnd) ||
      !aur::frames::GetCollapseMovement(oldState, m_collapseState, position, GetExtent(), &from, &to,
                                        &curve)) {
    ArrangePanes(redraw);
    return;
  }
  // The old worker ends within a frame of its stop request (it never waits for this thread);
  // its restore message is already queued ahead of the new animation's positions.
  StopAnimation(2 * m_animationDuration);
  if (!m_animation->IsIdle()) {
    // Still running after the bound: leave it its own channel and stop request.
    m_animation = std::make_shared<aur::frames::CAnimationChannel>();
  }
  ::ResetEvent(m_animation->StopEvent());
  auto job = std::make_unique<aur::frames::AnimationJob>();
  // The job shares ownership of the channel, so a worker that outlasts the wait still has a valid
  // one even after the splitter has switched to another.
  job->window = m_hWnd;
  job->channel = m_animation;
  job->duration = m_animationDuration;
  job->from = from;
  job->to = to;
  job->curve = curve;
  // Remembers the real position, so that a further collapse in mid-slide starts its calculation
  // from it and not from an animated value.
  job->restorePosition = m_restorePosition = position;
  // Runs through the window's closures: never after the window (and so this splitter) is gone.
  job->completed = [this] {
    if (AnimationCompletedEvent.HasHandlers())
      AnimationCompletedEvent.Raise(CWin32Args(this));
  };
  // If the job cannot be queued, no restore message will come, so the final layout is done here.
  if (!aur::frames::QueueAnimation(std::move(job)))
    ArrangePanes(redraw);
}

void CAurSplitter::SetAnimatedBarPosition(int position)
{
  if (position == m_barPosition)
    return;
  // Written directly, without minimums or an update of the proportion: a sliding bar has to pass
  // below the minimums, and its steps are no lasting setting.
  m_barPosition = position;
  const int state = m_collapseState;
  // The layout has to treat both panes as shown during the slide, or the collapsing one would
  // vanish at the first step. The real state returns right after.
  m_collapseState = kBothShown;
  ArrangePanes(true);
  m_collapseState = state;
}

// --- Messages

LRESULT CAurSplitter::OnBarPositionMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL &)
{
  // lParam carries the position. wParam 0 is a step of the slide and 1 its end; other values are
  // ignored.
  const int position = static_cast<int>(lParam);
  if (wParam == 0) {
    SetAnimatedBarPosition(position);
  } else if (wParam == 1) {
    // The animated positions left the stored one behind: restore it and lay out for the state.
    m_barPosition = -2;
    AnimationEnd(position);
  }
  return 0;
}

LRESULT CAurSplitter::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL &)
{
  if (!m_dragging)
    return 0;
  const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  const int mode = m_resizeMode;
  // An extent change during the drag then keeps the bar's pixel position under the mouse, whatever
  // mode is set; the user's mode is put back afterwards.
  m_resizeMode = kKeepFirstSize;
  // Measured from the start of the drag, so clamped moves do not add up to an offset. With the bar
  // at 200 and the press at 203, a mouse at 253 gives 250.
  SetBarPosition(m_dragStartPosition + AxisOf(point) - AxisOf(m_dragStartPoint));
  m_resizeMode = mode;
  DragEvent.Raise(CWin32PosArgs(this, point, 0));
  return 0;
}

LRESULT CAurSplitter::OnSetCursor(UINT, WPARAM, LPARAM, BOOL &)
{
  // The message carries no coordinates, so the screen position is fetched. The signed macros
  // matter on monitors left of or above the primary one.
  const DWORD where = ::GetMessagePos();
  POINT point{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
  ::ScreenToClient(m_hWnd, &point);
  RECT bar{};
  // The same test as in OnButtonDown, so the sizing cursor shows exactly where a press would start
  // a drag.
  if (m_draggable && m_collapseState == kBothShown && GetBarRect(&bar, 1) && ::PtInRect(&bar, point)) {
    ::SetCursor(m_sizingCursor);
    return TRUE;
  }
  ::SetCursor(DefaultArrowCursor());
  return FALSE;
}

LRESULT CAurSplitter::OnButtonDown(UINT, WPARAM wParam, LPARAM lParam, BOOL &)
{
  const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  RECT bar{};
  // Capture keeps the mouse messages coming when the pointer leaves the splitter. Point and bar
  // position are stored together as the base for OnMouseMove.
  if (m_draggable && m_collapseState == kBothShown && GetBarRect(&bar, 1) && ::PtInRect(&bar, point)) {
    ::SetCapture(m_hWnd);
    m_dragging = true;
    m_dragStartPoint = point;
    m_dragStartPosition = GetBarPosition();
  }
  if (LButtonDownEvent.HasHandlers())
    LButtonDownEvent.Raise(CWin32PosArgs(this, point, static_cast<uint32_t>(wParam)));
  return 0;
}

LRESULT CAurSplitter::OnButtonUp(UINT, WPARAM, LPARAM lParam, BOOL &)
{
  // Cleared before the capture is released, so messages caused by the release no longer find a
  // drag in progress.
  m_dragging = false;
  ::ReleaseCapture();
  const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  DragEndEvent.Raise(CWin32PosArgs(this, point, 0));
  return 0;
}

void CAurSplitter::DrawBar(HDC dc)
{
  RECT bar{};
  // A collapsed splitter has no bar, although GetBarRect would still return a rectangle for it.
  if (m_collapseState != kBothShown || !GetBarRect(&bar, 0) || IsEmptyRect(bar))
    return;
  WTL::CDCHandle(dc).FillSolidRect(&bar, m_barColour);
  if (m_barEdges)
    ::DrawEdge(dc, &bar, BDR_RAISEDINNER, m_barEdges);
}

LRESULT CAurSplitter::OnEraseBackground(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  HDC dc = reinterpret_cast<HDC>(wParam);
  CAurTheme &theme = CAurTheme::Instance();
  // With a theme the parent's background shows through; otherwise the plain colour fills the
  // client. The bar is drawn on top right away.
  if (HasThemeBackground() && theme.IsAppThemed()) {
    theme.DrawThemeParentBackground(m_hWnd, dc, nullptr);
  } else {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    WTL::CDCHandle(dc).FillSolidRect(&client, GetEffectiveBackgroundColor());
  }
  DrawBar(dc);
  return 1;
}

LRESULT CAurSplitter::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
  WTL::CPaintDC dc(m_hWnd);
  DrawBar(dc);
  return 0;
}

LRESULT CAurSplitter::OnPrintClient(UINT, WPARAM wParam, LPARAM lParam, BOOL &)
{
  if (lParam & PRF_CLIENT)
    DrawBar(reinterpret_cast<HDC>(wParam));
  return 0;
}

LRESULT CAurSplitter::OnPrint(UINT, WPARAM wParam, LPARAM lParam, BOOL &)
{
  HDC dc = reinterpret_cast<HDC>(wParam);
  if (lParam & PRF_CLIENT)
    DrawBar(dc);
  // Panes are printed by hand below, but just when the caller asked for children.
  if (!(lParam & PRF_CHILDREN))
    return 0;
  const int saved = ::SaveDC(dc);
  std::vector<HWND> shown;
  // The collapse state decides, not the window's visibility, so a collapsed pane stays out of the
  // picture.
  if (m_collapseState != kSecondOnly && m_first && ::IsWindow(m_first->GetHwnd()))
    shown.push_back(m_first->GetHwnd());
  if (m_collapseState != kFirstOnly && m_second && ::IsWindow(m_second->GetHwnd()))
    shown.push_back(m_second->GetHwnd());
  // Remembered so that the origin can be put back after each pane; otherwise the second pane's
  // shift would be added to the first's.
  POINT origin{};
  ::GetWindowOrgEx(dc, &origin);
  // Each pane draws from its own 0,0, so the origin is shifted to its place: a pane at 150,0 moves
  // it by -150. The old clip is removed before the pane's own is set, or the second would be cut
  // to the first.
  for (HWND pane : shown) {
    RECT rect{};
    ::GetWindowRect(pane, &rect);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&rect), 2);
    ::OffsetWindowOrgEx(dc, -rect.left, -rect.top, nullptr);
    ::SelectClipRgn(dc, nullptr);
    ::IntersectClipRect(dc, 0, 0, rect.right - rect.left, rect.bottom - rect.top);
    ::SendMessageW(pane, WM_PRINT, wParam, lParam);
    ::SetWindowOrgEx(dc, origin.x, origin.y, nullptr);
  }
  ::RestoreDC(dc, saved);
  return 0;
}

LRESULT CAurSplitter::OnWindowPosChanged(UINT, WPARAM, LPARAM lParam, BOOL &)
{
  const auto *pos = reinterpret_cast<const WINDOWPOS *>(lParam);
  // Creation, pure moves and empty sizes are skipped. An extent of zero would otherwise disturb
  // the stored bar position.
  if (!pos || (GetFlags() & kAurWindowCreating) || (pos->flags & SWP_NOSIZE) || pos->cx < 1 || pos->cy < 1)
    return 0;
  // Under a container, measuring is left to the parent. Elsewhere it happens here, before the
  // extent changes, because the minimums it finds limit the bar.
  if (!m_parent || !m_parent->IsContainer()) {
    InvalidateLayout();
    Measure();
  }
  OnExtentChanged(GetExtent());
  ArrangePanes(true);
  return 0;
}
