// Push buttons (plain, command link, split) and the two-state buttons (check box, radio
// button) over the BUTTON control.
#pragma once

#include "ui/core/control_kinds.h"
#include "ui/core/event.h"
#include "ui/core/push_button.h"
#include "ui/core/window_impl.h"

#include <atlctrls.h>

// The brush a control answers its reflected WM_CTLCOLOR* with: the background rule of the
// window base, else the control's effective (inherited) background colour.
HBRUSH AurControlBackground(CAurWindow &control, HDC dc);

// Enabled and the text's "&" mnemonic is key, ignoring case.
bool AurControlHasMnemonic(CAurWindow &control, wchar_t key);

class CAurButton : public CAurWindowImpl<CAurButton, WTL::CButtonT<CAurWindow>>, public IAurPushButton
{
  typedef CAurWindowImpl<CAurButton, WTL::CButtonT<CAurWindow>> BaseImpl;

public:
  DECLARE_WND_SUPERCLASS(L"AurButton", L"BUTTON")

  CAurButton();

  bool GetIntProperty(int key, int *value) override;
  bool SetIntProperty(int key, int value) override;
  void GetPropertySchema(std::vector<std::pair<int, char>> &list) override;
  bool HandleMnemonic(wchar_t key) override { return AurControlHasMnemonic(*this, key); }
  HWND CreateNativeWindow(HWND parent) override;
  HWND CreateHandle(HWND parent) override;
  void Measure() override;

  virtual void SetId(int id);
  virtual void SetFitWidthToText(bool on) { m_fitWidth = on; }
  virtual void SetFitHeightToText(bool on) { m_fitHeight = on; }
  virtual void SetDefaultStyle(bool on);
  virtual void GetPushStyles(DWORD &normal, DWORD &deflt);

  // IAurPushButton
  bool IsDefault() override;
  void SetDefault(bool on) override { SetDefaultStyle(on); }
  int GetId() override { return ::IsWindow(m_hWnd) ? ::GetDlgCtrlID(m_hWnd) : 0; }
  bool HasClickHandlers() override { return ClickEvent.HasHandlers(); }
  void Click(WPARAM wParam, LPARAM lParam) override;

  int GetControlId() const { return m_id; }

  aur::CEvent<CWin32Args> ClickEvent;

  BEGIN_MSG_MAP(CAurButton)
  MESSAGE_HANDLER(OCM_CTLCOLORBTN, OnCtlColor)
  MESSAGE_HANDLER(OCM_CTLCOLORSTATIC, OnCtlColor)
  REFLECTED_COMMAND_CODE_HANDLER(BN_CLICKED, OnClicked)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

protected:
  // Unless fitted to the text, each dimension is at least the preferred size.
  void RaiseToPreferredSize();
  LRESULT OnCtlColor(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnClicked(WORD, WORD, HWND, BOOL &)
  {
    ClickEvent.Raise(CWin32Args(this));
    return 0;
  }

  int32_t m_id = 0;
  bool m_fitWidth = false;
  bool m_fitHeight = false;
};

class CAurCommandButton : public CAurButton
{
public:
  CAurCommandButton();
  void GetPushStyles(DWORD &normal, DWORD &deflt) override;
  // The control answers the height of a link; its width is the text's and the arrow's.
  void Measure() override;
};

class CAurSplitButton : public CAurButton
{
public:
  CAurSplitButton();
  void GetPushStyles(DWORD &normal, DWORD &deflt) override;

  aur::CEvent<CWin32Args> DropDownEvent;

  BEGIN_MSG_MAP(CAurSplitButton)
  REFLECTED_NOTIFY_CODE_HANDLER(BCN_DROPDOWN, OnDropDown)
  CHAIN_MSG_MAP(CAurButton)
  END_MSG_MAP()

private:
  LRESULT OnDropDown(int, NMHDR *, BOOL &)
  {
    DropDownEvent.Raise(CWin32Args(this));
    return 0;
  }
};

class CAurMenu;

// An owner-drawn push button whose right end is an arrow zone that opens the popup menu the
// button owns; a click elsewhere, Space or Enter raise the click event. Alt+Down and F4 open
// the menu from the keyboard.
class CAurMenuButton : public CAurButton
{
public:
  static constexpr int kArrowZone = 16;

