// The main window's menu bar: a row of flat buttons, one for each top-level popup of a menu
// bar (menu.h), that drop the popups down, and the service through which every popup menu of
// the program is shown with the images of its items' actions. The window is a superclass of
// the tool bar; the popup items are drawn by the bar (owner draw) in one of three styles.
#pragma once

#include "ui/bars/menu.h"
#include "ui/core/window_impl.h"

#include <commctrl.h>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Draw-style bits of the command bar.
enum AurCommandBarDrawStyle : uint32_t
{
  // Popup items highlighted with the system colours; top-level buttons drawn by the tool bar.
  kAurCommandBarSystemHighlight = 0x1,
  // A gradient strip behind the images of popup items.
  kAurCommandBarGradient = 0x2,
  // Merging and unmerging do not refresh the bar.
  kAurCommandBarSuspended = 0x4,
};

constexpr UINT kAurCommandBarId = 0xEB00;
// Private messages of the command bar's window: drop the popup of button wParam; take the
// keyboard (Alt or F10 pressed alone).
constexpr UINT kAurCommandBarOpenPopup = WM_APP + 70;
constexpr UINT kAurCommandBarKeyboard = WM_APP + 71;

class CAurCommandBar : public CAurWindowImpl<CAurCommandBar, CAurWindow>, public IMenuHandler
{
public:
  DECLARE_WND_SUPERCLASS(L"AurCommandBar", TOOLBARCLASSNAMEW)

  // The mechanics under the bar: buttons from the menu handle, the command images, popup
  // tracking and the drawing of popup items.
  class CAurCommandBarImpl;

  CAurCommandBar();
  ~CAurCommandBar() override;

  // Adds the menu to the menu bar (which owns it then) and loads its images; the shown
  // buttons are not refreshed.
  virtual void AddMenu(CAurMenu *menu);
  // Loads the images of every item's action in the subtree; nothing without a window.
  virtual void UpdateMenuImages(CAurMenu *menu);
  // The action's image becomes its command's image; an action without one removes it.
  virtual void UpdateCommandImage(IAurAction *action);
  virtual void MergeMenu(CAurMenu *menu);
  virtual void UnmergeMenu(CAurMenu *menu);
  virtual CAurMenuBar *GetMenuBar() { return m_menuBar; }
  // Takes ownership of the menu bar (deleting the one held before) and shows it; null is
  // ignored.
  virtual void SetMenuBar(CAurMenuBar *menuBar);
  // Shows a popup menu owned by the bar, with the command images and the bar's drawing; with
  // TPM_RETURNCMD the chosen command id or 0. A handle that is no menu gives 0.
  virtual UINT TrackPopupMenu(HMENU menu, UINT flags, int x, int y, LPTPMPARAMS params);
  virtual void SetDrawStyle(uint32_t style);

  uint32_t GetDrawStyle() const;
  void BeginUpdate();
  void EndUpdate();
  bool IsMenuActive() const;
  // Builds the menu bar's handles, shows one button per top-level popup and loads the images.
  void Refresh();
  // The command image list (16 by 16) and the command ids in image order.
  HIMAGELIST GetImageList() const;
  int FindCommandImage(UINT command) const;

  // IAurWindow
  IMenuHandler *GetMenuHandler() override { return this; }
  HWND CreateNativeWindow(HWND parent) override;
  void OnCreated() override;
  void Measure() override;

  // IMenuHandler
  bool OnCommand(UINT command, int *result, const POINT *point) override;
  bool OnInitMenuPopup(HMENU menu) override;

  // Nothing is chained: everything the map leaves goes to the tool bar's own procedure.
  BEGIN_MSG_MAP(CAurCommandBar)
  MESSAGE_HANDLER(OCM_COMMAND, OnReflectedCommand)
  MESSAGE_HANDLER(WM_COMMAND, OnMenuCommand)
  MESSAGE_HANDLER(OCM_NOTIFY, OnReflectedNotify)
  MESSAGE_HANDLER(WM_LBUTTONDOWN, OnButtonDown)
  MESSAGE_HANDLER(WM_INITMENUPOPUP, OnInitMenuPopupMessage)
  MESSAGE_HANDLER(WM_UNINITMENUPOPUP, OnUninitMenuPopupMessage)
  MESSAGE_HANDLER(WM_MEASUREITEM, OnMeasureItem)
  MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroyMessage)
  MESSAGE_HANDLER(WM_MENUSELECT, OnMenuSelect)
  MESSAGE_HANDLER(kAurCommandBarOpenPopup, OnOpenPopup)
  MESSAGE_HANDLER(kAurCommandBarKeyboard, OnKeyboardMode)
  MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
  MESSAGE_HANDLER(WM_CHAR, OnChar)
  MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
  END_MSG_MAP()

  // The button whose caption has the mnemonic (any case), or -1.
  int FindMnemonic(wchar_t key) const;
  bool IsKeyboardMode() const;

private:
  LRESULT OnReflectedCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnMenuCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnReflectedNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnButtonDown(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnInitMenuPopupMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnUninitMenuPopupMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnMeasureItem(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnDrawItem(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnDestroyMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnMenuSelect(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnOpenPopup(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnKeyboardMode(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnKeyDown(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnChar(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnKillFocus(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);

  CAurMenuBar *m_menuBar = nullptr;
  std::unique_ptr<CAurCommandBarImpl> m_impl;
};
