// Pages with a strip of tabs to switch between them: a panel holding a switch panel (the
// pages) and a tab bar, kept in step, with the bar's events raised again as the control's.
// A page's text is its tab's label and its icon the tab's image.
#pragma once

#include "ui/core/panel.h"
#include "ui/core/switch_panel.h"
#include "ui/frames/tab_bar.h"

class CAurTabControl : public CAurPanel
{
public:
  CAurTabControl();
  ~CAurTabControl() override;

  HWND SetFocus() override;
  bool GetIntProperty(int key, int *value) override;
  bool SetIntProperty(int key, int value) override;
  int AddChild(IAurWindow *page) override;
  int InsertChild(int index, IAurWindow *page) override;
  void RemoveChild(IAurWindow *page) override;
  void RemoveAllChildren() override;
  // The pages, not the control's two real children.
  int GetChildCount() override { return m_pages->GetChildCount(); }
  bool FindChild(IAurWindow *page, int *index) override { return m_pages->FindChild(page, index); }
  IAurWindow *GetChildAt(int index) override { return m_pages->GetChildAt(index); }
  HWND CreateNativeWindow(HWND parent) override;
  void OnCreated() override;

  virtual int AddPage(IAurWindow *page, int image);
  virtual int InsertPage(int index, IAurWindow *page, int image);
  virtual void SetCloseButton(bool on) { m_bar->SetCloseButton(on); }
  virtual void SetScrollButtons(bool on) { m_bar->SetScrollButtons(on); }
  virtual void SetTabPosition(int value);
  virtual void SetFocusPageOnClick(bool on) { m_focusPageOnClick = on; }
  bool GetFocusPageOnClick() const { return m_focusPageOnClick; }

  int AddBitmap(HBITMAP bitmap) { return m_bar->AddBitmap(bitmap); }
  int AddIcon(HICON icon) { return m_bar->AddIcon(icon); }
  void RemovePageAt(int index);
  int GetActiveIndex() const { return m_pages->GetActiveIndex(); }
  IAurWindow *GetActivePage() { return m_pages->GetActivePage(); }
  void SetActiveIndex(int index);
  void SetActivePage(IAurWindow *page);
  IAurWindow *GetPage(int index) { return m_pages->GetChildAt(index); }
  void UpdatePageText(int index);
  void SetPageColor(int index, COLORREF colour) { m_bar->SetTabColor(index, colour); }
  bool TabBarHasFocus();
  CAurTabBar *GetTabBar() const { return m_bar; }
  CAurSwitchPanel *GetSwitchPanel() const { return m_pages; }

  aur::CEvent<CWin32Args> SelectionChangedEvent;
  aur::CEvent<CWin32Args> SelectionChangingEvent;
  aur::CEvent<CWin32Args> TabCloseEvent;
  aur::CEvent<CWin32PosArgs> TabContextMenuEvent;

private:
  int ImageOf(IAurWindow *page);
  void PlaceChildren(int position);
  void OnTabSelectionChanged(const CWin32Args &args);
  void OnTabSelectionChanging(const CWin32Args &args);
  void OnTabClose(const CWin32Args &args);
  void OnTabContextMenu(const CWin32PosArgs &args);

  bool m_focusPageOnClick = true;
  CAurTabBar *m_bar;
  CAurSwitchPanel *m_pages;
};
