/*
 * Draws and runs an image push button out of two objects that share one window: an inner one that
 * handles paint, mouse, keyboard and timer messages, and an outer one that holds the toolkit's
 * properties and subclasses the inner one's window. Input handlers change the pressed, hover,
 * focus and check flags and repaint at once; DoPaint derives the look from these flags and the
 * outer object's settings. A completed press or a repeat tick goes to the parent as WM_COMMAND.
 * The inner object destroys the image list at its end unless the share style is set.
 */
#include "ui/controls/bitmap_button.h"

#include "framework/string_resource.h"
#include "ui/core/aur_dialog.h"
#include "ui/core/back_buffer.h"
#include "ui/core/bitmap_processor.h"
#include "ui/core/shading.h"
#include "ui/core/theme.h"

#include <algorithm>
#include <shlwapi.h>

namespace {

constexpr int kKeyId = 18;
constexpr int kKeyFlat = 48;
constexpr int kKeyDefault = 57;
constexpr COLORREF kKeyColour = RGB(0, 255, 255);
constexpr int kPushButtonPart = 1; // BP_PUSHBUTTON

UINT RepeatDelay(bool first)
{
  if (first) {
    int delay = 1;
    ::SystemParametersInfoW(SPI_GETKEYBOARDDELAY, 0, &delay, 0);
    // The setting runs from 0 to 3, which gives 250 to 1000 ms; the default of 1 gives 500 ms if
    // the query fails.
    return static_cast<UINT>((std::clamp(delay, 0, 3) + 1) * 250);
  }
  DWORD speed = 31;
  ::SystemParametersInfoW(SPI_GETKEYBOARDSPEED, 0, &speed, 0);
  // Speed 0 gives 400 ms between clicks and speed 31 gives 400 - 372 = 28 ms. The cap at 31 keeps
  // the unsigned subtraction from wrapping.
  return 400 - std::min<DWORD>(speed, 31) * 12;
}

} // namespace

CAurBitmapButtonImpl::CAurBitmapButtonImpl(DWORD extendedStyle, CAurBitmapButton *owner)
    : m_extendedStyle(extendedStyle), m_owner(owner)
{
}

CAurBitmapButtonImpl::~CAurBitmapButtonImpl()
{
  if (m_theme)
    CAurTheme::Instance().CloseThemeData(m_theme);
  if (m_imageList && !(m_extendedStyle & BMPBTN_SHAREIMAGELISTS))
    ImageList_Destroy(m_imageList);
  if (::IsWindow(m_toolTip))
    ::DestroyWindow(m_toolTip);
}

void CAurBitmapButtonImpl::SetBitmapButtonExtendedStyle(DWORD style, DWORD mask)
{
  // A zero mask replaces all the styles; otherwise just the bits in the mask change, so style 0
  // with one bit in the mask clears that bit and keeps the rest.
  m_extendedStyle = mask ? ((m_extendedStyle & ~mask) | (style & mask)) : style;
}

// Destroys nothing: the previous list is returned, and the caller must dispose of it if it was
// owned.
HIMAGELIST CAurBitmapButtonImpl::SetImageList(HIMAGELIST list)
{
  HIMAGELIST previous = m_imageList;
  m_imageList = list;
  if ((m_extendedStyle & BMPBTN_AUTOSIZE) && list && ::IsWindow(m_hWnd)) {
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list, &cx, &cy);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return previous;
}

void CAurBitmapButtonImpl::SetImages(int normal, int pushed, int hover, int disabled)
{
  if (normal != -1)
    m_normal = normal;
  if (pushed != -1)
    m_pushed = pushed;
  if (hover != -1)
    m_hover = hover;
  if (disabled != -1)
    m_disabled = disabled;
  // -1 keeps an index as it was, but for the disabled image it also asks DoPaint to make a grey
  // copy of the normal one when the button is first painted disabled.
  m_greyNeeded = disabled == -1;
}

void CAurBitmapButtonImpl::SetOverlay(int number)
{
  if (number == m_overlay)
    return;
  m_overlay = number;
  Repaint();
}

