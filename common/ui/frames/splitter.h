// A window with exactly two panes and a 3-pixel bar between them that the user drags to share
// the extent. Either pane can be collapsed so that the other fills the whole area, optionally
// with the bar sliding there on a worker thread. The splitter owns its panes and places them
// itself; it is not a grid container.
#pragma once

#include "ui/core/event.h"
#include "ui/core/window_impl.h"
#include "ui/frames/collapse_animation.h"

#include <memory>

class CAurSplitter : public CAurWindowImpl<CAurSplitter, CAurWindow>
{
  typedef CAurWindowImpl<CAurSplitter, CAurWindow> BaseImpl;

public:
  static constexpr int kBarThickness = 3;
  static constexpr int kProportionScale = 10000;

  enum CollapseState : int
  {
    kBothShown = 0,
    kFirstOnly = 1,
    kSecondOnly = 2,
  };
  enum ResizeMode : int
  {
    kKeepProportion = 0,
    kKeepFirstSize = 1,
    kKeepSecondSize = 2,
  };
  enum Orientation : int
  {
    kStacked = 0,
    kSideBySide = 1,
  };

  static ATL::CWndClassInfo &GetWndClassInfo();
  // COLOR_BTNFACE darkened by 80 (scaled).
  static COLORREF DefaultBarColor();

  CAurSplitter();
  ~CAurSplitter() override;

  // IAurWindow
  HWND SetFocus() override;
  bool IsContainer() override { return false; }
  void SetEnabled(bool enabled) override;
  // A child is taken for cell 0 or 1 by its grid row (stacked) or column (side by side); a
  // pane it replaces, and a child it cannot take, are deleted (the builder hands them over).
  int AddChild(IAurWindow *child) override;
  int InsertChild(int, IAurWindow *) override { return 0; }
  void RemoveChild(IAurWindow *child) override;
  int GetChildCount() override;
  bool FindChild(IAurWindow *child, int *index) override;
  IAurWindow *GetChildAt(int index) override;
  int GetRowCount() override { return m_orientation == kStacked ? 2 : 1; }
  int GetColumnCount() override { return m_orientation == kStacked ? 1 : 2; }
  IAurWindow *GetChildAtCell(int column, int row) override;
  bool GetCellRect(int column, int row, RECT *rect) override;
  bool GetChildCellRect(IAurWindow *child, RECT *rect) override;
  void PropagateNesting(int period, int level) override;
  HWND CreateNativeWindow(HWND parent) override;
  void CreateChildren(HWND hwnd) override;
  void DestroyChildren() override;

  // IAurLayoutableItem
  void InvalidateLayout() override;
  void Measure() override;

  // Own operations
  virtual void SetDraggable(bool draggable) { m_draggable = draggable; }
  virtual void OnPanesArranged() {}

  bool IsDraggable() const { return m_draggable; }
  IAurWindow *GetFirstPane() const { return m_first; }
  IAurWindow *GetSecondPane() const { return m_second; }
  // Both hand back the pane they replace (not deleted), null when nothing changed.
  IAurWindow *SetFirstPane(IAurWindow *pane) { return SetPane(m_first, pane); }
  IAurWindow *SetSecondPane(IAurWindow *pane) { return SetPane(m_second, pane); }
  int GetCollapseState() const { return m_collapseState; }
  void SetCollapseState(int state);
  int GetResizeMode() const { return m_resizeMode; }
  void SetResizeMode(int mode);
  int GetOrientation() const { return m_orientation; }
  void SetOrientation(int orientation);
  int GetBarPosition();
  void SetBarPosition(int position);
  int GetProportion();
  void SetProportion(int proportion);
  UINT GetBarEdges() const { return m_barEdges; }
  void SetBarEdges(UINT edges);
  COLORREF GetBarColor() const { return m_barColour; }
  void SetBarColor(COLORREF colour);
  RECT GetInsets() const { return m_insets; }
  void SetInsets(const RECT &insets);
  void SetMinPaneSizes(const SIZE &first, const SIZE &second);
  SIZE GetFirstMinSize() const { return m_firstMin; }
  SIZE GetSecondMinSize() const { return m_secondMin; }
  bool HasAutomaticMinimums() const { return m_automaticMinimums; }
  void SwapPanes(bool keepProportion);
  int GetPaneExtent(IAurWindow *pane);
  bool GetBarRect(RECT *rect, int extra);
  bool IsAnimating() const;
  unsigned int GetAnimationDuration() const { return m_animationDuration; }
  void SetAnimationDuration(unsigned int milliseconds) { m_animationDuration = milliseconds; }
  int GetExtent();
  bool IsDragging() const { return m_dragging; }

