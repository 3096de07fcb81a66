// A strip of tabs as a window of the toolkit: the bar keeps the tabs (label, image, data,
// colour) before and after its window exists, and turns the strip's notifications into
// events. CAurTabControl pairs it with a switch panel of pages.
#pragma once

#include "ui/core/event.h"
#include "ui/core/window_impl.h"
#include "ui/frames/kit/tab_strip.h"

#include <commctrl.h>
#include <memory>
#include <string>
#include <vector>

// The strip of the toolkit: the system face colour behind the tabs unless a colour is set,
// and optionally equal tab widths.
class CDotNetTabBar : public aur::frames::CTabStrip
{
public:
  CDotNetTabBar();

  void SetBackColor(COLORREF colour);
  COLORREF GetBackColor() const { return m_backColour; }
  // Affects only how MeasureTab computes widths, so the layout is redone at once.
  void SetEqualTabWidths(bool equal);
  bool HasEqualTabWidths() const { return m_equalWidths; }
  void SetOutline(bool outline);
  void SetGradient(bool gradient);

protected:
  int MeasureTab(HDC dc, int index, int usableWidth) override;
  void OnSettingChange() override;

private:
  // The initial value means no colour; the constructor replaces it with the system face colour.
  COLORREF m_backColour = 0xFFFFFFFF;
  bool m_equalWidths = false;
};

// Edits belong on this class rather than on the strip, because only its methods keep the records
// and the strip's items in step.
class CAurTabBar : public CAurWindowImpl<CAurTabBar, CAurWindow>
{
  typedef CAurWindowImpl<CAurTabBar, CAurWindow> BaseImpl;

public:
  // Differs from every RGB() value, since those leave the top byte zero.
  static constexpr COLORREF kDefaultTabColour = 0xFFFFFFFF;

  static ATL::CWndClassInfo &GetWndClassInfo();

  CAurTabBar();
  ~CAurTabBar() override;

  bool GetIntProperty(int key, int *value) override;
  bool SetIntProperty(int key, int value) override;
  void SetBackgroundColor(COLORREF colour) override;
  HWND CreateNativeWindow(HWND parent) override;
  void OnCreated() override;
  void Measure() override { CAurWindow::Measure(); }

  // This setter and the next two are virtual and are also what SetIntProperty calls, so an
  // override takes effect for properties as well.
  virtual void SetCloseButton(bool on);
  virtual void SetScrollButtons(bool on);
  virtual void SetTabPosition(int value);
  // This and the next two settings live in the strip, not in m_style. The strip exists from
  // construction on, so they work before there is a window.
  virtual void SetStripOutline(bool on) { m_strip->SetOutline(on); }
  virtual void SetEqualTabWidths(bool on) { m_strip->SetEqualTabWidths(on); }
  virtual void SetGradientTabs(bool on) { m_strip->SetGradient(on); }
  bool HasCloseButton() const { return (m_style & aur::frames::kTabStripCloseButton) != 0; }
  bool HasScrollButtons() const { return (m_style & aur::frames::kTabStripScrollButtons) != 0; }
  int GetTabPosition() const { return static_cast<int>(m_style & aur::frames::kTabStripBottom); }
  bool HasStripOutline() const { return m_strip->HasStripOutline(); }
  bool HasEqualTabWidths() const { return m_strip->HasEqualTabWidths(); }
  bool HasGradientTabs() const { return m_strip->HasGradientTabs(); }

  // A null label is stored as an empty string. The tab is appended, and its index is returned with
  // or without a window.
  int AddTab(const wchar_t *label, int image, LONG_PTR data, COLORREF colour);
  int InsertTab(int index, const wchar_t *label, int image, LONG_PTR data, COLORREF colour);
  void RemoveTab(int index);
  void RemoveAllTabs();
  void SetTabText(int index, const wchar_t *label);
  void SetTabColor(int index, COLORREF colour);
  bool GetTabColor(int index, COLORREF *colour) const;
  void SwapTabs(int a, int b);
  int GetTabCount() const { return static_cast<int>(m_tabs.size()); }
  // Without a window this is 0, so GetSelectedData then reads the first tab.
  int GetCurSel() const;
  int SelectTab(int index);
  int FindTabByText(const wchar_t *label) const;
  int FindTabByData(LONG_PTR data) const;
  // If nothing matches, -1 is passed on to SelectTab and returned, which tells the caller that the
  // search failed.
  int SelectTabByText(const wchar_t *label) { return SelectTab(FindTabByText(label)); }
  int SelectTabByData(LONG_PTR data) { return SelectTab(FindTabByData(data)); }
  // Returns 0 for an index out of range, which cannot be told from a tab whose data is 0.
  LONG_PTR GetTabData(int index) const;
  void SetTabData(int index, LONG_PTR data);
  LONG_PTR GetSelectedData() const { return GetTabData(GetCurSel()); }
  void SetSelectedData(LONG_PTR data) { SetTabData(GetCurSel(), data); }
  // The pointer refers to the stored label and is valid only until that tab's text or the list of
  // tabs changes.
  const wchar_t *GetTabText(int index) const;
  // Takes screen coordinates and converts its own copy. Returns -1 without a window.
  int HitTest(POINT screen) const;
  int AddBitmap(HBITMAP bitmap);
  int AddIcon(HICON icon);
  int AddBitmapResource(UINT id);
  int AddIconResource(UINT id);
  // Null until the first image is added. The bar keeps ownership, so callers must not destroy the
  // list.
  HIMAGELIST GetImageList() const { return m_images; }
  bool IsSelectingByMouse() const { return m_strip->IsSelectingByMouse(); }
  // Items added to or removed from the strip directly bypass m_tabs and shift the indexes apart.
  CDotNetTabBar &GetStrip() { return *m_strip; }

  aur::CEvent<CWin32Args> SelectionChangedEvent;
  // Raised before the selection moves, with the index from the notification; SelectionChangedEvent
  // follows with the strip's current one.
  aur::CEvent<CWin32Args> SelectionChangingEvent;
  aur::CEvent<CWin32Args> TabCloseEvent;

  // The order matters: the range handler matches every message, so it must stay last, after the
  // bar's own handlers and the base class have had their turn.
  BEGIN_MSG_MAP(CAurTabBar)
  MESSAGE_HANDLER(WM_RBUTTONUP, OnRightButtonUp)
  MESSAGE_HANDLER(OCM_NOTIFY, OnReflectedNotify)
  CHAIN_MSG_MAP(BaseImpl)
  MESSAGE_RANGE_HANDLER(0, 0xFFFFFFFF, OnStripMessage)
  END_MSG_MAP()

private:
  // One tab as the bar remembers it. The data value is kept only here and is never handed to the
  // strip.
  struct Tab
  {
    std::wstring label;
    int image = -1;
    LONG_PTR data = 0;
    COLORREF colour = kDefaultTabColour;
  };

  HIMAGELIST Images();
  void SetStyleBit(DWORD bit, bool on);
  LRESULT OnRightButtonUp(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnReflectedNotify(UINT, WPARAM, LPARAM lParam, BOOL &bHandled);
  LRESULT OnStripMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &bHandled);

  // Made in the constructor and released in the destructor after the window is destroyed;
  // OnStripMessage still checks it for null.
  std::unique_ptr<CDotNetTabBar> m_strip;
  std::vector<Tab> m_tabs;
  HIMAGELIST m_images = nullptr;
};