void CAurBitmapButtonImpl::SetToolTipText(LPCWSTR text)
{
  // Kept as a member so that a text given before the window exists can be applied by OnCreate,
  // which calls this method again.
  m_toolTipText = text ? text : L"";
  if (!::IsWindow(m_hWnd))
    return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = m_hWnd;
  tool.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
  tool.lpszText = const_cast<LPWSTR>(m_toolTipText.c_str());
  if (!m_toolTip) {
    m_toolTip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, m_hWnd,
                                  nullptr, nullptr, nullptr);
    if (m_toolTip)
      ::SendMessageW(m_toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  } else {
    ::SendMessageW(m_toolTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

// Changes the state from code without telling the parent; clicks by the user flip m_checked in the
// button-up and key-up handlers instead.
void CAurBitmapButtonImpl::SetCheck(bool checked)
{
  if (checked == m_checked)
    return;
  m_checked = checked;
  Repaint();
}

// Paints before returning, so that a press is visible while the parent is still busy with the
// click. No erase is asked for because DoPaint fills the background itself.
void CAurBitmapButtonImpl::Repaint()
{
  if (!::IsWindow(m_hWnd))
    return;
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  ::UpdateWindow(m_hWnd);
}

// The message is sent, not posted, so the parent's handler has finished when this returns. State
// that the handler may read, such as the check mark, must be set beforehand.
void CAurBitmapButtonImpl::SendClick()
{
  if (HWND parent = ::GetParent(m_hWnd))
    ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(m_hWnd), BN_CLICKED),
                   reinterpret_cast<LPARAM>(m_hWnd));
}

void CAurBitmapButtonImpl::MakeGreyImage(HDC reference)
{
  // Cleared before anything can fail, so a failed attempt is not repeated at every paint;
  // m_disabled then keeps its value.
  m_greyNeeded = false;
  int cx = 0, cy = 0;
  if (!m_imageList || m_normal < 0 || !ImageList_GetIconSize(m_imageList, &cx, &cy))
    return;
  CBackBuffer buffer;
  if (!buffer.Create(reference, cx, cy))
    return;
  HDC dc = buffer.GetDC();
  RECT all{0, 0, cx, cy};
  ::SetDCBrushColor(dc, kKeyColour);
  ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
  ImageList_Draw(m_imageList, m_normal, dc, 0, 0, ILD_TRANSPARENT);
  // Detach takes the bitmap out of the buffer, so this method must delete it once the processed
  // copy has been added to the list.
  HBITMAP drawn = buffer.Detach();
  BmpUtils::CGrayScaleProcessor grey;
  BmpUtils::CLuminanceProcessor lighter(600);
  WTL::CBitmap result;
  if (BmpUtils::ProcessBitmap(result, drawn, {&grey, &lighter})) {
    const int index = ImageList_AddMasked(m_imageList, result, kKeyColour);
    if (index >= 0)
      m_disabled = index;
  }
  ::DeleteObject(drawn);
}

// The order decides: pressed or checked wins over hover, and hover over disabled. In hover mode
// the mouse selects the hover image, otherwise the focus does. A state without an image falls back
// to the normal one, which may itself be negative; DoPaint then draws no image.
int CAurBitmapButtonImpl::ChooseImage()
{
  const bool pressed = m_pressed || (CheckMode() && m_checked);
  int index = -1;
  if (pressed)
    index = m_pushed;
  else if ((!HoverMode() && m_focused) || (HoverMode() && m_mouseOver))
    index = m_hover;
  else if (!::IsWindowEnabled(m_hWnd))
    index = m_disabled;
  return index == -1 ? m_normal : index;
}

void CAurBitmapButtonImpl::DoPaint(HDC dc)
{
  RECT rc{};
  ::GetClientRect(m_hWnd, &rc);
  const bool enabled = ::IsWindowEnabled(m_hWnd) != FALSE;
  // Must come before ChooseImage, since it may store a new index in m_disabled.
  if (!enabled && m_greyNeeded && !m_pressed)
    MakeGreyImage(dc);
  const bool pressed = m_pressed || (CheckMode() && m_checked);
  const bool flat = m_owner->GetFlat();
  const bool isDefault = m_owner->IsDefault();
  const bool single = (m_extendedStyle & BMPBTN_AUTO3D_SINGLE) != 0;
  int offset = 0;
  CAurTheme &theme = CAurTheme::Instance();
  // The theme handle is opened at the first themed paint and kept until the theme changes or the
  // object ends. If it cannot be opened, the classic drawing below is used.
  const bool themed = m_owner->HasThemeBackground() && theme.IsAppThemed() &&
                      (m_theme || (m_theme = theme.OpenThemeData(m_hWnd, L"BUTTON")));
  if (themed) {
    if (FAILED(theme.DrawThemeParentBackground(m_hWnd, dc, &rc))) {
      ::SetDCBrushColor(dc, m_owner->GetEffectiveBackgroundColor());
      ::FillRect(dc, &rc, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
    }
    if (Auto3D()) {
      // State 0 draws no button face, so a flat button that is idle or disabled shows just the
      // parent's background. An enabled flat button still gets a face when pressed, hovered,
      // focused or default.
      int state = 0;
      if (!enabled)
        state = flat ? 0 : 4;
      else if (pressed)
        state = 3;
      else if (m_mouseOver)
        state = 2;
      else if (m_focused || isDefault)
        state = 5;
      else
        state = flat ? 0 : 1;
      if (state)
        theme.DrawThemeBackground(m_theme, dc, kPushButtonPart, state, &rc, nullptr);
      // A button without a pushed image shows the press by moving its image one pixel right and
      // down.
      if (enabled && pressed && m_pushed == -1)
        offset = 1;
    }
  } else {
    COLORREF colour = m_owner->GetBackgroundColor();
    if (colour == CAurWindow::kDefaultColour)
      colour = ::GetSysColor(COLOR_BTNFACE);
    // The luminance is raised relative to the current colour, so the highlight follows whatever
    // background is set.
    if ((HoverMode() && m_mouseOver) || (CheckMode() && m_checked))
      colour = ::ColorAdjustLuma(colour, 250, TRUE);
    if (Auto3D()) {
      aur::gdi::FillShadedRectV(dc, rc, colour, 0, 4);
    } else {
      ::SetDCBrushColor(dc, colour);
      ::FillRect(dc, &rc, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
    }
    if (pressed && Auto3D() && m_pushed == -1)
      offset = 1;
  }

  const int image = ChooseImage();
  int cx = 0, cy = 0;
  if (m_imageList && image >= 0 && ImageList_GetIconSize(m_imageList, &cx, &cy)) {
    // Overlay numbers start at 1; anything lower means no overlay.
    const UINT style = m_overlay >= 1 ? INDEXTOOVERLAYMASK(m_overlay) : ILD_NORMAL;
    // Centred in the client area: a 16 pixel image in a width of 21 starts at (21 - 16) / 2 = 2,
    // or at 3 when the press offset applies.
    ImageList_Draw(m_imageList, image, dc, (rc.right - cx) / 2 + offset, (rc.bottom - cy) / 2 + offset,
                   style | ILD_TRANSPARENT);
  }

  // A themed face brings its own border, so edges are drawn in the classic case only. The black
  // frame of a focused or default button takes the outermost pixel, and the rectangle shrinks by
  // one to put the edge inside it.
  if (!themed) {
    RECT edge = rc;
    if (Auto3D()) {
      if (enabled && (m_focused || isDefault)) {
        ::FrameRect(dc, &edge, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        ::InflateRect(&edge, -1, -1);
      }
      if (pressed)
        ::DrawEdge(dc, &edge, BDR_SUNKENOUTER, single ? BF_RECT : (BF_RECT | BF_FLAT));
      else if (!flat || m_mouseOver || m_focused || isDefault)
        ::DrawEdge(dc, &edge, single ? BDR_RAISEDINNER : EDGE_RAISED, single ? BF_RECT : (BF_RECT | BF_SOFT));
    } else if (pressed) {
      ::DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT | BF_FLAT);
    }
  }
  if ((themed || enabled) && m_focused) {
    RECT focus = rc;
    ::InflateRect(&focus, -(::GetSystemMetrics(SM_CXEDGE) + 1), -(::GetSystemMetrics(SM_CYEDGE) + 1));
    ::DrawFocusRect(dc, &focus);
  }
}

LRESULT CAurBitmapButtonImpl::OnCreate(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  ModifyStyle(0, BS_OWNERDRAW);
  if (!m_toolTipText.empty())
    SetToolTipText(m_toolTipText.c_str());
  bHandled = FALSE;
  return 0;
}

LRESULT CAurBitmapButtonImpl::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  DoPaint(dc);
  ::EndPaint(m_hWnd, &ps);
  return 0;
}

// Draws into the caller's device context, so there is no BeginPaint here; sharing DoPaint keeps
// printed and painted output alike.
LRESULT CAurBitmapButtonImpl::OnPrintClient(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  DoPaint(reinterpret_cast<HDC>(wParam));
  return 0;
}

LRESULT CAurBitmapButtonImpl::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL &)
{
  // While the button holds the capture, m_pressed follows whether the pointer is inside, so
  // dragging out and releasing there cancels the click and dragging back in restores it.
  if (::GetCapture() == m_hWnd) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const bool inside = ::PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != FALSE;
    if (inside != m_pressed) {
      m_pressed = inside;
      Repaint();
    }
  } else if (!m_mouseOver) {
    m_mouseOver = true;
    Repaint();
    // One request yields one WM_MOUSELEAVE, so it is made anew each time the pointer enters.
    // Without it m_mouseOver would stay set after the pointer has gone.
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&track);
  }
  return 0;
}

