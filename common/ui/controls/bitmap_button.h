// A push button that shows one picture of an image list per state (normal, pressed, focused
// or hot, disabled; a grey disabled picture is made when none is given). The native window
// belongs to an inner button that paints and tracks the mouse and keys; the outer control
// subclasses it and is what dialogs see as a push button.
#pragma once

#include "ui/core/event.h"
#include "ui/core/push_button.h"
#include "ui/core/window_impl.h"

#include <atlctrls.h>
#include <commctrl.h>
#include <uxtheme.h>

// These bits combine in one extended style word, which HoverMode, Auto3D and CheckMode test by
// mask. The default BMPBTN_AUTO3D_DOUBLE (0x04) makes Auto3D true, while HoverMode and CheckMode
// stay false.
inline constexpr DWORD BMPBTN_HOVER = 0x01;
inline constexpr DWORD BMPBTN_AUTO3D_SINGLE = 0x02;
inline constexpr DWORD BMPBTN_AUTO3D_DOUBLE = 0x04;
inline constexpr DWORD BMPBTN_AUTOSIZE = 0x08;
inline constexpr DWORD BMPBTN_SHAREIMAGELISTS = 0x10;
inline constexpr DWORD BMPBTN_AUTOFIRE = 0x20;
inline constexpr DWORD BMPBTN_CHECK = 0x40;
inline constexpr DWORD BMPBTN_AUTOCHECK = 0x80;

class CAurBitmapButton;

class CAurBitmapButtonImpl : public ATL::CWindowImpl<CAurBitmapButtonImpl, WTL::CButtonT<ATL::CWindow>,
                                                     ATL::CWinTraits<0x56000000, 0>>
{
public:
  // Superclassing keeps the system button's window procedure underneath, so a message that the map
  // below does not handle still gets standard button behaviour. Handling one here replaces that
  // behaviour.
  DECLARE_WND_SUPERCLASS(L"CAurBitmapButtonImpl", L"BUTTON")

  // Timer of the auto-repeat while the button is held.
  static constexpr UINT_PTR kRepeatTimer = 1;

  CAurBitmapButtonImpl(DWORD extendedStyle, CAurBitmapButton *owner);
  ~CAurBitmapButtonImpl() override;

  DWORD GetBitmapButtonExtendedStyle() const { return m_extendedStyle; }
  void SetBitmapButtonExtendedStyle(DWORD style, DWORD mask = 0);
  HIMAGELIST GetImageList() const { return m_imageList; }
  // Hands back the list held before.
  HIMAGELIST SetImageList(HIMAGELIST list);
  // Each index other than -1 replaces the stored one; the grey picture is made when the
  // disabled one is left unset.
  void SetImages(int normal, int pushed = -1, int hover = -1, int disabled = -1);
  void SetOverlay(int number);
  void SetToolTipText(LPCWSTR text);
  bool IsChecked() const { return m_checked; }
  void SetCheck(bool checked);
  bool IsPressed() const { return m_pressed; }
  bool IsMouseOver() const { return m_mouseOver; }
  int GetDisabledImage() const { return m_disabled; }

  // A double click goes to the same handler as a single press, because Windows sends
  // WM_LBUTTONDBLCLK in place of the second WM_LBUTTONDOWN. Without that entry every other fast
  // click would be lost.
  BEGIN_MSG_MAP(CAurBitmapButtonImpl)
  MESSAGE_HANDLER(WM_CREATE, OnCreate)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
  MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
  MESSAGE_HANDLER(WM_MOUSELEAVE, OnMouseLeave)
  MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
  MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDown)
  MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
  MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
  MESSAGE_HANDLER(WM_TIMER, OnTimer)
  MESSAGE_HANDLER(WM_ENABLE, OnRepaintMessage)
  MESSAGE_HANDLER(BM_SETSTYLE, OnSetStyle)
  MESSAGE_HANDLER(BM_SETSTATE, OnSetStyle)
  MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
  MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
  MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
  MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
  MESSAGE_HANDLER(WM_KEYUP, OnKeyUp)
  MESSAGE_HANDLER(WM_CHAR, OnChar)
  MESSAGE_HANDLER(WM_THEMECHANGED, OnThemeChanged)
  END_MSG_MAP()

