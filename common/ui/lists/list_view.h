// CAurListView: the toolkit's list control over "SysListView32". It adds the column model,
// image lists it owns, automatic column widths, selection helpers, a default context menu,
// keyboard commands, cell tips, label editing, drag and drop of its rows, and events for the
// control's notifications. The tree-list views derive from it.
#pragma once

#include "ui/core/drag_drop.h"
#include "ui/core/event.h"
#include "ui/core/push_button.h"
#include "ui/lists/list_view_column.h"

#include <atlctrls.h>
#include <functional>
#include <vector>

// Both messages sit in the WM_APP range (0x8016 and 0x8017), above the LVM_ range that starts at
// 0x1000, so the system control's own messages can't collide with them. A derived view that adds
// private messages has to stay clear of these two values.
#define WM_AUR_LIST_COLUMNS_UPDATE (WM_APP + 0x16)
#define WM_AUR_LIST_DEFAULT_BUTTON (WM_APP + 0x17)

// The row is fixed by the constructor, while text starts empty and is mutable, so it can be filled
// in even through a const reference to the arguments.
struct CListViewInfoTipArgs : CEventArgs
{
  CListViewInfoTipArgs(IAurWindow *sender, int row) : CEventArgs(sender), item(row) {}
  int item = -1;
  mutable aur::tstring text;
};

struct CListViewBeginDragArgs : CEventArgs
{
  // Only the sender is given here; the rows are added to items before the event is raised.
  // dragObject starts null, which stands for no drag.
  explicit CListViewBeginDragArgs(IAurWindow *sender) : CEventArgs(sender) {}
  std::vector<int> items;
  // A handler that lets the drag happen stores a new drag object here; the view owns it.
  mutable CAurDragDrop *dragObject = nullptr;
};

struct CListViewDropArgs : CEventArgs
{
  explicit CListViewDropArgs(IAurWindow *sender) : CEventArgs(sender) {}
  int item = -1;
  CAurDragDrop *dragObject = nullptr;
  // The only mutable field here: through a const reference a handler can change its answer but not
  // the target. It starts false, so a drop that nobody accepts stays unaccepted.
  mutable bool accept = false;
  // -1 insert above the item, 0 onto it, 1 insert below it.
  int position = 0;
  // The item on the other side of an insertion line; -1 when none.
  int neighbour = -1;
};

struct CListViewScrollArgs : CEventArgs
{
  CListViewScrollArgs(IAurWindow *sender, int scrollCode, int scrollPosition, HWND bar)
      : CEventArgs(sender), code(scrollCode), position(scrollPosition), scrollBar(bar)
  {
    // handled belongs to the base class, so it can't go in the member initializer list and is set
    // in the body. Starting from false means a handler has to claim the message explicitly.
    handled = false;
  }
  int code = 0;
  int position = 0;
  HWND scrollBar = nullptr;
};

struct CListViewWheelArgs : CEventArgs
{
  // delta stays signed because the sign gives the direction; one full notch of a standard wheel is
  // 120, and finer wheels send smaller steps.
  CListViewWheelArgs(IAurWindow *sender, UINT keyFlags, int wheelDelta, int px, int py)
      : CEventArgs(sender), keys(keyFlags), delta(wheelDelta), x(px), y(py)
  {
    handled = false;
  }
  UINT keys = 0;
  int delta = 0;
  int x = 0;
  int y = 0;
};

struct CListViewItemTextArgs : CEventArgs
{
  // out stays the caller's string and has to outlive the event. A handler writes through the
  // pointer, which works even when the arguments themselves are const.
  CListViewItemTextArgs(IAurWindow *sender, int row, int column, aur::tstring *out)
      : CEventArgs(sender), item(row), subItem(column), text(out)
  {
  }
  int item = -1;
  int subItem = 0;
  aur::tstring *text = nullptr;
};