LRESULT CAurBitmapButtonImpl::OnMouseLeave(UINT, WPARAM, LPARAM, BOOL &)
{
  if (m_mouseOver) {
    m_mouseOver = false;
    Repaint();
  }
  return 0;
}

LRESULT CAurBitmapButtonImpl::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL &)
{
  ::SetCapture(m_hWnd);
  if (::GetFocus() != m_hWnd)
    ::SetFocus(m_hWnd);
  m_pressed = true;
  Repaint();
  // The timer only adds clicks while the button is held; a short press still gets its single click
  // from OnLButtonUp.
  if (m_extendedStyle & BMPBTN_AUTOFIRE)
    ::SetTimer(m_hWnd, kRepeatTimer, RepeatDelay(true), nullptr);
  return 0;
}

LRESULT CAurBitmapButtonImpl::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL &)
{
  if (::GetCapture() != m_hWnd)
    return 0;
  // Saved first because ReleaseCapture sends WM_CAPTURECHANGED at once, and OnCaptureChanged
  // clears m_pressed. The check mark flips before the release too, so that the repaint made there
  // already shows it.
  const bool click = m_pressed;
  if (click && (m_extendedStyle & BMPBTN_AUTOCHECK))
    m_checked = !m_checked;
  ::ReleaseCapture();
  if (click)
    SendClick();
  return 0;
}

