/*
 * Turns a request into a window in stages: the type flags choose the answers and the icon, LayOut
 * measures text and caption and computes every rectangle, and only then are the window and its
 * children created. A Box on the stack of ShowMessageBox is the shared state; the window reaches
 * it through GWLP_USERDATA. Mouse clicks travel from ButtonProc by WM_COMMAND to BoxProc, while
 * keys are taken by HandleKey before they are dispatched. Both ways finish in End, which sets the
 * flag that the message loop tests. The button and text procedures serve only windows whose class
 * was registered here.
 */
#include "message_box_window.h"

#include "platform/kernel/utf.h"
#include "platform/user/window_class.h"

#include <algorithm>
#include <string>
#include <vector>

namespace aur::platform::gdi {

namespace {

// The space at the client edges, and also between the icon and the text.
constexpr int kMargin = 11;
constexpr int kGap = 6;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
// An id that none of the answers uses, so the text cannot be mistaken for a button.
constexpr int kTextId = 0xFFFF;
// Window extra slots of the classes made here.
constexpr int kFontSlot = 0;
// A byte offset: the state follows the font in the second of the two slots that EnsureClass
// reserves. Only its BST_PUSHED bit is used.
constexpr int kStateSlot = static_cast<int>(sizeof(LONG_PTR));

struct Answer
{
  int id;
  const wchar_t *text;
};

// The order is the order of the buttons from left to right, and also the one that the MB_DEFBUTTON
// flags count in. An '&' marks the key that HandleKey accepts for the answer.
std::vector<Answer> AnswersOf(UINT type)
{
  switch (type & MB_TYPEMASK) {
  case MB_OKCANCEL:
    return {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}};
  case MB_ABORTRETRYIGNORE:
    return {{IDABORT, L"&Abort"}, {IDRETRY, L"&Retry"}, {IDIGNORE, L"&Ignore"}};
  case MB_YESNOCANCEL:
    return {{IDYES, L"&Yes"}, {IDNO, L"&No"}, {IDCANCEL, L"Cancel"}};
  case MB_YESNO:
    return {{IDYES, L"&Yes"}, {IDNO, L"&No"}};
  case MB_RETRYCANCEL:
    return {{IDRETRY, L"&Retry"}, {IDCANCEL, L"Cancel"}};
  case MB_CANCELTRYCONTINUE:
    return {{IDCANCEL, L"Cancel"}, {IDTRYAGAIN, L"&Try Again"}, {IDCONTINUE, L"&Continue"}};
  // MB_OK and unknown types end here, so the list always has at least one answer; ShowMessageBox
  // relies on that when it computes size() - 1.
  default:
    return {{IDOK, L"OK"}};
  }
}

// Null means no icon: the box then loads none and LayOut starts the text at the margin.
LPCWSTR IconOf(UINT type)
{
  switch (type & MB_ICONMASK) {
  case MB_ICONHAND:
    return IDI_HAND;
  case MB_ICONQUESTION:
    return IDI_QUESTION;
  case MB_ICONEXCLAMATION:
    return IDI_EXCLAMATION;
  case MB_ICONASTERISK:
    return IDI_ASTERISK;
  default:
    return nullptr;
  }
}

// The letter after '&', upper case, or 0.
wchar_t MnemonicOf(const std::wstring &text)
{
  // Stopping one short of the end keeps text[i + 1] in range, so a lone '&' at the end marks
  // nothing. "&Yes" gives 'Y'.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'&')
      continue;
    // "&&" stands for a visible ampersand; both characters are skipped so that the second does not
    // mark a key.
    if (text[i + 1] == L'&') {
      ++i;
      continue;
    }
    return UpcaseChar(text[i + 1]);
  }
  return 0;
}