class CAurListView : public CAurDragDropWindowImpl<CAurListView, WTL::CListViewCtrlT<CAurWindow>>
{
  // Short name for the full base template, for calls that pass on to the base.
  typedef CAurDragDropWindowImpl<CAurListView, WTL::CListViewCtrlT<CAurWindow>> BaseImpl;

public:
  // Registers a class of its own on top of the system one, so messages not handled here still
  // reach the original list view procedure.
  DECLARE_WND_SUPERCLASS(L"AurListView", L"SysListView32")

  // Property keys of the list view.
  enum : int
  {
    // The numbers are the keys that GetIntProperty and SetIntProperty receive. Each is written
    // out, so adding a property can't shift the others.
    kKeyCheckBoxes = 23,
    kKeyEditLabels = 33,
    kKeyHeaderFullDrag = 38,
    kKeyFullRowSelect = 39,
    kKeyGridLines = 41,
    kKeyHotTracking = 71,
    kKeyOwnerData = 73,
    kKeyShowHeader = 76,
    kKeyShowSelectionAlways = 77,
    kKeySingleSelection = 81,
    kKeyView = 105,
    kKeyWantReturn = 108,
  };
  // Timer ids are per window and the control may run timers on the same window, so this id must
  // stay distinct from theirs.
  static constexpr UINT kAutoScrollTimer = 1504;
  // A bit in the inherited m_flags; any new flag stored there must not reuse it.
  static constexpr uint32_t kExplorerThemeFlag = 0x20;

  // The record of the events that carry a Win32 message: value1 = wParam, value2 = lParam,
  // result = what the view takes back.
  struct CArgs : CWin32Args
  {
    CArgs(IAurWindow *sender, WPARAM w, LPARAM l) : CWin32Args(sender), wParam(w), lParam(l) {}
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    mutable LRESULT result = 0;
  };

  CAurListView();
  ~CAurListView() override;

  // CAurWindow
  bool GetIntProperty(int key, int *value) override;
  bool SetIntProperty(int key, int value) override;
  void GetPropertySchema(std::vector<std::pair<int, char>> &list) override;
  void SetBackgroundColor(COLORREF colour) override;
  HWND CreateNativeWindow(HWND parent) override;
  void OnCreated() override;

  // The drop target's operations.
  void OnDragEnter(CAurDragDrop *drag) override;
  void OnDragOver(CAurDragDrop *drag) override;
  void OnDragLeave(CAurDragDrop *drag) override;
  void OnDrop(CAurDragDrop *drag) override;