// Every end of a mouse press passes through here, whether the button released the capture or
// another window took it, so this is where the repeat timer stops.
LRESULT CAurBitmapButtonImpl::OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL &)
{
  ::KillTimer(m_hWnd, kRepeatTimer);
  if (m_pressed) {
    m_pressed = false;
    Repaint();
  }
  return 0;
}

LRESULT CAurBitmapButtonImpl::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  if (wParam != kRepeatTimer) {
    bHandled = FALSE;
    return 0;
  }
  // The first tick comes after the keyboard delay, the others at the keyboard's repeat rate.
  ::SetTimer(m_hWnd, kRepeatTimer, RepeatDelay(false), nullptr);
  // The timer keeps running while the pointer is dragged outside, but sends no clicks until it
  // returns.
  if (m_pressed)
    SendClick();
  return 0;
}

LRESULT CAurBitmapButtonImpl::OnRepaintMessage(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  Repaint();
  bHandled = FALSE;
  return 0;
}

LRESULT CAurBitmapButtonImpl::OnGetDlgCode(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  // Claims Return from the dialog's keyboard handling; otherwise it could go to the default button
  // and never reach OnKeyDown.
  if (wParam == VK_RETURN)
    return DLGC_WANTALLKEYS;
  return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
}

LRESULT CAurBitmapButtonImpl::OnSetFocus(UINT, WPARAM, LPARAM, BOOL &)
{
  m_focused = true;
  // The focused button becomes the dialog's default button, and OnKillFocus passes null to
  // withdraw it.
  if (IAurDialog *dialog = m_owner->GetDialog())
    dialog->SetDefaultButton(m_owner);
  Repaint();
  return 0;
}

LRESULT CAurBitmapButtonImpl::OnKillFocus(UINT, WPARAM, LPARAM, BOOL &)
{
  m_focused = false;
  if (IAurDialog *dialog = m_owner->GetDialog())
    dialog->SetDefaultButton(nullptr);
  if (::GetCapture() == m_hWnd)
    ::ReleaseCapture();
  // Releasing the capture ends a mouse press, but a key press holds no capture and must be cleared
  // here. A Space key released after the focus has moved on therefore clicks nothing.
  m_pressed = false;
  Repaint();
  return 0;
}

LRESULT CAurBitmapButtonImpl::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  if (wParam != VK_SPACE && wParam != VK_RETURN) {
    bHandled = FALSE;
    return 0;
  }
  // A held key repeats WM_KEYDOWN; the test limits this to one repaint. No timer starts here, so
  // holding a key does not repeat clicks even with the autofire style.
  if (!m_pressed) {
    m_pressed = true;
    Repaint();
  }
  return 0;
}