  // Takes ownership of the menu (a CAurPopupMenu); null shows the arrow and opens nothing.
  explicit CAurMenuButton(CAurMenu *menu);
  ~CAurMenuButton() override;

  void GetPushStyles(DWORD &normal, DWORD &deflt) override;
  void Measure() override;
  // Opens the menu below the button; the chosen command id, 0 when none.
  UINT OpenMenu();
  CAurMenu *GetMenu() const { return m_menu; }

  BEGIN_MSG_MAP(CAurMenuButton)
  MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
  MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDown)
  MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
  MESSAGE_HANDLER(WM_MOUSELEAVE, OnMouseLeave)
  MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
  MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
  MESSAGE_HANDLER(WM_SYSKEYDOWN, OnKeyDown)
  MESSAGE_HANDLER(WM_KEYUP, OnKeyUp)
  MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
  MESSAGE_HANDLER(BM_SETSTYLE, OnSetStyle)
  MESSAGE_HANDLER(WM_THEMECHANGED, OnThemeChanged)
  MESSAGE_HANDLER(WM_SETFOCUS, OnFocus)
  MESSAGE_HANDLER(WM_KILLFOCUS, OnFocus)
  MESSAGE_HANDLER(OCM_DRAWITEM, OnDrawItem)
  CHAIN_MSG_MAP(CAurButton)
  END_MSG_MAP()

private:
  void Repaint();
  void Draw(const DRAWITEMSTRUCT &item);
  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL &);
  LRESULT OnMouseLeave(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL &);
  LRESULT OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnGetDlgCode(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnSetStyle(UINT, WPARAM wParam, LPARAM lParam, BOOL &);
  LRESULT OnThemeChanged(UINT, WPARAM, LPARAM, BOOL &bHandled);
  LRESULT OnFocus(UINT, WPARAM, LPARAM, BOOL &bHandled);
  LRESULT OnDrawItem(UINT, WPARAM, LPARAM lParam, BOOL &);

  HANDLE m_theme = nullptr;
  bool m_pressed = false;
  bool m_hot = false;
  bool m_isDefault = false;
  CAurMenu *m_menu = nullptr;
};

class CAurCheckableButton : public CAurWindowImpl<CAurCheckableButton, WTL::CButtonT<CAurWindow>>
{
  typedef CAurWindowImpl<CAurCheckableButton, WTL::CButtonT<CAurWindow>> BaseImpl;

public:
  DECLARE_WND_SUPERCLASS(L"AurCheckableButton", L"BUTTON")

  CAurCheckableButton();

  bool GetIntProperty(int key, int *value) override;
  bool SetIntProperty(int key, int value) override;
  void GetPropertySchema(std::vector<std::pair<int, char>> &list) override;
  bool HandleMnemonic(wchar_t key) override { return AurControlHasMnemonic(*this, key); }
  HWND CreateNativeWindow(HWND parent) override;
  HWND CreateHandle(HWND parent) override;
  void Measure() override;

  virtual void SetChecked(bool on);
  virtual void SetTextColor(COLORREF colour);
  bool GetChecked() const { return m_checked; }
  COLORREF GetTextColor() const { return m_textColour; }

  aur::CEvent<CWin32Args> ClickEvent;

  BEGIN_MSG_MAP(CAurCheckableButton)
  MESSAGE_HANDLER(OCM_CTLCOLORBTN, OnCtlColor)
  MESSAGE_HANDLER(OCM_CTLCOLORSTATIC, OnCtlColor)
  MESSAGE_HANDLER(BM_SETCHECK, OnSetCheck)
  REFLECTED_COMMAND_CODE_HANDLER(BN_CLICKED, OnClicked)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

protected:
  void ApplyTheme();
  LRESULT OnCtlColor(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnSetCheck(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
  {
    m_checked = wParam == BST_CHECKED;
    bHandled = FALSE;
    return 0;
  }
  LRESULT OnClicked(WORD, WORD, HWND, BOOL &)
  {
    ClickEvent.Raise(CWin32Args(this));
    return 0;
  }

  bool m_checked = false;
  COLORREF m_textColour = kDefaultColour;
};

class CAurCheckBox : public CAurCheckableButton
{
public:
  CAurCheckBox();
};

class CAurRadioButton : public CAurCheckableButton, public IAurRadioButtonKind
{
public:
  CAurRadioButton();
  // Only a checked radio button takes the focus, so focusing a group lands on the checked one.
  HWND SetFocus() override;
};