  // As written here, this only stores the value: no message goes to the window and the range isn't
  // checked. An override that changes the live view has to keep m_view current, because GetView
  // reads it.
  virtual void SetView(int view) { m_view = static_cast<uint32_t>(view); }
  // Replaces the whole set of bits. Passing just LVS_EX_GRIDLINES, for example, also drops the
  // default LVS_EX_DOUBLEBUFFER; the setters for single options go through SetExtendedBits
  // instead.
  virtual void SetExtendedStyle(DWORD style) { m_extendedStyle = style; }
  virtual void SetHeaderFullDrag(bool on);
  virtual void SetFullRowSelect(bool on) { SetExtendedBits(LVS_EX_FULLROWSELECT, on); }
  virtual void SetGridLines(bool on) { SetExtendedBits(LVS_EX_GRIDLINES, on); }
  // The system control doesn't support switching LVS_OWNERDATA on a live window, so the choice
  // belongs before creation.
  virtual void SetOwnerData(bool on) { SetStyleBit(LVS_OWNERDATA, on); }
  // The style bit hides the header, so the value is inverted: true clears LVS_NOCOLUMNHEADER.
  // GetShowHeader inverts it again by testing for zero.
  virtual void SetShowHeader(bool on) { SetStyleBit(LVS_NOCOLUMNHEADER, !on); }
  virtual void SetShowSelectionAlways(bool on) { SetStyleBit(LVS_SHOWSELALWAYS, on); }
  virtual void SetSingleSelection(bool on) { SetStyleBit(LVS_SINGLESEL, on); }
  // Sets or clears two bits together, while GetHotTracking looks only at LVS_EX_ONECLICKACTIVATE.
  // A style with just the underline bit therefore reads as off.
  virtual void SetHotTracking(bool on) { SetExtendedBits(LVS_EX_ONECLICKACTIVATE | LVS_EX_UNDERLINEHOT, on); }
  virtual void SetCheckBoxes(bool on) { SetExtendedBits(LVS_EX_CHECKBOXES, on); }
  virtual void SetEditLabels(bool on) { SetStyleBit(LVS_EDITLABELS, on); }
  virtual void SetWantReturn(bool on) { m_wantReturn = on; }
  virtual void SetCellTips(bool on) { m_cellTips = on; }
  virtual bool GetItemTextEx(int item, int subItem, aur::tstring &text);
  // These three virtual functions stand between the view and its subscribers. An override can
  // adjust the arguments first, but if it doesn't call the base, the event isn't raised.
  virtual void RaiseBeginDrag(CListViewBeginDragArgs &args) { BeginDrag.Raise(args); }
  virtual void RaiseDragOver(CListViewDropArgs &args) { DragOver.Raise(args); }
  virtual void RaiseDrop(CListViewDropArgs &args) { Drop.Raise(args); }
  // Gives its result through args, in the terms of CListViewDropArgs. In a flat list, inserting
  // above row 5 is item 5, position -1, neighbour 4; above row 0 the neighbour is -1.
  virtual void PrepareDropArgs(const POINT &clientPoint, UINT hitFlags, int item, CAurDragDrop *drag,
                               CListViewDropArgs &args);
  // Empty by default, so a derived view can hook label editing without subscribing to the events.
  virtual void OnBeginLabelEdit(CArgs &) {}
  virtual void OnEndLabelEdit(CArgs &) {}

  int GetView() const { return static_cast<int>(m_view); }
  // This getter and the ones after it read stored fields, not the control, so they also answer
  // before the window exists.
  DWORD GetExtendedStyle() const { return m_extendedStyle; }
  bool GetHeaderFullDrag() const { return m_headerFullDrag; }
  bool GetFullRowSelect() const { return (m_extendedStyle & LVS_EX_FULLROWSELECT) != 0; }
  bool GetGridLines() const { return (m_extendedStyle & LVS_EX_GRIDLINES) != 0; }
  bool GetOwnerData() const { return (m_style & LVS_OWNERDATA) != 0; }
  bool GetShowHeader() const { return (m_style & LVS_NOCOLUMNHEADER) == 0; }
  bool GetShowSelectionAlways() const { return (m_style & LVS_SHOWSELALWAYS) != 0; }
  bool GetSingleSelection() const { return (m_style & LVS_SINGLESEL) != 0; }
  bool GetHotTracking() const { return (m_extendedStyle & LVS_EX_ONECLICKACTIVATE) != 0; }
  bool GetCheckBoxes() const { return (m_extendedStyle & LVS_EX_CHECKBOXES) != 0; }
  bool GetEditLabels() const { return (m_style & LVS_EDITLABELS) != 0; }
  bool GetWantReturn() const { return m_wantReturn; }
  bool GetCellTips() const { return m_cellTips; }