private:
  // The outer control may touch the private state directly, so check both classes before changing
  // what a field here means.
  friend class CAurBitmapButton;

  void Repaint();
  void SendClick();
  void MakeGreyImage(HDC reference);
  void DoPaint(HDC dc);
  int ChooseImage();
  // Either of the two 3D bits is enough.
  bool Auto3D() const { return (m_extendedStyle & (BMPBTN_AUTO3D_SINGLE | BMPBTN_AUTO3D_DOUBLE)) != 0; }
  bool HoverMode() const { return (m_extendedStyle & BMPBTN_HOVER) != 0; }
  // BMPBTN_AUTOCHECK alone already counts as check mode; BMPBTN_CHECK need not be set with it.
  bool CheckMode() const { return (m_extendedStyle & (BMPBTN_CHECK | BMPBTN_AUTOCHECK)) != 0; }

  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &bHandled);
  // Returning nonzero tells Windows that the background is done, which avoids flicker. Whatever
  // shows behind the picture must therefore come from the paint handlers.
  LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnPrintClient(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL &);
  LRESULT OnMouseLeave(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL &);
  LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnTimer(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnRepaintMessage(UINT, WPARAM, LPARAM, BOOL &);
  // Swallows BM_SETSTYLE and BM_SETSTATE. The system button would otherwise change its type or
  // draw its own pressed look over the picture.
  LRESULT OnSetStyle(UINT, WPARAM, LPARAM, BOOL &) { return 0; }
  LRESULT OnGetDlgCode(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnKillFocus(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnChar(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnThemeChanged(UINT, WPARAM, LPARAM, BOOL &);

  DWORD m_extendedStyle;
  HIMAGELIST m_imageList = nullptr;
  // In the four picture fields -1 means that no index has been given. Index 0 is a valid picture,
  // so test against -1 and not against zero.
  int m_normal = -1;
  int m_pushed = -1;
  int m_hover = -1;
  int m_disabled = -1;
  HWND m_toolTip = nullptr;
  std::wstring m_toolTipText;
  bool m_mouseOver = false;
  bool m_focused = false;
  bool m_pressed = false;
  bool m_checked = false;
  CAurBitmapButton *m_owner;
  // Theme handles go stale when the visual style changes, so this one must not be reused across a
  // WM_THEMECHANGED.
  HTHEME m_theme = nullptr;
  int m_overlay = -1;
  bool m_greyNeeded = false;
};

// Check state, tool tip text and GetInner go straight to the inner button without a null test, so
// m_inner has to be valid for as long as these methods can be called. They work on the inner
// object itself and do not first ask whether the outer window exists.
class CAurBitmapButton : public CAurWindowImpl<CAurBitmapButton, CAurWindow>, public IAurPushButton
{
  typedef CAurWindowImpl<CAurBitmapButton, CAurWindow> BaseImpl;

public:
  explicit CAurBitmapButton(DWORD extendedStyle = BMPBTN_AUTO3D_DOUBLE);
  ~CAurBitmapButton() override;

  bool GetIntProperty(int key, int *value) override;
  bool SetIntProperty(int key, int value) override;
  void GetPropertySchema(std::vector<std::pair<int, char>> &list) override;
  HWND CreateNativeWindow(HWND parent) override;
  void Measure() override;

  virtual void SetFlat(bool on);
  virtual void SetId(int id);
  virtual void SetImageSize(int width, int height);
  virtual void SetDefault(bool on) override;
  virtual void SetChecked(bool on) { m_inner->SetCheck(on); }

  // IAurPushButton
  bool IsDefault() override { return (m_style & BS_DEFPUSHBUTTON) != 0; }
  // The id is read from the live window and not from m_id, so the answer is 0 until the window
  // exists.
  int GetId() override { return ::IsWindow(m_hWnd) ? ::GetDlgCtrlID(m_hWnd) : 0; }
  bool HasClickHandlers() override { return ClickEvent.HasHandlers(); }
  void Click(WPARAM wParam, LPARAM lParam) override;

  // The new image's index, -1 when the resource is missing or there is no image list.
  int AddBitmap(UINT id, COLORREF mask);
  int AddIcon(UINT id);
  void SetImages(int normal, int pushed = -1, int hover = -1, int disabled = -1);
  void SetImageList(HIMAGELIST list, bool shared);
  void SetOverlayImage(int index);
  void SetToolTipText(LPCWSTR text) { m_inner->SetToolTipText(text); }
  bool GetFlat() const { return m_flat; }
  SIZE GetImageSize() const { return SIZE{m_imageWidth, m_imageHeight}; }
  bool IsChecked() const { return m_inner->IsChecked(); }
  CAurBitmapButtonImpl &GetInner() { return *m_inner; }

  aur::CEvent<CWin32Args> ClickEvent;

  // A click reaches the parent as WM_COMMAND with BN_CLICKED, and the parent reflects it back
  // here. The reflected click is matched before the base map sees it; other messages go on to the
  // base, and what is still left over from child windows is reflected to them.
  BEGIN_MSG_MAP(CAurBitmapButton)
  REFLECTED_COMMAND_CODE_HANDLER(BN_CLICKED, OnClicked)
  CHAIN_MSG_MAP(BaseImpl)
  REFLECT_NOTIFICATIONS()
  END_MSG_MAP()

private:
  HIMAGELIST ImageList();
  // Leaves bHandled as the map set it, so a reflected click ends here and does not reach the base
  // map. The event carries this outer control as its sender, not the inner button.
  LRESULT OnClicked(WORD, WORD, HWND, BOOL &)
  {
    ClickEvent.Raise(CWin32Args(this));
    return 0;
  }

  bool m_flat = false;
  int32_t m_id = 0;
  // GetImageSize reports 16 by 16 until another size is stored.
  int32_t m_imageWidth = 16;
  int32_t m_imageHeight = 16;
  CAurBitmapButtonImpl *m_inner;
};
