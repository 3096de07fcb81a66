// The "SysTreeView32" class: its state and the pieces its window procedure (tree_view.cpp) is
// made of: geometry and hit tests (tree_layout.cpp) and painting (tree_paint.cpp).
#pragma once

#include "platform/controls/control_base.h"
#include "tree_model.h"

#include <string>

namespace aur::platform::controls::tree_view {

// Where the parts of a row lie, in client coordinates (the horizontal scroll applied).
struct RowGeometry
{
  RECT row{};
  int buttonCentre{0}; // x of the item's button and of its horizontal line
  bool hasCell{false}; // the item has a column for its button and lines
  RECT stateIcon{};
  RECT icon{};
  RECT label{};
};

struct TreeView : ControlCommon
{
  HWND hwnd{nullptr};
  TreeModel model;
  TreeItem *caret{nullptr};
  TreeItem *dropHilite{nullptr};
  TreeItem *hot{nullptr};
  HIMAGELIST images{nullptr};
  HIMAGELIST stateImages{nullptr};
  bool ownStateImages{false};
  int indent{19};
  int itemHeight{16};
  int customHeight{-1};
  int textHeight{13};
  COLORREF background{CLR_NONE};
  COLORREF textColour{CLR_NONE};
  COLORREF lineColour{CLR_DEFAULT};
  UINT scrollTime{200};
  int top{0};     // the first row shown
  int xScroll{0}; // pixels scrolled to the left
  bool focused{false};
  bool updatingBars{false};
  // Set by changes to the items; the bars are brought up to date before anything that looks
  // at the rows on the screen, so that filling a large tree costs no full pass per item.
  bool barsDirty{false};
  HFONT boldFont{nullptr};
  HFONT boldBase{nullptr};

  // The label editor.
  HWND edit{nullptr};
  HTREEITEM editItem{nullptr};
  WNDPROC editProc{nullptr};
  bool endingEdit{false};
  HTREEITEM pendingEdit{nullptr};

  // The info tip of TVS_INFOTIP: a tooltip over the whole tree that asks for the text of the
  // item under the cursor.
  HWND tip{nullptr};
  HTREEITEM tipItem{nullptr};
  std::wstring tipText;

  // Type-ahead.
  std::wstring search;
  DWORD searchTime{0};
  bool searchRefused{false};

  // A press of a mouse button over the tree, until release or a drag.
  bool pressing{false};
  bool rightPress{false};
  HTREEITEM pressItem{nullptr};
  UINT pressFlags{0};
  POINT pressPoint{};
  bool pressOnCaret{false};

  DWORD Style() const { return StyleOf(hwnd); }
  bool HasStyle(DWORD bits) const { return (Style() & bits) != 0; }

  // --- tree_layout.cpp
  void Measure();
  int RowCount() { return static_cast<int>(model.Rows().size()); }
  int PageRows() const;
  bool RootLines() const;
  bool HasButton(TreeItem *item);
  int TextWidth(TreeItem *item);
  RowGeometry Geometry(TreeItem *item, int row);
  TreeItem *HitTest(POINT pt, UINT &flags);
  void UpdateScrollBars();
  void SyncBars()
  {
    if (barsDirty)
      UpdateScrollBars();
  }
  void ScrollTo(int row, int x);
  // Scrolls the least that brings the row into view; true when it scrolled.
  bool ScrollIntoView(int row);
  void InvalidateItem(TreeItem *item);

  // --- tree_paint.cpp
  void Paint(HDC hdc);

  // --- tree_view.cpp
  std::wstring DisplayText(TreeItem *item);
  int DisplayImage(TreeItem *item, bool selected);
  int DisplayChildren(TreeItem *item);
};

} // namespace aur::platform::controls::tree_view
