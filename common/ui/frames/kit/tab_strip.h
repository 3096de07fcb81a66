// A strip of tabs drawn in the flat style of tool windows: one tab per item (label, image,
// colour), an optional pair of scroll buttons and a close button at the strip's end, tooltips
// on the buttons. The strip handles the messages of a window that another object owns (that
// object forwards what it does not handle itself), so both share one window.
//
// Notifications go to the parent as WM_NOTIFY with a CTabStripNotify record: NM_CLICK or
// NM_RCLICK first for a press on a tab (a non-zero answer keeps the strip from selecting),
// kTabStripSelChanging (an answer of 1 vetoes), kTabStripSelChange, kTabStripDeleteItem and
// kTabStripClose.
#pragma once

#include <commctrl.h>
#include <string>
#include <vector>
#include <windows.h>

namespace aur::frames {

constexpr UINT kTabStripSelChange = static_cast<UINT>(-551);
constexpr UINT kTabStripSelChanging = static_cast<UINT>(-552);
constexpr UINT kTabStripDeleteItem = static_cast<UINT>(-562);
constexpr UINT kTabStripClose = static_cast<UINT>(-565);

// Style bits of the strip's window.
constexpr DWORD kTabStripScrollButtons = 0x0001;
constexpr DWORD kTabStripBottom = 0x0002;
constexpr DWORD kTabStripCloseButton = 0x0008;
constexpr DWORD kTabStripBoldSelected = 0x2000;
constexpr DWORD kTabStripTooltips = 0x4000;

struct CTabStripNotify
{
  NMHDR header;
  int item;
  POINT point;
};

struct CTabStripItem
{
  std::wstring label;
  int image = -1;
  COLORREF colour = 0xFFFFFFFF;
  RECT rect{0, 0, 0, 0};
};

class CTabStrip
{
public:
  static constexpr int kMargin = 2;
  static constexpr int kTabPadding = 6;
  static constexpr int kButtonWidth = 15;
  static constexpr int kMinEqualWidth = 80;
  static constexpr COLORREF kDefaultColour = 0xFFFFFFFF;

  CTabStrip();
  virtual ~CTabStrip();
  CTabStrip(const CTabStrip &) = delete;
  CTabStrip &operator=(const CTabStrip &) = delete;

  // The window whose messages the strip handles from now on (null to let go).
  void AttachWindow(HWND hwnd);
  HWND GetWindow() const { return m_hwnd; }
  // Handles a message of the attached window; false leaves it to the default procedure.
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result);

  int InsertItem(int index, const wchar_t *label, int image, COLORREF colour);
  // Sends kTabStripDeleteItem; moves the selection (with notifications) off a deleted
  // selected tab to its neighbour.
  bool DeleteItem(int index);
  void DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  CTabStripItem *GetItem(int index);
  void SetItemLabel(int index, const wchar_t *label);
  void SetItemColour(int index, COLORREF colour);
  void SetItemImage(int index, int image);
  void SwapItems(int a, int b);
  int GetCurSel() const { return m_selected; }
  // With notify, asks the parent first; false when vetoed or out of range.
  bool SetCurSel(int index, bool notify);
  void ClearSelection() { m_selected = -1; }
  // The tab under a client point, -1 when none.
  int HitTest(POINT client) const;
  void UpdateLayout();
  void Invalidate();

  void SetImageList(HIMAGELIST images) { m_images = images; }
  HIMAGELIST GetImageList() const { return m_images; }
  void SetFont(HFONT font);
  void SetBackgroundBrush(HBRUSH brush);
  HBRUSH GetBackgroundBrush() const { return m_background; }
  void SetStripOutline(bool outline) { m_outline = outline; }
  bool HasStripOutline() const { return m_outline; }
  void SetGradientTabs(bool gradient) { m_gradient = gradient; }
  bool HasGradientTabs() const { return m_gradient; }
  bool IsSelectingByMouse() const { return m_selectingByMouse; }
  int GetFirstVisible() const { return m_firstVisible; }
  bool CanScrollLeft() const { return m_firstVisible > 0; }
  bool CanScrollRight() const { return m_overflow; }
  void ScrollLeft();
  void ScrollRight();
  RECT GetScrollLeftRect() const { return m_scrollLeft; }
  RECT GetScrollRightRect() const { return m_scrollRight; }
  RECT GetCloseRect() const { return m_close; }
  // The width the tabs share: the client width less margins and buttons.
  int GetUsableWidth() const;
  HWND GetTooltip() const { return m_tooltip; }

protected:
  // The width of one tab; the default sizes it to its label and image.
  virtual int MeasureTab(HDC dc, int index, int usableWidth);
  // Answers WM_SETTINGCHANGE: the system background again.
  virtual void OnSettingChange();
  DWORD Style() const;

private:
  LRESULT Notify(UINT code, int item, POINT point = POINT{0, 0});
  void Paint(HDC dc);
  void PaintTab(HDC dc, int index, bool bottom);
  void PaintButtons(HDC dc);
  void UpdateTooltips();
  void OnButtonDown(POINT point, bool right);

  HWND m_hwnd = nullptr;
  HWND m_tooltip = nullptr;
  std::vector<CTabStripItem> m_items;
  int m_selected = -1;
  int m_firstVisible = 0;
  bool m_overflow = false;
  bool m_selectingByMouse = false;
  bool m_outline = false;
  bool m_gradient = true;
  HIMAGELIST m_images = nullptr;
  HFONT m_font = nullptr;
  HFONT m_boldFont = nullptr;
  HBRUSH m_background = nullptr;
  RECT m_scrollLeft{0, 0, 0, 0};
  RECT m_scrollRight{0, 0, 0, 0};
  RECT m_close{0, 0, 0, 0};
};

} // namespace aur::frames