LRESULT CAurBitmapButtonImpl::OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  if (wParam != VK_SPACE && wParam != VK_RETURN) {
    bHandled = FALSE;
    return 0;
  }
  if (m_pressed) {
    // The press is over and the check mark flipped before the parent is told, so its handler sees
    // the new state.
    m_pressed = false;
    if (m_extendedStyle & BMPBTN_AUTOCHECK)
      m_checked = !m_checked;
    SendClick();
    Repaint();
  }
  return 0;
}

LRESULT CAurBitmapButtonImpl::OnChar(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  // Space and Return act on key-down and key-up; their characters do nothing more.
  bHandled = wParam == L' ' || wParam == L'\r';
  return 0;
}

LRESULT CAurBitmapButtonImpl::OnThemeChanged(UINT, WPARAM, LPARAM, BOOL &)
{
  // The old handle no longer fits the new theme; DoPaint opens another at the next themed paint.
  if (m_theme) {
    CAurTheme::Instance().CloseThemeData(m_theme);
    m_theme = nullptr;
  }
  return 0;
}

CAurBitmapButton::CAurBitmapButton(DWORD extendedStyle)
    : m_inner(new CAurBitmapButtonImpl(extendedStyle, this))
{
  SetImageSize(16, 16);
  SetDefault(false);
  SetPreferredWidth(21);
  SetPreferredHeight(21);
  SetFlat(false);
  SetTabStop(true);
}

CAurBitmapButton::~CAurBitmapButton()
{
  if (::IsWindow(m_hWnd)) {
    // The handle is copied because UnsubclassWindow clears m_hWnd. Detaching first keeps the
    // destruction messages away from this object's window procedure, while the inner object still
    // receives them and so must be deleted last.
    HWND window = m_hWnd;
    UnsubclassWindow(TRUE);
    ::DestroyWindow(window);
  }
  m_hWnd = nullptr;
  delete m_inner;
}

bool CAurBitmapButton::GetIntProperty(int key, int *value)
{
  if (!value)
    return false;
  switch (key) {
  case kKeyId:
    *value = GetId();
    return true;
  case kKeyFlat:
    *value = m_flat;
    return true;
  case kKeyDefault:
    *value = IsDefault();
    return true;
  default:
    // Keys not known here go to the base class, in the setter as well. The boolean ones take any
    // nonzero value as true when set.
    return CAurWindow::GetIntProperty(key, value);
  }
}

bool CAurBitmapButton::SetIntProperty(int key, int value)
{
  switch (key) {
  case kKeyId:
    SetId(value);
    return true;
  case kKeyFlat:
    SetFlat(value != 0);
    return true;
  case kKeyDefault:
    SetDefault(value != 0);
    return true;
  default:
    return CAurWindow::SetIntProperty(key, value);
  }
}

void CAurBitmapButton::GetPropertySchema(std::vector<std::pair<int, char>> &list)
{
  CAurWindow::GetPropertySchema(list);
  list.emplace_back(kKeyDefault, 'b');
  list.emplace_back(kKeyFlat, 'b');
}

HWND CAurBitmapButton::CreateNativeWindow(HWND parent)
{
  // The inner object creates the window and sees its creation messages alone; this object
  // subclasses it afterwards and from then on gets each message first. If that fails, the window
  // is destroyed, so none is left with just one of the two attached.
  HWND window = m_inner->Create(parent, rcDefault, nullptr, m_style, m_exStyle, static_cast<UINT>(m_id));
  if (!window)
    return nullptr;
  if (!SubclassWindow(window)) {
    ::DestroyWindow(window);
    return nullptr;
  }
  return window;
}

void CAurBitmapButton::Measure()
{
  if (!(m_flags & kAurWindowNeedsMeasure))
    return;
  int cx = 0, cy = 0;
  if (HIMAGELIST list = m_inner->GetImageList())
    ImageList_GetIconSize(list, &cx, &cy);
  // With a 16 pixel image and 2 pixel edges this is 16 + 4 + 2 = 22, which wins over the preferred
  // 21. Without an image list it is 6, and the preferred size decides.
  const int width = cx + 2 * ::GetSystemMetrics(SM_CXEDGE) + 2;
  const int height = cy + 2 * ::GetSystemMetrics(SM_CYEDGE) + 2;
  SetDesiredSize(std::max(width, m_preferredWidth), std::max(height, m_preferredHeight));
  SetFlag(kAurWindowNeedsMeasure, false);
}

