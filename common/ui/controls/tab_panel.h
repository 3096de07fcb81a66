// Pages of controls shown one at a time under a row of tabs: the SysTabControl32 control over
// a switch panel that holds the pages, one tab per page in the same order.
#pragma once

#include "ui/core/event.h"
#include "ui/core/switch_panel.h"
#include "ui/core/window_impl.h"

#include <atlctrls_bars.h>

class CAurTabPanel : public CAurWindowImpl<CAurTabPanel, WTL::CTabCtrlT<CAurWindow>>
{
  typedef CAurWindowImpl<CAurTabPanel, WTL::CTabCtrlT<CAurWindow>> BaseImpl;

public:
  DECLARE_WND_SUPERCLASS(L"AurTabPanel", WC_TABCONTROLW)

  CAurTabPanel();
  ~CAurTabPanel() override;

  HWND SetFocus() override;
  // The pages follow: a disabled tab panel leaves nothing on its pages to use.
  void SetEnabled(bool enabled) override;
  int AddChild(IAurWindow *page) override;
  // Pages are only appended.
  int InsertChild(int, IAurWindow *) override { return 0; }
  void RemoveChild(IAurWindow *page) override;
  int GetChildCount() override { return m_pages->GetChildCount(); }
  void PropagateNesting(int period, int level) override { m_pages->PropagateNesting(period, level + 1); }
  HWND CreateNativeWindow(HWND parent) override;
  void CreateChildren(HWND parent) override;
  void DestroyChildren() override;
  void OnCreated() override;
  void InvalidateLayout() override { m_pages->GetLayoutItem()->InvalidateLayout(); }
  void Measure() override;

  virtual void OnSize(UINT type, SIZE size);

  int InsertTabForChild(IAurWindow *page) { return AddChild(page); }
  void RemoveTabForChild(IAurWindow *page) { RemoveChild(page); }
  int GetPageIndex(IAurWindow *page);
  // Null outside 0 .. count - 1.
  IAurWindow *GetPage(int index);
  int GetActiveIndex() const { return m_pages->GetActiveIndex(); }
  int GetActivePage() const { return GetActiveIndex(); }
  IAurWindow *GetSelectedPage();
  void ActivatePageOf(IAurWindow *page);
  void SetActivePage(int index);
  CAurSwitchPanel *GetPagePanel() { return m_pages; }

  aur::CEvent<CWin32Args> SelectionChanging;
  aur::CEvent<CWin32Args> SelectionChanged;

  BEGIN_MSG_MAP(CAurTabPanel)
  MESSAGE_HANDLER(WM_SIZE, OnSizeMessage)
  REFLECTED_NOTIFY_CODE_HANDLER(TCN_SELCHANGING, OnSelChanging)
  REFLECTED_NOTIFY_CODE_HANDLER(TCN_SELCHANGE, OnSelChange)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  CHAIN_MSG_MAP(BaseImpl)
  REFLECT_NOTIFICATIONS()
  END_MSG_MAP()

private:
  void InsertTab(int index, IAurWindow *page);
  int AddTabIcon(HICON icon);
  LRESULT OnSizeMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL &);
  LRESULT OnSelChanging(int, NMHDR *, BOOL &);
  LRESULT OnSelChange(int, NMHDR *, BOOL &);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled);

  CAurSwitchPanel *m_pages;
};
