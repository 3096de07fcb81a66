// The property grid control: the property tree as a toolkit window. Its native window is the
// tree's, subclassed, so the grid sees every message first.
#pragma once

#include "ui/core/drag_drop.h"
#include "ui/core/window_impl.h"
#include "ui/props/prop_tree.h"

#include <memory>

// Drag events of the grid: the drag object and a field nobody reads back.
struct CPropDragArgs : CEventArgs
{
  CPropDragArgs(IAurWindow *senderWindow, CAurDragDrop *dragObject)
      : CEventArgs(senderWindow), drag(dragObject)
  {
  }

  CAurDragDrop *drag = nullptr;
  uint32_t reserved = 0;
};

// Key events of the grid: value1 the virtual key, value2 the key flags. A handler that clears
// passOn keeps a key press from the tree; one that sets it lets a release through.
struct CPropKeyArgs : CWin32Args
{
  CPropKeyArgs(IAurWindow *senderWindow, uint32_t key, uint32_t flags, uint32_t pass)
      : CWin32Args(senderWindow, key, flags), passOn(pass)
  {
  }

  mutable uint32_t passOn = 0;
};

// The context-menu request on a row's label.
struct CPropItemArgs : CWin32Args
{
  CPropItemArgs(IAurWindow *senderWindow, CPropTreeItem *row) : CWin32Args(senderWindow), item(row) {}

  CPropTreeItem *item = nullptr;
};

class CAurPropertyGrid : public CAurDragDropWindowImpl<CAurPropertyGrid, CAurWindow>
{
  typedef CAurDragDropWindowImpl<CAurPropertyGrid, CAurWindow> BaseImpl;

public:
  DECLARE_WND_CLASS(L"AurPropertyGrid")

  CAurPropertyGrid();
  ~CAurPropertyGrid() override;

  void GetTypeName(aur::cstring &name) override { name = "CAurPropertyGrid"; }
  HWND CreateNativeWindow(HWND parent) override;
  bool TranslateAccelerator(MSG *msg, bool bubble) override;
  void OnDragEnter(CAurDragDrop *drag) override { OnDragOver(drag); }
  void OnDragOver(CAurDragDrop *drag) override;
  void OnDragLeave(CAurDragDrop *) override {}
  void OnDrop(CAurDragDrop *drag) override;
  virtual void SetTranslateTab(bool translate) { m_translateTab = translate; }
  bool IsTranslateTab() const { return m_translateTab; }

  CPropTree *GetPropTree() const { return m_tree.get(); }
  CPropTreeItem *GetRootItem() const { return m_tree->GetRootItem(); }
  CPropTreeItem *GetFocusedItem() const { return m_tree->GetFocusedItem(); }
  CPropTreeItem *InsertItem(CPropTreeItem *item, CPropTreeItem *parent = nullptr)
  {
    return m_tree->InsertItem(item, parent);
  }
  void DeleteItem(CPropTreeItem *item) { m_tree->DeleteItem(item); }
  void DeleteAllItems() { m_tree->DeleteAllItems(); }
  void Refresh() { m_tree->Refresh(); }
  bool EnumItems(CPropTreeItem *start, CPropTree::EnumCallback callback, LPARAM parameter = 0)
  {
    return m_tree->EnumItems(start, callback, parameter);
  }
  CPropTreeItem *FindItemByData(LPARAM data);

  aur::CEvent<CEventArgs> SelectionChanged;
  aur::CEvent<CPropDragArgs> DragOver;
  aur::CEvent<CPropDragArgs> Drop;
  aur::CEvent<CPropKeyArgs> KeyDown;
  aur::CEvent<CPropKeyArgs> KeyUp;
  aur::CEvent<CPropItemArgs> ItemContextMenu;

  BEGIN_MSG_MAP(CAurPropertyGrid)
  MESSAGE_HANDLER(WM_KEYDOWN, OnKey)
  MESSAGE_HANDLER(WM_KEYUP, OnKey)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

private:
  // Raises KeyDown or KeyUp; the message goes on to the tree only when the subscribers leave
  // passOn non-zero (it starts at 1 for a key press and 0 for a release).
  LRESULT OnKey(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &bHandled);

  bool m_translateTab = true;
  std::unique_ptr<CPropTree> m_tree;
};