  aur::CEvent<CWin32PosArgs> DragEndEvent;
  aur::CEvent<CWin32PosArgs> DragEvent;
  aur::CEvent<CWin32Args> AnimationCompletedEvent;

  BEGIN_MSG_MAP(CAurSplitter)
  MESSAGE_HANDLER(aur::frames::kAnimatedBarPositionMessage, OnBarPositionMessage)
  MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
  MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
  MESSAGE_HANDLER(WM_LBUTTONDOWN, OnButtonDown)
  MESSAGE_HANDLER(WM_LBUTTONUP, OnButtonUp)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  MESSAGE_HANDLER(WM_PRINT, OnPrint)
  MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
  MESSAGE_HANDLER(WM_WINDOWPOSCHANGED, OnWindowPosChanged)
  MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

protected:
  // Run once the animation is over; the worker hands over the position through the window.
  void AnimationEnd(int position) { SetBarPosition(position); }
  void OnCollapseChanged(int oldState, bool redraw);
  void ArrangePanes(bool redraw);
  void OnExtentChanged(int extent);
  void SetAnimatedBarPosition(int position);

private:
  IAurWindow *SetPane(IAurWindow *&slot, IAurWindow *pane);
  int CellIndexOf(IAurWindow *child);
  void ClampBarPosition(int position);
  void UpdateProportion();
  int AxisOf(const SIZE &size) const { return m_orientation == kSideBySide ? size.cx : size.cy; }
  int AxisOf(const POINT &point) const { return m_orientation == kSideBySide ? point.x : point.y; }
  RECT InsetClientRect();
  void DrawBar(HDC dc);
  void StopAnimation(DWORD milliseconds);

  LRESULT OnBarPositionMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL &);
  LRESULT OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL &);
  LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnButtonDown(UINT, WPARAM wParam, LPARAM lParam, BOOL &);
  LRESULT OnButtonUp(UINT, WPARAM, LPARAM lParam, BOOL &);
  LRESULT OnEraseBackground(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnPrint(UINT, WPARAM wParam, LPARAM lParam, BOOL &);
  LRESULT OnPrintClient(UINT, WPARAM wParam, LPARAM lParam, BOOL &);
  LRESULT OnWindowPosChanged(UINT, WPARAM, LPARAM lParam, BOOL &);
  LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL &)
  {
    m_dragging = false;
    return 0;
  }

  unsigned int m_animationDuration = 0;
  bool m_draggable = true;
  IAurWindow *m_first = nullptr;
  IAurWindow *m_second = nullptr;
  int m_collapseState = kBothShown;
  int m_resizeMode = kKeepFirstSize;

protected:
  int m_orientation = kStacked;
  HCURSOR m_sizingCursor = nullptr;

private:
  int m_barPosition = -1;
  int m_proportion = -1;
  int m_extent = 0;
  UINT m_barEdges = 0;
  COLORREF m_barColour;
  RECT m_insets{0, 0, 0, 0};
  // The current (or last) animation's stop request and idle signal.
  std::shared_ptr<aur::frames::CAnimationChannel> m_animation;
  // The real bar position while an animation moves the bar through other places.
  int m_restorePosition = -1;
  SIZE m_firstMin{0, 0};
  SIZE m_secondMin{0, 0};
  bool m_automaticMinimums = true;
  bool m_dragging = false;
  int m_dragStartPosition = -1;
  POINT m_dragStartPoint{-1, -1};
};

// The same splitter, explicitly stacked (bar horizontal).
class CAurHSplitterPanel : public CAurSplitter
{
public:
  CAurHSplitterPanel() = default;
};

// Panes side by side (bar vertical).
class CAurVSplitterPanel : public CAurSplitter
{
public:
  CAurVSplitterPanel();
};