  // Returns a reference, so m_columns must not be null when this is called.
  CAurListViewColumnList &GetColumns() { return *m_columns; }
  bool GetItemText(int item, int subItem, aur::tstring &text);
  bool GetSubItemRect(int item, int subItem, RECT &rect, int code = LVIR_BOUNDS);
  void HitTest(POINT point, int &item, int &subItem);
  int HitTestInfo(LVHITTESTINFO *info);
  int FindItemByData(LPARAM data, int start = -1);
  void SelectItem(int item);
  void ClearSelection();
  bool SelectAll(bool select);
  // The control keeps the overlay in four state bits: overlay 2 is stored as 0x200, and 0 means no
  // overlay. Overlay numbers thus start at 1, unlike image indices.
  void SetItemOverlay(int item, int overlay);
  int GetTopIndex() const;
  void ScrollToIndex(int index);
  bool IsEditingLabel() const { return m_editingLabel; }
  bool GetHeaderRect(RECT &rect);
  // Stores the bare pointer, so the button has to stay alive while the view can use it. Returning
  // this allows chained calls.
  CAurListView *SetDefaultButton(IAurPushButton *button)
  {
    m_defaultButton = button;
    return this;
  }
  CAurListView *SetDeleteButton(IAurPushButton *button)
  {
    m_deleteButton = button;
    return this;
  }
  IAurPushButton *GetDefaultButton() const { return m_defaultButton; }
  void DisableExplorerTheme() { SetFlag(kExplorerThemeFlag, false); }
  bool HasExplorerTheme() const { return (m_flags & kExplorerThemeFlag) != 0; }
  void PostColumnsUpdate(bool stretch, bool remeasure, bool force);
  void RebuildColumns();
  void UpdateColumnWidths(bool stretch, bool remeasure);

  // Image lists by slot: LVSIL_NORMAL 0, LVSIL_SMALL 1, LVSIL_STATE 2.
  int AddImage(HBITMAP bitmap, int slot);
  int AddBitmap(UINT resourceId, int slot);
  int AddIcon(HICON icon, int slot);
  int AddIconResource(UINT resourceId, int slot);
  int ReplaceImage(int index, HBITMAP bitmap, int slot);
  int ReplaceBitmap(int index, UINT resourceId, int slot);
  int ReplaceIcon(int index, HICON icon, int slot);
  int ReplaceIconResource(int index, UINT resourceId, int slot);
  bool AddOverlayBitmap(UINT resourceId, int overlay, int slot);
  bool AddOverlayImage(HBITMAP bitmap, int overlay, int slot);
  bool AddOverlayIcon(HICON icon, int overlay, int slot);
  int SetImageList(HIMAGELIST list, int slot);
  int SetSharedImageList(HIMAGELIST list, int slot);
  void RemoveImageList(int slot);
  HIMAGELIST GetImageListOf(int slot) const;

  // Drag and drop of the rows.
  HIMAGELIST CreateDragImage(const std::vector<int> &items);
  void UpdateDropTarget(CAurDragDrop *drag, bool entering);
  void InvalidateDropRows(int item, int position);
  void StopAutoScroll();
  int GetDropTargetItem() const { return m_dropItem; }
  int GetDropPosition() const { return m_dropPosition; }
  bool IsAutoScrollArmed() const { return m_autoScrollArmed; }

  // A single callable, not an event: assigning it replaces the previous one. It may be empty, and
  // calling an empty std::function throws, so test it first.
  std::function<void()> OnColumnsResized;

  aur::CEvent<CArgs> ItemActivate;
  aur::CEvent<CArgs> DoubleClick;
  aur::CEvent<CArgs> ItemDeleted;
  aur::CEvent<CArgs> AllItemsDeleted;
  aur::CEvent<CArgs> EraseBackground;
  aur::CEvent<CArgs> CustomDraw;
  aur::CEvent<CArgs> SubItemCustomDraw;
  aur::CEvent<CArgs> ContextMenu;
  aur::CEvent<CArgs> ItemChanged;
  aur::CEvent<CArgs> CheckChanged;
  aur::CEvent<CArgs> SelectionChanged;
  aur::CEvent<CArgs> PreTranslateKey;
  aur::CEvent<CArgs> ColumnClick;
  aur::CEvent<CArgs> BeginLabelEdit;
  aur::CEvent<CArgs> EndLabelEdit;
  aur::CEvent<CArgs> Size;
  aur::CEvent<CListViewInfoTipArgs> GetInfoTip;
  aur::CEvent<CListViewBeginDragArgs> BeginDrag;
  aur::CEvent<CListViewDropArgs> DragOver;
  aur::CEvent<CListViewDropArgs> Drop;
  aur::CEvent<CListViewScrollArgs> VScroll;
  aur::CEvent<CListViewScrollArgs> HScroll;
  aur::CEvent<CListViewWheelArgs> MouseWheel;
  aur::CEvent<CListViewItemTextArgs> QueryItemText;