void CAurBitmapButton::SetFlat(bool on)
{
  m_flat = on;
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAurBitmapButton::SetId(int id)
{
  // Kept for CreateNativeWindow as well; on a live window the change also alters the id that
  // SendClick reports.
  m_id = id;
  if (::IsWindow(m_hWnd))
    ::SetWindowLongW(m_hWnd, GWL_ID, id);
}

// Takes effect for a list that ImageList() has yet to create and for icons loaded later; an
// existing list keeps its image size.
void CAurBitmapButton::SetImageSize(int width, int height)
{
  m_imageWidth = width;
  m_imageHeight = height;
}

void CAurBitmapButton::SetDefault(bool on)
{
  // Only the stored style changes, for use at creation; an existing window is repainted but not
  // restyled.
  m_style = on ? (m_style | BS_DEFPUSHBUTTON) : (m_style & ~static_cast<DWORD>(BS_DEFPUSHBUTTON));
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAurBitmapButton::Click(WPARAM wParam, LPARAM lParam)
{
  if (IsEnabled())
    ClickEvent.Raise(CWin32Args(this, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam)));
}

HIMAGELIST CAurBitmapButton::ImageList()
{
  // Created on first use, so a button that is given a list through SetImageList beforehand never
  // makes its own. The result is null if creation fails, and the next call tries again.
  if (!m_inner->GetImageList())
    m_inner->SetImageList(ImageList_Create(m_imageWidth, m_imageHeight, ILC_COLOR32 | ILC_MASK, 1, 1));
  return m_inner->GetImageList();
}

int CAurBitmapButton::AddBitmap(UINT id, COLORREF mask)
{
  HIMAGELIST list = ImageList();
  if (!list)
    return -1;
  HBITMAP bitmap = ::LoadBitmapW(aur::GetResourceInstance(), MAKEINTRESOURCEW(id));
  SetFlag(kAurWindowNeedsMeasure, true);
  if (!bitmap)
    return -1;
  // The list holds its own copy. A bitmap wider than one image adds several, and the index is that
  // of the first: 48 pixels in a 16 pixel list add three. The index has no effect until it is
  // passed to SetImages.
  const int index = ImageList_AddMasked(list, bitmap, mask);
  ::DeleteObject(bitmap);
  return index;
}

int CAurBitmapButton::AddIcon(UINT id)
{
  HIMAGELIST list = ImageList();
  if (!list)
    return -1;
  auto icon = static_cast<HICON>(::LoadImageW(aur::GetResourceInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON,
                                              m_imageWidth, m_imageHeight, 0));
  SetFlag(kAurWindowNeedsMeasure, true);
  if (!icon)
    return -1;
  // Index -1 appends. The icon was loaded without LR_SHARED, so it must be destroyed here once the
  // list has copied it.
  const int index = ImageList_ReplaceIcon(list, -1, icon);
  ::DestroyIcon(icon);
  return index;
}

void CAurBitmapButton::SetImages(int normal, int pushed, int hover, int disabled)
{
  SetFlag(kAurWindowNeedsMeasure, true);
  m_inner->SetImages(normal, pushed, hover, disabled);
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAurBitmapButton::SetImageList(HIMAGELIST list, bool shared)
{
  SetFlag(kAurWindowNeedsMeasure, true);
  // Ownership of the old list must be read before the style bit is overwritten for the new one.
  // The old list is destroyed only if it was owned and is not the same list set again.
  const bool previousShared = (m_inner->GetBitmapButtonExtendedStyle() & BMPBTN_SHAREIMAGELISTS) != 0;
  HIMAGELIST previous = m_inner->SetImageList(list);
  if (previous && previous != list && !previousShared)
    ImageList_Destroy(previous);
  m_inner->SetBitmapButtonExtendedStyle(shared ? BMPBTN_SHAREIMAGELISTS : 0, BMPBTN_SHAREIMAGELISTS);
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAurBitmapButton::SetOverlayImage(int index)
{
  if (index >= 0 && m_inner->GetImageList()) {
    // Registers the image as overlay number 1 of the list, the number DoPaint then draws over the
    // button's image. A negative index, or having no list, removes the overlay.
    ImageList_SetOverlayImage(m_inner->GetImageList(), index, 1);
    m_inner->SetOverlay(1);
  } else {
    m_inner->SetOverlay(-1);
  }
}
