// A scrolling column of rollout windows with a narrow scroll strip at its right edge. The
// column scrolls with the wheel, by grabbing any empty area and dragging, and by clicks on the
// strip; a right click offers to close or open rollouts. It handles the messages of a window
// another object owns, which forwards what it leaves unhandled.
#pragma once

#include <vector>
#include <windows.h>

namespace aur::frames {

// Scrolls the screen rectangle in lParam into view.
constexpr UINT kRolloutScrollIntoView = WM_USER + 2;

class CRolloutColumn
{
public:
  CRolloutColumn() = default;
  virtual ~CRolloutColumn() = default;
  CRolloutColumn(const CRolloutColumn &) = delete;
  CRolloutColumn &operator=(const CRolloutColumn &) = delete;

  // The window whose messages the column handles; its creation defaults apply at once.
  void AttachWindow(HWND hwnd);
  HWND GetWindow() const { return m_hwnd; }
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result);

  int AddRollout(HWND rollout);
  int InsertRollout(int index, HWND rollout);
  bool RemoveRollout(HWND rollout);
  void RemoveAllRollouts();
  void ScrollRolloutIntoView(int index);
  void Relayout();
  void UpdateThumb();
  void InvalidateStrip();

  int GetRolloutCount() const { return static_cast<int>(m_rollouts.size()); }
  HWND GetRollout(int index) const;
  int GetScrollPosition() const { return m_scroll; }
  void SetScrollPosition(int position) { m_scroll = position; }
  int GetTotalHeight() const { return m_totalHeight; }
  int GetGap() const { return m_gap; }
  RECT GetThumb() const { return m_thumb; }
  RECT GetStrip() const;
  void SetLayoutEnabled(bool enabled) { m_layoutEnabled = enabled; }

private:
  void SetDefaults();
  // Sets the position, clamped to the content; true when it changed.
  bool ScrollTo(int position);
  void OnPress(POINT point);
  void OnDrag(POINT point);
  void OnWheel(int distance);
  void OnScrollIntoView(RECT rect);
  void OnContextMenu(POINT screen);
  void Paint(HDC dc);

  HWND m_hwnd = nullptr;
  std::vector<HWND> m_rollouts;
  int m_clientWidth = 0;
  int m_clientHeight = 0;
  int m_contentWidth = 0;
  int m_totalHeight = 0;
  int m_pressX = 0;
  int m_lastY = 0;
  HCURSOR m_cursor = nullptr;
  int m_gap = 0;
  int m_scroll = 0;
  RECT m_thumb{0, 0, 0, 0};
  bool m_layoutEnabled = true;
};

} // namespace aur::frames