  // TRUE means the message is finished and lResult is its answer; FALSE lets it travel on to the
  // control.
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                            DWORD dwMsgMapID = 0) override;

protected:
  // Changes a group of bits and leaves the rest. From the default 0x10000 (LVS_EX_DOUBLEBUFFER),
  // turning on LVS_EX_FULLROWSELECT (0x20) gives 0x10020.
  void SetExtendedBits(DWORD bits, bool on);
  void SetStyleBit(DWORD bit, bool on);

  // Each answers one message; handled = false lets the next map and the control see it.
  LRESULT OnKeyDown(WPARAM wParam, LPARAM lParam, bool &handled);
  // lParam holds screen coordinates, both -1 when the menu is opened from the keyboard; there is
  // no mouse point to use then.
  LRESULT OnContextMenuMessage(LPARAM lParam, bool &handled);
  LRESULT OnGetDlgCode(WPARAM wParam, bool &handled);
  LRESULT OnTranslateAccel(WPARAM wParam, LPARAM lParam);
  LRESULT OnReflectedNotify(NMHDR *header, bool &handled);
  // The header is a child of the list view, so its notifications arrive here directly, whereas the
  // list's own go to the parent and have to be reflected back.
  LRESULT OnHeaderNotify(NMHDR *header, bool &handled);
  LRESULT OnCustomDraw(NMLVCUSTOMDRAW *draw);
  LRESULT OnBeginDragNotify(NMLISTVIEW *info);
  // The tip goes into the buffer the control supplies, which holds cchTextMax characters including
  // the terminator, so longer text must be cut.
  LRESULT OnInfoTip(NMLVGETINFOTIPW *info, bool &handled);
  void OnAutoScrollTimer();
  void UpdateCellTip(int item, int subItem);
  void UpdateDefaultButton();
  void RemoveDropHighlight(CAurDragDrop *drag);
  HIMAGELIST EnsureImageList(int slot);

  struct CImageListSlot
  {
    HIMAGELIST list = nullptr;
    bool shared = false;
  };

  // LVS_REPORT is 1, the same number as LV_VIEW_DETAILS.
  uint32_t m_view = LVS_REPORT;
  DWORD m_extendedStyle = LVS_EX_DOUBLEBUFFER;
  bool m_headerFullDrag = true;
  bool m_wantReturn = false;
  bool m_cellTips = false;
  CAurListViewColumnList *m_columns = nullptr;
  // Indexed directly by slot number, so only 0 to 2 are valid; LVSIL_GROUPHEADER, which is 3,
  // would run past the end.
  CImageListSlot m_images[3];
  bool m_editingLabel = false;
  IAurPushButton *m_defaultButton = nullptr;
  IAurPushButton *m_deleteButton = nullptr;
  // -1 means no target, since 0 is a real row. In m_dropPosition, -1 is a real value instead, so
  // that field has meaning only while m_dropItem isn't -1.
  int32_t m_dropItem = -1;
  int32_t m_dropPosition = 0;
  HWND m_cellTip = nullptr;
  // Row 0 and column 0 form a real cell, so the pair starts at -1 to match none.
  int32_t m_cellTipItem = -1;
  int32_t m_cellTipSubItem = -1;
  aur::tstring m_cellTipText;
  bool m_columnsUpdatePending = false;
  bool m_autoScrollArmed = false;
};