std::wstring TextOf(HWND hwnd)
{
  // One more than the length, because GetWindowTextW also writes a terminator. For "Yes" the
  // buffer has 4 characters, 3 are copied, and the resize cuts the text back to 3.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// --- The push buttons and the text, for as long as the controls area does not provide them.

LRESULT SetFontSlot(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
  // Only the handle is kept. The font belongs to ShowMessageBox, which deletes it after the window
  // is destroyed.
  SetWindowLongPtrW(hwnd, kFontSlot, static_cast<LONG_PTR>(wParam));
  if (lParam)
    InvalidateRect(hwnd, nullptr, TRUE);
  return 0;
}

void PaintButton(HWND hwnd, HDC hdc)
{
  RECT r;
  GetClientRect(hwnd, &r);
  const bool pressed = (GetWindowLongPtrW(hwnd, kStateSlot) & BST_PUSHED) != 0;
  const bool isDefault = (GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  // The default button wears a one-pixel frame, and the rest of the drawing moves inside it.
  if (isDefault) {
    FrameRect(hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  if (pressed) {
    FrameRect(hdc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    RECT inner = r;
    InflateRect(&inner, -1, -1);
    FillRect(hdc, &inner, GetSysColorBrush(COLOR_BTNFACE));
  } else {
    DrawFrameControl(hdc, &r, DFC_BUTTON, DFCS_BUTTONPUSH);
  }
  // Without a stored font the DC keeps the one it has, and there is nothing to put back at the
  // end.
  HGDIOBJ oldFont = nullptr;
  if (HFONT font = reinterpret_cast<HFONT>(GetWindowLongPtrW(hwnd, kFontSlot)))
    oldFont = SelectObject(hdc, font);
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
  // The caption of a pressed button moves one pixel right and down, while r stays in place for the
  // focus rectangle.
  RECT text = r;
  if (pressed)
    OffsetRect(&text, 1, 1);
  const std::wstring caption = TextOf(hwnd);
  DrawTextW(hdc, caption.c_str(), static_cast<int>(caption.size()), &text,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (oldFont)
    SelectObject(hdc, oldFont);
  if (GetFocus() == hwnd) {
    RECT focus = r;
    InflateRect(&focus, -3, -3);
    DrawFocusRect(hdc, &focus);
  }
}

// Sent, not posted: the parent has dealt with the click by the time this returns. The low word of
// wParam carries the button's id, which is also the answer's id.
void Notify(HWND button)
{
  SendMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
}

// Writes and repaints only on a change, so that mouse moves during a drag do not redraw the button
// each time.
void SetPressed(HWND hwnd, bool pressed)
{
  LONG_PTR state = GetWindowLongPtrW(hwnd, kStateSlot);
  const LONG_PTR next = pressed ? (state | BST_PUSHED) : (state & ~LONG_PTR{BST_PUSHED});
  if (next != state) {
    SetWindowLongPtrW(hwnd, kStateSlot, next);
    InvalidateRect(hwnd, nullptr, FALSE);
  }
}

// The painting and font messages that the box's buttons and its text answer alike.
bool PaintedChildMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, void (*paint)(HWND, HDC),
                         LRESULT &result)
{
  // Set first, so that the messages handled below without a value of their own answer 0.
  result = 0;
  switch (message) {
  case WM_PAINT: {
    PAINTSTRUCT ps;
    if (HDC hdc = BeginPaint(hwnd, &ps)) {
      paint(hwnd, hdc);
      EndPaint(hwnd, &ps);
    }
    return true;
  }
  // The caller brings its own DC in wParam, so there is no BeginPaint here.
  case WM_PRINTCLIENT:
    paint(hwnd, reinterpret_cast<HDC>(wParam));
    return true;
  // Reports the background as erased: both painters cover the whole client rectangle themselves,
  // and erasing first would flicker.
  case WM_ERASEBKGND:
    result = 1;
    return true;
  case WM_SETFONT:
    result = SetFontSlot(hwnd, wParam, lParam);
    return true;
  case WM_GETFONT:
    result = GetWindowLongPtrW(hwnd, kFontSlot);
    return true;
  default:
    return false;
  }
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (LRESULT result; PaintedChildMessage(hwnd, message, wParam, lParam, PaintButton, result))
    return result;
  switch (message) {
  // Tells a dialog's keyboard code whether this is the default button at the moment; the style can
  // change through BM_SETSTYLE.
  case WM_GETDLGCODE:
    return DLGC_BUTTON |
           (((GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) ? DLGC_DEFPUSHBUTTON
                                                                                  : DLGC_UNDEFPUSHBUTTON);
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
  case WM_ENABLE:
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
  // The class has CS_DBLCLKS, so the second of two quick presses arrives as a double click. It is
  // treated as a press, or that click would be lost.
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
    SetFocus(hwnd);
    // With the capture the button goes on getting moves and the release when the pointer leaves
    // it.
    SetCapture(hwnd);
    SetPressed(hwnd, true);
    return 0;
  case WM_MOUSEMOVE:
    if (GetCapture() == hwnd) {
      RECT r;
      GetClientRect(hwnd, &r);
      // The button springs up when the pointer is dragged off it and goes down again on return, so
      // the pressed state tells the release whether to count as a click.
      SetPressed(hwnd, PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != FALSE);
    }
    return 0;
  case WM_LBUTTONUP:
    if (GetCapture() == hwnd) {
      // Read before ReleaseCapture, which sends WM_CAPTURECHANGED; that handler clears the pressed
      // bit, and the click would be gone.
      const bool pressed = (GetWindowLongPtrW(hwnd, kStateSlot) & BST_PUSHED) != 0;
      ReleaseCapture();
      if (pressed)
        Notify(hwnd);
    }
    return 0;
  // Losing the capture for whatever reason lets the button up without a click.
  case WM_CAPTURECHANGED:
    SetPressed(hwnd, false);
    return 0;
  case BM_CLICK:
    Notify(hwnd);
    return 0;
  case BM_GETSTATE:
    return (GetWindowLongPtrW(hwnd, kStateSlot) & BST_PUSHED) | (GetFocus() == hwnd ? BST_FOCUS : 0);
  case BM_SETSTATE:
    SetPressed(hwnd, wParam != FALSE);
    return 0;
  case BM_SETSTYLE: {
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    // The low 16 bits are the button's own style. The high ones, such as WS_VISIBLE and
    // WS_TABSTOP, must survive the change.
    SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>((style & ~0xFFFF) | (wParam & 0xFFFF)));
    if (lParam)
      InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
  }
  default:
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void PaintText(HWND hwnd, HDC hdc)
{
  RECT r;
  GetClientRect(hwnd, &r);
  // Asks the parent for the background. BoxProc answers with the message box colour, so the text
  // blends into the box.
  auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
      GetParent(hwnd), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
  FillRect(hdc, &r, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ oldFont = nullptr;
  if (HFONT font = reinterpret_cast<HFONT>(GetWindowLongPtrW(hwnd, kFontSlot)))
    oldFont = SelectObject(hdc, font);
  SetBkMode(hdc, TRANSPARENT);
  const std::wstring text = TextOf(hwnd);
  // These flags match the ones LayOut measures with; if they differed, lines could break elsewhere
  // and overflow the rectangle.
  DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  if (oldFont)
    SelectObject(hdc, oldFont);
}

LRESULT CALLBACK TextProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (LRESULT result; PaintedChildMessage(hwnd, message, wParam, lParam, PaintText, result))
    return result;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The standard classes stay with whoever registered them first: once the controls area
// provides "Button" and "Static", the box uses those.
void EnsureClass(const wchar_t *name, WNDPROC proc)
{
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS | CS_PARENTDC;
  wc.lpfnWndProc = proc;
  // Room for kFontSlot and kStateSlot. Another slot needs a larger count here.
  wc.cbWndExtra = 2 * sizeof(LONG_PTR);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  user::RegisterSystemClass(wc);
}

// --- The box itself.

struct Box
{
  // In button order: answers[i], buttons[i] and the layout's buttons[i] belong together.
  std::vector<Answer> answers;
  // An entry is null when its window could not be created; it keeps its place so that the indexes
  // still match.
  std::vector<HWND> buttons;
  HICON icon{nullptr};
  // Created by ShowMessageBox and deleted by it on both ways out.
  HFONT font{nullptr};
  int result{0};
  // Ends the message loop. It is set by End alone.
  bool done{false};
  // Derived once from answers; it decides what Esc, the close box and a quit mean.
  bool hasCancel{false};
};

Box *BoxOf(HWND hwnd)
{
  // Null once ShowMessageBox has cleared the slot before destroying the window, hence the tests in
  // BoxProc.
  return reinterpret_cast<Box *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The first answer wins; a later call changes nothing.
void End(Box &box, int id)
{
  if (box.done)
    return;
  box.done = true;
  box.result = id;
}

// Closing the box without a choice (Esc or the close box): Cancel where there is one, the only
// answer of a box that has one; a box that asks a real question stays open.
void Dismiss(Box &box)
{
  // With MB_YESNO neither branch applies and the box stays; with MB_OK the result is IDOK.
  if (box.hasCancel)
    End(box, IDCANCEL);
  else if (box.answers.size() == 1)
    End(box, box.answers[0].id);
}

void PaintBox(HWND hwnd, HDC hdc, const Box &box)
{
  // Only the icon is drawn here, in the corner that LayOut keeps free; text and buttons are child
  // windows.
  if (box.icon)
    DrawIconEx(hdc, kMargin, kMargin, box.icon, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0,
               nullptr, DI_NORMAL);
  (void)hwnd;
}

LRESULT CALLBACK BoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  Box *box = BoxOf(hwnd);
  switch (message) {
  case WM_PAINT: {
    PAINTSTRUCT ps;
    if (HDC hdc = BeginPaint(hwnd, &ps)) {
      if (box)
        PaintBox(hwnd, hdc, *box);
      EndPaint(hwnd, &ps);
    }
    return 0;
  }
  case WM_PRINTCLIENT:
    if (box)
      PaintBox(hwnd, reinterpret_cast<HDC>(wParam), *box);
    return 0;
  case WM_ERASEBKGND: {
    RECT r;
    GetClientRect(hwnd, &r);
    // The box asks itself for the brush. The message falls through to DefWindowProcW, whose brush
    // is also the one given to the text below.
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageW(hwnd, WM_CTLCOLORMSGBOX, wParam, reinterpret_cast<LPARAM>(hwnd)));
    FillRect(reinterpret_cast<HDC>(wParam), &r, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    return 1;
  }
  case WM_CTLCOLORSTATIC:
    return DefWindowProcW(hwnd, WM_CTLCOLORMSGBOX, wParam, lParam);
  case WM_COMMAND:
    // An id that is not among the answers is ignored.
    if (box && HIWORD(wParam) == BN_CLICKED)
      for (const Answer &answer : box->answers)
        if (answer.id == LOWORD(wParam))
          End(*box, answer.id);
    return 0;
  // Not passed on, because DefWindowProcW would destroy the window. Dismiss only marks the box as
  // done, and ShowMessageBox destroys it after the loop.
  case WM_CLOSE:
    if (box)
      Dismiss(*box);
    return 0;
  default:
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// Returns buttons.size() when the window is not one of the buttons; callers compare with that.
size_t IndexOf(const Box &box, HWND button)
{
  for (size_t i = 0; i < box.buttons.size(); ++i)
    if (box.buttons[i] == button)
      return i;
  return box.buttons.size();
}

// Sets the style on every button, so the previous default loses its frame when the new one gains
// it.
void MakeDefault(Box &box, HWND button)
{
  for (HWND b : box.buttons)
    SendMessageW(b, BM_SETSTYLE, b == button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void MoveFocus(Box &box, int step)
{
  const size_t count = box.buttons.size();
  size_t at = IndexOf(box, GetFocus());
  // When no button has the focus, counting starts at the first one, so a step of 1 leads to the
  // second.
  if (at == count)
    at = 0;
  // Adding count before the remainder keeps the value from going negative: with 3 buttons, step -1
  // from button 0 gives (0 + 3 - 1) % 3 = 2.
  const size_t next =
      static_cast<size_t>((static_cast<int>(at) + static_cast<int>(count) + step) % static_cast<int>(count));
  SetFocus(box.buttons[next]);
  MakeDefault(box, box.buttons[next]);
}

// Falls back to the first button when none has the default style, and to null when there are no
// buttons.
HWND DefaultButton(const Box &box)
{
  for (HWND b : box.buttons)
    if ((GetWindowLongW(b, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      return b;
  return box.buttons.empty() ? nullptr : box.buttons.front();
}

// The keyboard of a dialog; true when the message was used.
bool HandleKey(HWND hwnd, Box &box, const MSG &msg)
{
  // WM_SYSKEYDOWN is what a key sends while Alt is held, so Alt+Y works like Y.
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)
    return false;
  // The loop sees the messages of every window on the thread; keys for windows outside the box go
  // their normal way.
  if (msg.hwnd != hwnd && !IsChild(hwnd, msg.hwnd))
    return false;
  const UINT vk = static_cast<UINT>(msg.wParam);
  switch (vk) {
  case VK_RETURN: {
    HWND focus = GetFocus();
    // A focused button takes Enter ahead of the default one. The answer is given directly, without
    // a WM_COMMAND.
    HWND target = IndexOf(box, focus) < box.buttons.size() ? focus : DefaultButton(box);
    if (target)
      End(box, GetDlgCtrlID(target));
    return true;
  }
  case VK_ESCAPE:
    // The key counts as used even when Dismiss leaves the box open.
    Dismiss(box);
    return true;
  case VK_TAB:
    // A negative GetKeyState value means that Shift is down.
    MoveFocus(box, (GetKeyState(VK_SHIFT) < 0) ? -1 : 1);
    return true;
  case VK_LEFT:
  case VK_UP:
    MoveFocus(box, -1);
    return true;
  case VK_RIGHT:
  case VK_DOWN:
    MoveFocus(box, 1);
    return true;
  case VK_SPACE: {
    HWND focus = GetFocus();
    if (IndexOf(box, focus) < box.buttons.size())
      End(box, GetDlgCtrlID(focus));
    return true;
  }
  default:
    break;
  }
  // The virtual-key codes of letters and digits equal their upper-case characters, so they compare
  // directly with what MnemonicOf returns.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
    for (size_t i = 0; i < box.answers.size(); ++i)
      if (MnemonicOf(box.answers[i].text) == static_cast<wchar_t>(vk)) {
        End(box, box.answers[i].id);
        return true;
      }
  }
  return false;
}

// DT_CALCRECT draws nothing and only adjusts the rectangle. With DT_WORDBREAK the text wraps at
// maxWidth and the height grows; a single line gets its full width.
SIZE MeasureText(HFONT font, const std::wstring &text, int maxWidth, UINT format)
{
  HDC hdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(hdc, font);
  RECT r{0, 0, maxWidth, 0};
  DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
  // The font must leave the DC here, since the caller may delete it right after measuring the
  // caption.
  SelectObject(hdc, old);
  DeleteDC(hdc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

RECT AreaToCentreOn(HWND owner)
{
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // A hidden or minimised owner has no useful place on the screen; the work area stands in for it.
  if (owner && IsWindowVisible(owner) && !IsIconic(owner)) {
    RECT r;
    GetWindowRect(owner, &r);
    return r;
  }
  return work;
}

// The window rectangle is in screen coordinates and includes the frame; text and buttons are in
// client coordinates.
struct Layout
{
  RECT window{};
  RECT text{};
  std::vector<RECT> buttons;
};

Layout LayOut(const user::MessageBoxRequest &request, const Box &box, HWND owner, DWORD style, DWORD exStyle)
{
  Layout layout;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Five eighths of the work area, held between 200 and 480 pixels: a width of 640 allows 400, one
  // of 1920 would give 1200 and is cut to 480.
  const int maxText = std::max(200, std::min<int>((work.right - work.left) * 5 / 8, 480));
  SIZE text =
      MeasureText(box.font, request.text, maxText, DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  const int iconSize = box.icon ? GetSystemMetrics(SM_CXICON) : 0;
  // With a 32-pixel icon the text starts at 11 + 32 + 11 = 54, without one at 11.
  const int textLeft = kMargin + (box.icon ? iconSize + kMargin : 0);
  const int topHeight = std::max<int>(text.cy, iconSize);
  // Text lower than the icon is centred beside it: 13 pixels of text next to a 32-pixel icon start
  // at 11 + 19 / 2 = 20. Taller text starts at the margin.
  const int textTop = kMargin + (topHeight - text.cy) / 2;
  layout.text = RECT{textLeft, textTop, textLeft + text.cx, textTop + text.cy};
  const int count = static_cast<int>(box.answers.size());
  // There is one gap fewer than buttons: three need 3 * 75 + 2 * 6 = 237 pixels.
  const int buttonsWidth = count * kButtonWidth + (count - 1) * kGap;
  // The caption should fit too, with room for the close box.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  HFONT captionFont = CreateFontIndirectW(&metrics.lfCaptionFont);
  const int captionWidth = MeasureText(captionFont, request.caption, 10000, DT_SINGLELINE | DT_NOPREFIX).cx +
                           GetSystemMetrics(SM_CXSIZE) + 8;
  DeleteObject(captionFont);
  // The widest part decides: text, button row or caption, but at least 120. The row of three above
  // asks for 237 + 22 = 259.
  const int clientWidth =
      std::max({layout.text.right + kMargin, buttonsWidth + 2 * kMargin, captionWidth, 120});
  const int buttonsTop = kMargin + topHeight + kMargin + 4;
  const int clientHeight = buttonsTop + kButtonHeight + kMargin;
  int x = (clientWidth - buttonsWidth) / 2;
  for (int i = 0; i < count; ++i, x += kButtonWidth + kGap)
    layout.buttons.push_back(RECT{x, buttonsTop, x + kButtonWidth, buttonsTop + kButtonHeight});
  RECT window{0, 0, clientWidth, clientHeight};
  // Grows the client rectangle by frame and caption. It needs the same styles that the window is
  // created with, or the client area comes out in another size.
  AdjustWindowRectEx(&window, style, FALSE, exStyle);
  const int w = window.right - window.left, h = window.bottom - window.top;
  const RECT around = AreaToCentreOn(owner);
  int left = around.left + (around.right - around.left - w) / 2;
  int top = around.top + (around.bottom - around.top - h) / 2;
  // The upper limit is applied first and the lower one last, so a box larger than the work area
  // keeps its top left corner, with the caption, in view.
  left = std::max<int>(work.left, std::min<int>(left, work.right - w));
  top = std::max<int>(work.top, std::min<int>(top, work.bottom - h));
  layout.window = RECT{left, top, left + w, top + h};
  return layout;
}

// Goes up to the top-level window, because disabling just a child would leave the rest of its
// window usable. A null or dead handle means no owner.
HWND OwnerWindow(HWND requested)
{
  if (!requested || !IsWindow(requested))
    return nullptr;
  HWND root = GetAncestor(requested, GA_ROOT);
  return root ? root : requested;
}

} // namespace

int ShowMessageBox(const user::MessageBoxRequest &request)
{
  EnsureClass(L"#32770", DefWindowProcW);
  EnsureClass(L"Button", ButtonProc);
  EnsureClass(L"Static", TextProc);

  // Lives on this stack frame, so the window must not keep the pointer after this function
  // returns.
  Box box;
  box.answers = AnswersOf(request.type);
  for (const Answer &answer : box.answers)
    box.hasCancel = box.hasCancel || answer.id == IDCANCEL;
  if (LPCWSTR icon = IconOf(request.type))
    box.icon = LoadIconW(nullptr, icon);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  box.font = CreateFontIndirectW(&metrics.lfMessageFont);

  HWND owner = OwnerWindow(request.owner);
  // WS_VISIBLE is left out: the box is shown once its children exist and the owner is disabled.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPSIBLINGS;
  const DWORD exStyle =
      WS_EX_DLGMODALFRAME | ((request.type & (MB_TOPMOST | MB_SYSTEMMODAL)) ? WS_EX_TOPMOST : 0);
  const Layout layout = LayOut(request, box, owner, style, exStyle);
  HWND hwnd = CreateWindowExW(exStyle, L"#32770", request.caption.c_str(), style, layout.window.left,
                              layout.window.top, layout.window.right - layout.window.left,
                              layout.window.bottom - layout.window.top, owner, nullptr, nullptr, nullptr);
  if (!hwnd) {
    DeleteObject(box.font);
    return 0;
  }
  // The class may be another area's dialog class: the box brings its own procedure.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&box));
  // Set after the user data, so that BoxProc finds the Box from its first message on.
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BoxProc));

  HWND text = CreateWindowExW(
      0, L"Static", request.text.c_str(), WS_CHILD | WS_VISIBLE | 0x80 /* SS_NOPREFIX */, layout.text.left,
      layout.text.top, layout.text.right - layout.text.left, layout.text.bottom - layout.text.top, hwnd,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextId)), nullptr, nullptr);
  if (text)
    SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(box.font), FALSE);
  // The flag counts in steps of 0x100: MB_DEFBUTTON2 becomes index 1. An index past the end is cut
  // to the last button, so MB_DEFBUTTON3 on an OK box gives 0.
  const size_t defaultIndex = std::min<size_t>((request.type & MB_DEFMASK) >> 8, box.answers.size() - 1);
  for (size_t i = 0; i < box.answers.size(); ++i) {
    const RECT &r = layout.buttons[i];
    const DWORD buttonStyle =
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    // The answer's id serves as the control id, so a click or GetDlgCtrlID yields the result
    // without a lookup table.
    HWND button = CreateWindowExW(
        0, L"Button", box.answers[i].text, buttonStyle, r.left, r.top, r.right - r.left, r.bottom - r.top,
        hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(box.answers[i].id)), nullptr, nullptr);
    if (button)
      SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(box.font), FALSE);
    box.buttons.push_back(button);
  }

  // An owner that was already disabled must stay so afterwards; it is enabled again only if it was
  // disabled here.
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled)
    EnableWindow(owner, FALSE);
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  if (box.buttons[defaultIndex])
    SetFocus(box.buttons[defaultIndex]);
  UpdateWindow(hwnd);

  MSG msg;
  bool quit = false;
  WPARAM quitCode = 0;
  // The window may also be destroyed from outside; without the second test the loop would then
  // wait for an answer that cannot come.
  while (!box.done && IsWindow(hwnd)) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // GetMessageW gives 0 for WM_QUIT and -1 for an error. Both end the box, but only the first is
    // posted again below.
    if (got <= 0) {
      // A quit ends the box as its close box would, and goes on to the loop outside.
      quit = got == 0;
      quitCode = msg.wParam;
      if (!box.done)
        End(box, box.hasCancel ? IDCANCEL : box.answers[defaultIndex].id);
      break;
    }
    // Used keys skip TranslateMessage, so no character message follows them.
    if (HandleKey(hwnd, box, msg))
      continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // Reached when the window vanished without an answer; the result is the one a quit would give.
  if (!box.done)
    box.result = box.hasCancel ? IDCANCEL : box.answers[defaultIndex].id;

  // The owner is enabled before the box goes away, or the system would have to activate some other
  // window.
  if (ownerWasEnabled)
    EnableWindow(owner, TRUE);
  if (IsWindow(hwnd)) {
    // Cuts the link first, since BoxProc still gets messages during the destruction.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
  }
  // Tested again, because the owner may have been destroyed while the loop ran.
  if (owner && IsWindow(owner))
    SetForegroundWindow(owner);
  // Only after the window is gone, since the children paint with this font.
  DeleteObject(box.font);
  // The loop above consumed the WM_QUIT; posting it again lets the outer loop end with the same
  // code.
  if (quit)
    PostQuitMessage(static_cast<int>(quitCode));
  return box.result;
}

} // namespace aur::platform::gdi
