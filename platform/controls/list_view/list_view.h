// The "SysListView32" class: its state and the files its window procedure (list_view.cpp)
// is made of. The report view is the one built in full: columns through the list's own
// header, rows with text, small and state images, check boxes, grid lines, selection and
// focus, scrolling by rows and pixels, custom draw, owner data and label editing. The other
// views lay items out as report rows without the header.
//
// Layout of the first column of a row, from its left edge: iIndent x the small image width
// (16 without a small image list), the state image (or check box), the small image, the label.
#pragma once

#include "../control_base.h"
#include "commctrl.h"

#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace aur::platform::controls {

struct ListColumn
{
  int fmt{LVCFMT_LEFT};
  int subItem{0};
  std::wstring text;
};

struct ListItem
{
  std::wstring text;
  bool textCallback{false};
  int image{I_IMAGENONE};
  LPARAM param{0};
  UINT state{0};
  int indent{0};
  std::vector<std::wstring> subItems; // by sub-item index - 1
  std::vector<bool> subCallbacks;     // the sub-items whose text is LPSTR_TEXTCALLBACKW
};

// One row's cell as the painter and the hit test see it (owner data asked at once).
struct ListCell
{
  std::wstring text;
  int image{I_IMAGENONE};
  int indent{0};
  UINT state{0};
  LPARAM param{0};
};

// A set of item indexes kept as closed ranges, so that selecting a million owner-data rows
// costs one range.
class IndexRanges
{
public:
  bool Contains(int i) const;
  void Add(int from, int to);
  void Remove(int from, int to);
  void Clear() { m_ranges.clear(); }
  // The first index above after, or -1.
  int NextAfter(int after) const;
  long long Count() const;
  // Drops the indexes at and above count.
  void Truncate(int count) { Remove(count, INT32_MAX); }
  // Removes one index, moving those above it down by one.
  void Erase(int i);

private:
  std::map<int, int> m_ranges; // first -> last
};

struct ListViewData : ControlCommon
{
  HWND hwnd{nullptr};
  HWND header{nullptr};
  std::vector<ListColumn> columns;
  std::vector<ListItem> items;
  int ownerCount{0};
  std::map<int, UINT> ownerStates; // owner data: the states other than selection and focus
  IndexRanges ownerSelection;
  DWORD exStyle{0};
  HIMAGELIST images[3]{};
  COLORREF bkColor{CLR_DEFAULT};
  COLORREF textColor{CLR_DEFAULT};
  COLORREF textBkColor{CLR_DEFAULT};
  COLORREF outlineColor{CLR_DEFAULT};
  UINT callbackMask{0};
  int top{0};     // first row shown
  int scrollX{0}; // pixels scrolled horizontally
  int focus{-1};
  int mark{-1}; // the selection mark: the anchor of shift ranges
  int hot{-1};
  bool redraw{true};
  bool settingScroll{false};
  // Mouse
  bool pressed{false};
  int pressItem{-1};
  POINT pressPoint{};
  bool editOnRelease{false};
  // A plain press on one of several selected rows keeps them for a drag; a release without
  // one selects the row alone.
  bool selectOnRelease{false};
  // Type-ahead
  std::wstring search;
  DWORD searchTime{0};
  // Owner-data cache hint last sent
  int hintFrom{-1}, hintTo{-1};
  // The font's height, measured once: rows are laid out from it on every paint and hit test.
  // Dropped when the font or the system's settings change.
  mutable int textHeight{-1};
  // Info tips: a tooltip whose one tool is the hot row
  HWND tooltip{nullptr};
  std::wstring tipText;
  // Label editing
  HWND edit{nullptr};
  WNDPROC editProc{nullptr};
  int editItem{-1};
  bool ending{false};

  DWORD Style() const { return StyleOf(hwnd); }
  bool OwnerData() const { return (Style() & LVS_OWNERDATA) != 0; }
  int Count() const { return OwnerData() ? ownerCount : static_cast<int>(items.size()); }
  bool Valid(int i) const { return i >= 0 && i < Count(); }

  // Geometry
  int HeaderHeight() const;
  int RowHeight() const;
  int TextHeight() const;
  // Invalidates the shown rows from first up to (not including) last.
  void InvalidateRows(int first, int last);
  RECT ItemsArea() const; // the client area below the header
  int PerPage() const;    // whole rows that fit
  int ColumnWidth(int column) const;
  int ColumnLeft(int column) const; // in client coordinates (scrolled)
  int TotalWidth() const;
  int IndentWidth() const;
  SIZE ImageSize(int list) const;
  bool HasStateArea() const;
  RECT RowRect(int row) const;
  void Parts(int row, const ListCell &cell, RECT &state, RECT &icon, RECT &label) const;

  // Items
  UINT State(int i) const;
  ListCell Cell(int i, int subItem, UINT mask) const;
  // Sets the masked state bits of one item with LVN_ITEMCHANGING/LVN_ITEMCHANGED; false when
  // refused or unchanged.
  bool SetState(int i, UINT state, UINT mask);
  void SetStateAll(UINT state, UINT mask);
  void SelectOnly(int i);
  void SelectRange(int from, int to, bool keepOthers);
  void SetFocusItem(int i);

  // View
  void Layout();
  void UpdateScrollBars();
  void ScrollTo(int row, int x);
  bool EnsureVisible(int i, bool partial);
  void InvalidateItem(int i);
  void Invalidate();

  void Paint(HDC hdc, const RECT &dirty);
  UINT HitTest(POINT pt, int &item, int &subItem, bool subItems) const;
};

// Notifications of the list view to its parent.
LRESULT NotifyListView(ListViewData &d, NMHDR &hdr, UINT code);

// Info tips (list_view_edit.cpp): the tooltip made or dropped as LVS_EX_INFOTIP says, its tool
// moved to the hot row, and its text asked of the parent with LVN_GETINFOTIPW.
void UpdateInfoTip(ListViewData &d);
void MoveInfoTip(ListViewData &d);
const wchar_t *InfoTipText(ListViewData &d);

// Label editing (list_view_edit.cpp).
HWND BeginLabelEdit(ListViewData &d, int item);
void EndLabelEdit(ListViewData &d, bool save);

} // namespace aur::platform::controls
