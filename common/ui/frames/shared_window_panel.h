// The base of the panels whose window a kit object shares (the collapse and rollout panels):
// the panel's own map runs first, what it leaves goes to the kit object, which lives exactly as
// long as the panel; and the drag events both panels raise.
#pragma once

#include "ui/core/drag_drop.h"
#include "ui/core/event.h"

#include <memory>

// What the drag events of the panels carry.
struct CAurPanelDragArgs
{
  CAurDragDrop *data = nullptr;
  mutable bool handled = false;
};

template <class T, class Kit> class CAurSharedWindowPanel : public CAurDragDropWindowImpl<T, CAurWindow>
{
  typedef CAurDragDropWindowImpl<T, CAurWindow> BaseImpl;

public:
  CAurSharedWindowPanel() : m_container(std::make_unique<Kit>()) {}
  ~CAurSharedWindowPanel() override { ReleaseWindow(); }

  void OnDragEnter(CAurDragDrop *data) override { OnDragOver(data); }
  void OnDragOver(CAurDragDrop *data) override { RaiseDrag(DragOverEvent, data); }
  void OnDragLeave(CAurDragDrop *) override {}
  void OnDrop(CAurDragDrop *data) override { RaiseDrag(DropEvent, data); }

  Kit &GetContainer() { return *m_container; }

  // The class of such a panel: the kit object paints every pixel and sets the cursor for each
  // part, so the class has neither a background brush nor a cursor.
  static ATL::CWndClassInfo KitWindowClassInfo(LPCWSTR name)
  {
    ATL::CWndClassInfo made = AurWindowClassInfo(name, 0, COLOR_WINDOW);
    made.m_wc.hbrBackground = nullptr;
    made.m_wc.hCursor = nullptr;
    return made;
  }

  aur::CEvent<CAurPanelDragArgs> DragOverEvent;
  aur::CEvent<CAurPanelDragArgs> DropEvent;

  BEGIN_MSG_MAP(CAurSharedWindowPanel)
  CHAIN_MSG_MAP(BaseImpl)
  MESSAGE_RANGE_HANDLER(0, 0xFFFFFFFF, OnContainerMessage)
  END_MSG_MAP()

protected:
  // The window goes before the kit object, so that no message reaches it once it is freed.
  void ReleaseWindow()
  {
    if (::IsWindow(this->m_hWnd))
      ::DestroyWindow(this->m_hWnd);
    this->m_hWnd = nullptr;
    if (m_container)
      m_container->AttachWindow(nullptr);
  }

  std::unique_ptr<Kit> m_container;

private:
  static void RaiseDrag(aur::CEvent<CAurPanelDragArgs> &event, CAurDragDrop *data)
  {
    CAurPanelDragArgs args;
    args.data = data;
    event.Raise(args);
  }
  LRESULT OnContainerMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
  {
    LRESULT result = 0;
    bHandled = m_container && m_container->GetWindow() == this->m_hWnd &&
               m_container->HandleMessage(uMsg, wParam, lParam, result);
    return result;
  }
};
