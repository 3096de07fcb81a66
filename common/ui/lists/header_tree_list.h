// A tree with further columns: a panel holding a header and an embedded tree. The tree shows
// the hierarchy and the first column; the view keeps one cell per header column for every
// tree item and paints the cells over the tree's rows, aligned with the header. Header and
// rows scroll horizontally together under the view's own scroll bar.
#pragma once

#include "ui/core/panel.h"
#include "ui/lists/tree.h"

#include <memory>
#include <unordered_map>
#include <vector>

// A cell, and the request record of SetItem and GetItem. Colours of -1 mean none.
struct CTreeListCell
{
  enum Mask : UINT
  {
    kText = 0x1,
    kImage = 0x2,
    kParam = 0x4,
    kState = 0x8,
    kFormat = 0x10,
    kColours = 0x20,
  };
  // Drawn states of a cell's text.
  enum State : UINT
  {
    kBold = 0x1,
    kItalic = 0x2,
    kUnderline = 0x4,
    kStrikeOut = 0x8,
  };

  UINT mask = 0;
  int column = 0;
  UINT state = 0;
  UINT stateMask = 0;
  UINT format = 0;
  LPWSTR text = nullptr;
  int textSize = 0;
  int image = 0;
  COLORREF textColour = static_cast<COLORREF>(-1);
  COLORREF backgroundColour = static_cast<COLORREF>(-1);
  LPARAM param = 0;
};

class CAurTreeListView : public CAurPanel
{
public:
  enum Option : DWORD
  {
    kNoFocusRectangle = 0x1,
    kHighlightToLastColumn = 0x2,
  };

  CAurTreeListView();
  ~CAurTreeListView() override;

  // Makes the tree the embedded one; the tree held before is neither destroyed nor deleted.
  virtual void SetTree(CAurTree *tree) { m_tree = tree; }
  virtual void ReservedHook(void *) {}

  CAurTree *GetTree() const { return m_tree; }
  WTL::CHeaderCtrlT<ATL::CWindow> GetHeader() const { return WTL::CHeaderCtrlT<ATL::CWindow>(m_header); }
  void SetHeaderStyle(DWORD style) { m_headerStyle = style; }
  DWORD SetOptions(DWORD options);
  DWORD GetOptions() const { return m_options; }

  // The header's answer: the new column's index, or -1.
  int InsertColumn(int index, const HDITEMW &column);
  int InsertColumn(int index, const wchar_t *text, int width);
  // FALSE for an index that names no column; nothing changes then.
  BOOL DeleteColumn(int index);
  int GetColumnWidth(int index);
  int GetColumnCount() const;

  BOOL SetItem(HTREEITEM item, const CTreeListCell &request);
  BOOL GetItem(HTREEITEM item, CTreeListCell &request);
  BOOL SetItemText(HTREEITEM item, int column, const wchar_t *text);
  BOOL GetItemText(HTREEITEM item, int column, wchar_t *buffer, int size);
  COLORREF GetItemColors(HTREEITEM item, int column, COLORREF *background = nullptr);
  BOOL SetItemColors(HTREEITEM item, int column, COLORREF text, COLORREF background);
  UINT GetItemState(HTREEITEM item, int column, UINT mask);
  BOOL SetItemState(HTREEITEM item, int column, UINT state, UINT mask);
  void DeleteAllItems();
  void SetRedraw(bool redraw);
  void InvalidateAll();
  void AutoSizeFirstColumn();
  void LayoutColumns();

  int GetHorizontalOffset() const { return m_offset; }
  int GetTotalColumnWidth() const { return m_totalWidth; }
  // How many items have cells (for checking that deleted items leave none behind).
  size_t GetCellTableSize() const { return m_cells.size(); }

  // The item field holds the clicked column's index.
  aur::CEvent<CTreeEventArgs> ColumnClickEvent;

  BEGIN_MSG_MAP(CAurTreeListView)
  MESSAGE_HANDLER(WM_CREATE, OnCreate)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  MESSAGE_HANDLER(WM_SIZE, OnSize)
  MESSAGE_HANDLER(WM_HSCROLL, OnHorizontalScroll)
  MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocusMessage)
  MESSAGE_HANDLER(WM_SETTINGCHANGE, OnSettingChange)
  MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
  CHAIN_MSG_MAP(CAurPanel)
  ALT_MSG_MAP(1)
  MESSAGE_HANDLER(TVM_INSERTITEMW, OnTreeInsertItem)
  MESSAGE_HANDLER(WM_PAINT, OnTreePaint)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnTreeEraseBackground)
  MESSAGE_HANDLER(WM_LBUTTONDOWN, OnTreeButtonDown)
  MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnTreeButtonDown)
  MESSAGE_HANDLER(WM_KILLFOCUS, OnTreeKillFocus)
  MESSAGE_HANDLER(TVM_SETBKCOLOR, OnTreeColour)
  MESSAGE_HANDLER(TVM_SETTEXTCOLOR, OnTreeColour)
  ALT_MSG_MAP(2)
  MESSAGE_HANDLER(HDM_INSERTITEMW, OnHeaderInsertItem)
  MESSAGE_HANDLER(HDM_DELETEITEM, OnHeaderDeleteItem)
  END_MSG_MAP()

protected:
  // Custom-draw stages of the tree's rows.
  virtual DWORD OnPrePaint(NMCUSTOMDRAW *draw);
  virtual DWORD OnItemPrePaint(NMTVCUSTOMDRAW *draw);
  virtual DWORD OnItemPostPaint(NMTVCUSTOMDRAW *draw);
  virtual void DrawItemCells(HDC dc, HTREEITEM item, UINT state, const RECT &textRect);

private:
  struct Cell
  {
    CTreeListCell fields;
    std::wstring text;
  };
  typedef std::vector<Cell> CellList;

  static Cell NewCell();
  Cell *FindCell(HTREEITEM item, int column);
  void Layout();
  void RefreshAll();
  void UpdateHeaderFont();

  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled);
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &bHandled);
  LRESULT OnHorizontalScroll(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnSetFocusMessage(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnSettingChange(UINT, WPARAM, LPARAM, BOOL &bHandled);
  LRESULT OnNotify(UINT, WPARAM, LPARAM lParam, BOOL &bHandled);
  LRESULT OnTreeInsertItem(UINT, WPARAM wParam, LPARAM lParam, BOOL &);
  LRESULT OnTreePaint(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnTreeEraseBackground(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
  LRESULT OnTreeButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnTreeKillFocus(UINT, WPARAM, LPARAM, BOOL &bHandled);
  LRESULT OnTreeColour(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &);
  LRESULT OnHeaderInsertItem(UINT, WPARAM wParam, LPARAM lParam, BOOL &);
  LRESULT OnHeaderDeleteItem(UINT, WPARAM wParam, LPARAM lParam, BOOL &);

  CAurTree *m_tree = nullptr;
  HWND m_header = nullptr;
  DWORD m_headerStyle = WS_CHILD | WS_VISIBLE | HDS_BUTTONS;
  ATL::CContainedWindow m_treeHook;
  ATL::CContainedWindow m_headerHook;
  HFONT m_headerFont = nullptr;
  std::unordered_map<HTREEITEM, CellList> m_cells;
  std::vector<RECT> m_columns;
  int m_totalWidth = 0;
  int m_offset = 0;
  DWORD m_options = kNoFocusRectangle;
  HTREEITEM m_highlightItem = nullptr;
  COLORREF m_highlightText = 0;
  COLORREF m_highlightBackground = 0;
  UINT m_itemState = 0;
  RECT m_textRect{};
  CBackBuffer m_treeBuffer;
};
