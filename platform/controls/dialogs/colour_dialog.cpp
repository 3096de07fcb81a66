// ChooseColorW: the classic colour dialog, modal through the dialog manager. The 48 basic
// colours and the caller's 16 custom colours are owner-drawn swatches; opened full (by the
// "Define Custom Colors >>" button or CC_FULLOPEN) it shows the hue and saturation spectrum and
// the luminance bar (both chosen from with the mouse), the Color|Solid sample, the colour's hue,
// saturation and luminance (0 to 240) and red, green and blue, and "Add to Custom Colors" writes
// it into the next custom swatch.
#include "commdlg.h"
#include "dialog_template.h"
#include "platform/gdi/common_dialog_error.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cwchar>
#include <shlwapi.h>
#include <string>

namespace aur::platform::controls::dialogs {

namespace {

// Runs the dialog on one ColourState, which ChooseColorW fills from the request and ColourProc
// finds again through DWLP_USER. The chosen colour can change by a swatch (Select), by typing
// (ReadChannels) or by the mouse on the spectrum or bar (PickAt, then SetHls); each path updates
// the RGB colour and its hue, luminance and saturation together, then repaints the views. The
// request receives the colour and the custom colours only on OK, so Cancel leaves it as it was.
constexpr WORD kBasicFirst = 0x100;
// Each block of swatch ids is unbroken, basic from 0x100 to 0x12F and custom from 0x200 to 0x20F,
// so an id less the first of its block is the index into the colour array.
constexpr WORD kCustomFirst = 0x200;
constexpr WORD kDefine = 0x2CF;
constexpr WORD kPreview = 0x2C5;
constexpr WORD kRed = 0x2C2;
constexpr WORD kGreen = 0x2C3;
constexpr WORD kBlue = 0x2C4;
constexpr WORD kAdd = 0x2C8;
constexpr WORD kSpectrum = 0x2C6;
constexpr WORD kLumBar = 0x2C9;
constexpr WORD kHue = 0x2BF;
constexpr WORD kSat = 0x2C0;
constexpr WORD kLum = 0x2C1;
// The scale of ColorRGBToHLS and ColorHLSToRGB. Hue is a circle on it, so its last distinct value
// is 239, while luminance and saturation reach 240.
constexpr int kHlsMax = 240;
constexpr int kLumPointer = 6; // the luminance bar's pointer room at its right
constexpr int kBasicCount = 48;
constexpr int kCustomCount = 16;
// Widths in dialog units, to be passed through MapDialogRect before they are compared with pixels.
constexpr short kNarrow = 148;
constexpr short kWide = 300;

// Six rows of eight: light, full, dark and deep tones of eight hues, then greys.
std::array<COLORREF, kBasicCount> BasicColours()
{
  // Turns hue and lightness at full saturation into RGB. For hue 30 at lightness 0.5, c is 1, x is
  // 0.5 and m is 0, which gives (255, 128, 0).
  std::array<COLORREF, kBasicCount> out{};
  const double hues[8] = {0, 30, 60, 120, 180, 210, 270, 300};
  const double lights[5] = {0.8, 0.65, 0.5, 0.35, 0.2};
  for (int row = 0; row < 5; ++row) {
    for (int col = 0; col < 8; ++col) {
      const double l = lights[row];
      // The spread between the largest and smallest channel; it is widest at lightness 0.5 and
      // shrinks towards black and white.
      const double c = (1 - std::fabs(2 * l - 1));
      const double h = hues[col] / 60.0;
      const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
      double r = 0, g = 0, b = 0;
      if (h < 1)
        r = c, g = x;
      else if (h < 2)
        r = x, g = c;
      else if (h < 3)
        g = c, b = x;
      else if (h < 4)
        g = x, b = c;
      else if (h < 5)
        r = x, b = c;
      else
        r = c, b = x;
      // Lifts all three channels to the wanted lightness: at 0.8, c is 0.4 and m is 0.6, so pure
      // red becomes (255, 153, 153).
      const double m = l - c / 2;
      const auto byte = [&](double v) { return static_cast<BYTE>(std::lround((v + m) * 255)); };
      out[static_cast<size_t>(row * 8 + col)] = RGB(byte(r), byte(g), byte(b));
    }
  }
  const BYTE greys[8] = {0, 64, 96, 128, 160, 192, 224, 255};
  for (int col = 0; col < 8; ++col)
    out[static_cast<size_t>(40 + col)] = RGB(greys[col], greys[col], greys[col]);
  return out;
}

// Lives on the stack of ChooseColorW for as long as the dialog runs; the dialog holds only a
// pointer to it.
struct ColourState
{
  CHOOSECOLORW *request{nullptr};
  std::array<COLORREF, kBasicCount> basic{BasicColours()};
  std::array<COLORREF, kCustomCount> custom{};
  COLORREF current{RGB(0, 0, 0)};
  int selected{-1}; // the swatch id, or -1
  // The custom slot that the next "Add" fills when no custom swatch is selected.
  int nextCustom{0};
  bool full{false};
  bool writing{false}; // the dialog writes the edits itself
  // Kept beside the RGB colour because it cannot give them all back: a grey has no hue, and a drag
  // through saturation 0 would lose the one chosen.
  WORD hue{0}, lum{0}, sat{0};
  HBITMAP spectrum{nullptr}; // drawn once for the spectrum's size
  SIZE spectrumSize{};
  // The button procedure that PickerProc replaced. One field serves both pickers, since both are
  // buttons.
  WNDPROC swatchProc{nullptr};
};

// Null until WM_INITDIALOG has stored the pointer; messages that arrive earlier must cope with
// that.
ColourState *StateOf(HWND dialog)
{
  return reinterpret_cast<ColourState *>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// An id outside both blocks gives the current colour.
COLORREF SwatchColour(const ColourState &state, int id)
{
  if (id >= kBasicFirst && id < kBasicFirst + kBasicCount)
    return state.basic[static_cast<size_t>(id - kBasicFirst)];
  if (id >= kCustomFirst && id < kCustomFirst + kCustomCount)
    return state.custom[static_cast<size_t>(id - kCustomFirst)];
  return state.current;
}

// No erase is asked for, because the three drawing functions cover their whole rectangle; erasing
// first would only flicker.
void Repaint(HWND dialog)
{
  for (WORD id : {kPreview, kSpectrum, kLumBar})
    InvalidateRect(GetDlgItem(dialog, id), nullptr, FALSE);
}

// The edits show the colour; fromRgb takes hue, luminance and saturation from it first.
void ShowChannels(HWND dialog, ColourState &state, bool fromRgb = true)
{
  // Skipped when the colour came from hue, luminance and saturation, since converting back from
  // rounded RGB could shift the values just chosen.
  if (fromRgb)
    ColorRGBToHLS(state.current, &state.hue, &state.lum, &state.sat);
  // SetDlgItemInt makes an edit send EN_CHANGE at once. Without the flag ReadChannels would run
  // after the first edit and mix its new value with old ones from the rest.
  state.writing = true;
  SetDlgItemInt(dialog, kRed, GetRValue(state.current), FALSE);
  SetDlgItemInt(dialog, kGreen, GetGValue(state.current), FALSE);
  SetDlgItemInt(dialog, kBlue, GetBValue(state.current), FALSE);
  SetDlgItemInt(dialog, kHue, state.hue, FALSE);
  SetDlgItemInt(dialog, kSat, state.sat, FALSE);
  SetDlgItemInt(dialog, kLum, state.lum, FALSE);
  state.writing = false;
  Repaint(dialog);
}

void SetHls(HWND dialog, ColourState &state, int hue, int lum, int sat)
{
  // Hue stops at 239, because 240 would be the same red as 0.
  state.hue = static_cast<WORD>(std::clamp(hue, 0, kHlsMax - 1));
  state.lum = static_cast<WORD>(std::clamp(lum, 0, kHlsMax));
  state.sat = static_cast<WORD>(std::clamp(sat, 0, kHlsMax));
  state.current = ColorHLSToRGB(state.hue, state.lum, state.sat);
  ShowChannels(dialog, state, false);
}

RECT ClientOf(HWND hwnd)
{
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

// A press or drag on the spectrum chooses hue (across) and saturation (up); on the luminance
// bar, luminance (up).
void PickAt(HWND control, POINT at)
{
  HWND dialog = GetParent(control);
  ColourState *state = reinterpret_cast<ColourState *>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (!state)
    return;
  const RECT r = ClientOf(control);
  // The last pixel, not the size, is the divisor, so both edges reach the ends of the scale; at
  // least 1, so a tiny control cannot cause a division by zero. The clamps below matter because a
  // captured drag may leave the control.
  const int w = std::max<int>(1, r.right - 1), h = std::max<int>(1, r.bottom - 1);
  // Turned round so that the top is 240: with h at 100, a press at 25 gives 240 - 60 = 180.
  const int y = kHlsMax - std::clamp<int>(at.y, 0, h) * kHlsMax / h;
  // At luminance 0 or 240 every hue is black or white, so a pick there would show nothing; the
  // luminance moves to 120 in that case.
  if (GetDlgCtrlID(control) == kSpectrum)
    SetHls(dialog, *state, std::clamp<int>(at.x, 0, w) * (kHlsMax - 1) / w, state->lum == 0 || state->lum == kHlsMax ? kHlsMax / 2 : state->lum, y);
  else
    SetHls(dialog, *state, state->hue, y, state->sat);
}

LRESULT CALLBACK PickerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  HWND dialog = GetParent(hwnd);
  ColourState *state = reinterpret_cast<ColourState *>(GetWindowLongPtrW(dialog, DWLP_USER));
  const WNDPROC previous = state ? state->swatchProc : nullptr;
  // The casts to SHORT keep the sign, since a captured drag to the left or above gives negative
  // coordinates.
  const POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
  switch (message) {
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
    // The capture keeps the moves coming when the pointer leaves the control, and marks a drag for
    // the cases below. The button's own procedure does not see these messages, so it neither looks
    // pressed nor sends BN_CLICKED.
    SetCapture(hwnd);
    PickAt(hwnd, at);
    return 0;
  case WM_MOUSEMOVE:
    if (GetCapture() == hwnd)
      PickAt(hwnd, at);
    return 0;
  case WM_LBUTTONUP:
    if (GetCapture() == hwnd)
      ReleaseCapture();
    return 0;
  default:
    // Everything else, painting included, stays with the button, which is how WM_DRAWITEM still
    // reaches the dialog.
    return previous ? CallWindowProcW(previous, hwnd, message, wParam, lParam)
                    : DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void DrawSpectrum(ColourState &state, const DRAWITEMSTRUCT &item)
{
  const RECT r = item.rcItem;
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 2 || h <= 2)
    return;
  // The picture is at a fixed luminance and does not depend on the chosen colour, so only a new
  // size calls for a new bitmap. A drag then costs one copy and the cross hair.
  if (!state.spectrum || state.spectrumSize.cx != w || state.spectrumSize.cy != h) {
    if (state.spectrum)
      DeleteObject(state.spectrum);
    BITMAPINFO info{};
    // The negative height puts row 0 at the top, where the saturation is full, in step with
    // PickAt.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    state.spectrum = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    state.spectrumSize = SIZE{w, h};
    if (state.spectrum && bits) {
      auto *pixels = static_cast<uint32_t *>(bits);
      for (int y = 0; y < h; ++y) {
        const WORD sat = static_cast<WORD>(kHlsMax - y * kHlsMax / std::max(1, h - 1));
        for (int x = 0; x < w; ++x) {
          const COLORREF c =
              ColorHLSToRGB(static_cast<WORD>(x * (kHlsMax - 1) / std::max(1, w - 1)), kHlsMax / 2, sat);
          // A pixel of the bitmap holds red in the high byte and blue in the low one, the reverse
          // of a COLORREF, so RGB(255, 128, 0) is stored as 0x00FF8000.
          pixels[static_cast<size_t>(y) * w + x] = (uint32_t{GetRValue(c)} << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
      }
    }
  }
  if (state.spectrum) {
    HDC source = CreateCompatibleDC(item.hDC);
    HGDIOBJ old = SelectObject(source, state.spectrum);
    BitBlt(item.hDC, r.left, r.top, w, h, source, 0, 0, SRCCOPY);
    // The bitmap must leave the device context before that is deleted, or it would still be
    // selected when DeleteObject is called on it later.
    SelectObject(source, old);
    DeleteDC(source);
  }
  // The cross hair at the colour's hue and saturation.
  const int cx = r.left + state.hue * (w - 1) / (kHlsMax - 1);
  const int cy = r.top + (kHlsMax - state.sat) * (h - 1) / kHlsMax;
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // Four arms that start a few pixels from the centre, so the chosen point itself stays visible.
  for (const RECT &arm : {RECT{cx - 9, cy - 1, cx - 3, cy + 2}, RECT{cx + 4, cy - 1, cx + 10, cy + 2},
                          RECT{cx - 1, cy - 9, cx + 2, cy - 3}, RECT{cx - 1, cy + 4, cx + 2, cy + 10}})
    FillRect(item.hDC, &arm, black);
}

void DrawLumBar(const ColourState &state, const DRAWITEMSTRUCT &item)
{
  const RECT r = item.rcItem;
  // Clears the strip beside the bar too, where the pointer's last position would otherwise remain.
  FillRect(item.hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
  const int h = r.bottom - r.top;
  RECT bar{r.left, r.top, r.right - kLumPointer, r.bottom};
  for (int y = 0; y < h; ++y) {
    RECT line{bar.left, r.top + y, bar.right, r.top + y + 1};
    // Luminance 240 at the top and 0 at the bottom, shown with the current hue and saturation; the
    // bar must therefore be redrawn when either changes.
    const WORD lum = static_cast<WORD>(kHlsMax - y * kHlsMax / std::max(1, h - 1));
    HBRUSH brush = CreateSolidBrush(ColorHLSToRGB(state.hue, lum, state.sat));
    FillRect(item.hDC, &line, brush);
    DeleteObject(brush);
  }
  // The pointer: a small black triangle beside the bar, its tip at the luminance.
  const int at = r.top + (kHlsMax - state.lum) * (h - 1) / kHlsMax;
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // Column n is 2n + 1 pixels high: one at the tip beside the bar, nine in the fifth and last
  // column.
  for (int column = 0; column < kLumPointer - 1; ++column) {
    RECT line{bar.right + 1 + column, at - column, bar.right + 2 + column, at + column + 1};
    FillRect(item.hDC, &line, black);
  }
}

void DrawPreview(const ColourState &state, const DRAWITEMSTRUCT &item)
{
  RECT r = item.rcItem;
  // BF_ADJUST shrinks the rectangle to the inside of the edge, so the fills below do not paint
  // over it.
  DrawEdge(item.hDC, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  // "Color" on the left, the solid colour the display shows on the right.
  RECT left = r, right = r;
  left.right = right.left = (r.left + r.right) / 2;
  HBRUSH colour = CreateSolidBrush(state.current);
  FillRect(item.hDC, &left, colour);
  DeleteObject(colour);
  // On a true-colour display the solid colour is the colour itself.
  HBRUSH solid = CreateSolidBrush(state.current);
  FillRect(item.hDC, &right, solid);
  DeleteObject(solid);
}

void Select(HWND dialog, ColourState &state, int id)
{
  // Remembered so that the swatch losing the black frame is redrawn as well; -1 means that none
  // had it.
  const int old = state.selected;
  state.selected = id;
  state.current = SwatchColour(state, id);
  if (old >= 0)
    InvalidateRect(GetDlgItem(dialog, old), nullptr, TRUE);
  InvalidateRect(GetDlgItem(dialog, id), nullptr, TRUE);
  ShowChannels(dialog, state);
}

void OpenFull(HWND dialog, ColourState &state)
{
  // Opening goes one way: nothing narrows the dialog again.
  if (state.full)
    return;
  state.full = true;
  RECT wide{0, 0, kWide, 0};
  MapDialogRect(dialog, &wide);
  RECT window{}, client{};
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  // The width of the window's borders on both sides, added because SetWindowPos takes the outer
  // size while the mapped width is for the client area.
  const int frame = (window.right - window.left) - client.right;
  SetWindowPos(dialog, nullptr, 0, 0, wide.right + frame, window.bottom - window.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // IsWindowVisible also answers no while the dialog itself is hidden; the controls already shown
  // are then shown again, which changes nothing.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (!IsWindowVisible(child))
      ShowWindow(child, SW_SHOWNA);
  // The button may hold the focus when it is disabled, and a disabled control takes no keys, so
  // the focus moves on to the red edit.
  EnableWindow(GetDlgItem(dialog, kDefine), FALSE);
  SetFocus(GetDlgItem(dialog, kRed));
}

void ReadChannels(HWND dialog, ColourState &state, int changed)
{
  if (state.writing)
    return;
  // An empty edit counts as 0 and a number that is too large as the limit: 300 typed for red gives
  // 255. The text typed is left as it is.
  const auto channel = [&](int id, UINT limit) {
    BOOL ok = FALSE;
    const UINT value = GetDlgItemInt(dialog, id, &ok, FALSE);
    return ok ? std::min(value, limit) : 0u;
  };
  // Only the three edits of the other group are rewritten. Writing to the group in use would move
  // the caret and replace what the user is still typing.
  if (changed == kHue || changed == kSat || changed == kLum) {
    state.hue = static_cast<WORD>(channel(kHue, kHlsMax - 1));
    state.sat = static_cast<WORD>(channel(kSat, kHlsMax));
    state.lum = static_cast<WORD>(channel(kLum, kHlsMax));
    state.current = ColorHLSToRGB(state.hue, state.lum, state.sat);
    state.writing = true;
    SetDlgItemInt(dialog, kRed, GetRValue(state.current), FALSE);
    SetDlgItemInt(dialog, kGreen, GetGValue(state.current), FALSE);
    SetDlgItemInt(dialog, kBlue, GetBValue(state.current), FALSE);
    state.writing = false;
  } else {
    state.current = RGB(channel(kRed, 255), channel(kGreen, 255), channel(kBlue, 255));
    ColorRGBToHLS(state.current, &state.hue, &state.lum, &state.sat);
    state.writing = true;
    SetDlgItemInt(dialog, kHue, state.hue, FALSE);
    SetDlgItemInt(dialog, kSat, state.sat, FALSE);
    SetDlgItemInt(dialog, kLum, state.lum, FALSE);
    state.writing = false;
  }
  Repaint(dialog);
}

void DrawSwatch(const ColourState &state, const DRAWITEMSTRUCT &item)
{
  RECT rect = item.rcItem;
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  FillRect(item.hDC, &rect, face);
  if (static_cast<int>(item.CtlID) == state.selected) {
    // The chosen swatch is framed in black.
    FrameRect(item.hDC, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  if (item.itemState & ODS_FOCUS) {
    RECT focus = rect;
    InflateRect(&focus, -1, -1);
    DrawFocusRect(item.hDC, &focus);
  }
  // The frame and the focus rectangle were drawn in the outer two pixels, so the colour stays
  // inside them.
  InflateRect(&rect, -2, -2);
  DrawEdge(item.hDC, &rect, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  HBRUSH colour = CreateSolidBrush(SwatchColour(state, static_cast<int>(item.CtlID)));
  FillRect(item.hDC, &rect, colour);
  DeleteObject(colour);
}

INT_PTR CALLBACK ColourProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  // At WM_INITDIALOG the pointer is not stored yet and comes with the message, which lets the hook
  // see that message too. With no state there is no hook to ask.
  ColourState *state = message == WM_INITDIALOG ? reinterpret_cast<ColourState *>(lParam) : StateOf(dialog);
  // The caller's hook sees each message first (WM_INITDIALOG with the request); an answer
  // other than 0 takes the message.
  if (state && (state->request->Flags & CC_ENABLEHOOK) && state->request->lpfnHook &&
      HookTakesMessage(state->request->lpfnHook, state->request, dialog, message, wParam, lParam))
    return TRUE;
  switch (message) {
  case WM_INITDIALOG: {
    state = reinterpret_cast<ColourState *>(lParam);
    // Has to come before the work below: filling the edits sends WM_COMMAND back here, and
    // PickerProc looks for the state in the same place.
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    const DWORD flags = state->request->Flags;
    // The part right of the narrow dialog waits for full opening.
    RECT narrow{0, 0, kNarrow, 0};
    MapDialogRect(dialog, &narrow);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      RECT place{};
      GetWindowRect(child, &place);
      // From screen to client coordinates, to match the mapped width; the count of 2 converts both
      // corners of the rectangle.
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&place), 2);
      if (place.left >= narrow.right)
        ShowWindow(child, SW_HIDE);
    }
    if (flags & CC_PREVENTFULLOPEN)
      EnableWindow(GetDlgItem(dialog, kDefine), FALSE);
    // Three digits are enough for 255 and 240.
    for (WORD id : {kRed, kGreen, kBlue, kHue, kSat, kLum})
      SendDlgItemMessageW(dialog, id, EM_LIMITTEXT, 3, 0);
    // The spectrum and the luminance bar take the mouse themselves.
    for (WORD id : {kSpectrum, kLumBar}) {
      HWND picker = GetDlgItem(dialog, id);
      state->swatchProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(picker, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PickerProc)));
    }
    // Without CC_RGBINIT the first basic swatch is chosen.
    int initial = kBasicFirst;
    if (flags & CC_RGBINIT) {
      // The high byte is dropped, as ChooseColorW does for the custom colours, so that equal
      // colours compare equal. Basic swatches are searched before custom ones; with no match none
      // is framed, and the colour is still shown.
      const COLORREF wanted = state->request->rgbResult & 0xFFFFFF;
      initial = -1;
      for (int i = 0; i < kBasicCount && initial < 0; ++i)
        if (state->basic[static_cast<size_t>(i)] == wanted)
          initial = kBasicFirst + i;
      for (int i = 0; i < kCustomCount && initial < 0; ++i)
        if (state->custom[static_cast<size_t>(i)] == wanted)
          initial = kCustomFirst + i;
      state->current = wanted;
    }
    if (initial >= 0)
      Select(dialog, *state, initial);
    else
      ShowChannels(dialog, *state);
    if ((flags & CC_FULLOPEN) && !(flags & CC_PREVENTFULLOPEN)) {
      OpenFull(dialog, *state);
      // FALSE tells the dialog manager that the focus is already set; TRUE below lets it choose
      // the first control.
      return FALSE;
    }
    return TRUE;
  }
  case WM_DRAWITEM: {
    const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
    if (!state || !item)
      return FALSE;
    if (item->CtlID == kSpectrum)
      DrawSpectrum(*state, *item);
    else if (item->CtlID == kLumBar)
      DrawLumBar(*state, *item);
    else if (item->CtlID == kPreview)
      DrawPreview(*state, *item);
    else
      DrawSwatch(*state, *item);
    return TRUE;
  }
  case WM_DESTROY:
    if (state) {
      // The child windows still exist while their parent handles WM_DESTROY, so their procedure
      // can be put back before they go.
      for (WORD id : {kSpectrum, kLumBar})
        if (state->swatchProc)
          SetWindowLongPtrW(GetDlgItem(dialog, id), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(state->swatchProc));
      if (state->spectrum)
        DeleteObject(state->spectrum);
      state->spectrum = nullptr;
    }
    return FALSE;
  case WM_COMMAND: {
    if (!state)
      return FALSE;
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if ((id >= kBasicFirst && id < kBasicFirst + kBasicCount) ||
        (id >= kCustomFirst && id < kCustomFirst + kCustomCount)) {
      if (code == BN_CLICKED || code == BN_DOUBLECLICKED)
        Select(dialog, *state, id);
      // Posted, so the button's click is finished before the dialog ends. Select has already run,
      // and OK returns the colour double-clicked.
      if (code == BN_DOUBLECLICKED)
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
      return TRUE;
    }
    switch (id) {
    case kDefine:
      OpenFull(dialog, *state);
      return TRUE;
    case kRed:
    case kGreen:
    case kBlue:
    case kHue:
    case kSat:
    case kLum:
      if (code == EN_CHANGE)
        ReadChannels(dialog, *state, id);
      return TRUE;
    case kAdd: {
      // A selected custom swatch is overwritten in place. Otherwise the next slot in turn is used,
      // and after slot 15 the turn returns to 0. Editing the colour does not clear the selection,
      // so a user can pick a custom swatch, change it and add it back.
      const int slot = state->selected >= kCustomFirst && state->selected < kCustomFirst + kCustomCount
                           ? state->selected - kCustomFirst
                           : state->nextCustom;
      state->custom[static_cast<size_t>(slot)] = state->current;
      state->nextCustom = (slot + 1) % kCustomCount;
      InvalidateRect(GetDlgItem(dialog, kCustomFirst + slot), nullptr, TRUE);
      return TRUE;
    }
    case IDOK:
      state->request->rgbResult = state->current;
      // The custom colours go back only here, all 16 at once; those added before a Cancel are
      // lost.
      std::copy(state->custom.begin(), state->custom.end(), state->request->lpCustColors);
      EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
    }
  }
  default:
    return FALSE;
  }
}

// Positions are in dialog units. Swatches stand 18 apart across and 14 down, so basic swatch 10 is
// in column 2 of row 1, at (40, 28). Only the first of each block has WS_TABSTOP and WS_GROUP, so
// Tab does not stop at all of them.
DialogTemplate MakeTemplate()
{
  DialogTemplate dialog(L"Color", kNarrow, 178, DS_CENTER);
  dialog.Add(ItemClass::Static, L"&Basic colors:", 0xFFFF, SS_LEFT, 4, 4, 140, 9);
  for (int i = 0; i < kBasicCount; ++i)
    dialog.Add(ItemClass::Button, L"", static_cast<WORD>(kBasicFirst + i),
               BS_OWNERDRAW | (i == 0 ? WS_TABSTOP | WS_GROUP : 0), static_cast<short>(4 + (i % 8) * 18),
               static_cast<short>(14 + (i / 8) * 14), 16, 13);
  dialog.Add(ItemClass::Static, L"&Custom colors:", 0xFFFF, SS_LEFT, 4, 102, 140, 9);
  for (int i = 0; i < kCustomCount; ++i)
    dialog.Add(ItemClass::Button, L"", static_cast<WORD>(kCustomFirst + i),
               BS_OWNERDRAW | (i == 0 ? WS_TABSTOP | WS_GROUP : 0), static_cast<short>(4 + (i % 8) * 18),
               static_cast<short>(112 + (i / 8) * 14), 16, 13);
  dialog.Add(ItemClass::Button, L"&Define Custom Colors >>", kDefine, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP,
             4, 142, 140, 14);
  dialog.Add(ItemClass::Button, L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 4, 160, 44, 14);
  dialog.Add(ItemClass::Button, L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 52, 160, 44, 14);
  // The part that full opening shows.
  dialog.Add(ItemClass::Button, L"", kSpectrum, BS_OWNERDRAW, 152, 4, 116, 86);
  // The controls of the wide part start at 152, beyond kNarrow, and that position alone is what
  // makes ColourProc hide them at first.
  dialog.Add(ItemClass::Button, L"", kLumBar, BS_OWNERDRAW, 274, 4, 14, 86);
  // Disabled because it only shows the colour and takes no click or focus.
  dialog.Add(ItemClass::Button, L"", kPreview, BS_OWNERDRAW | WS_DISABLED, 152, 96, 40, 26);
  dialog.Add(ItemClass::Static, L"Color|S&olid", 0xFFFF, SS_CENTER, 152, 124, 40, 9);
  const struct
  {
    const wchar_t *label;
    WORD id;
    short x, y;
  } channels[] = {{L"Hu&e:", kHue, 196, 96},     {L"&Sat:", kSat, 196, 110},  {L"&Lum:", kLum, 196, 124},
                  {L"&Red:", kRed, 248, 96},     {L"&Green:", kGreen, 248, 110}, {L"Bl&ue:", kBlue, 248, 124}};
  for (const auto &c : channels) {
    // Each label ends 2 units before its edit, which starts at x + 24, and sits 2 lower to line up
    // with the text inside the border.
    dialog.Add(ItemClass::Static, c.label, 0xFFFF, SS_RIGHT, static_cast<short>(c.x - 6),
               static_cast<short>(c.y + 2), 28, 9);
    dialog.Add(L"Edit", c.id, ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, WS_EX_CLIENTEDGE,
               static_cast<short>(c.x + 24), c.y, 20, 12);
  }
  dialog.Add(ItemClass::Button, L"&Add to Custom Colors", kAdd, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 152,
             142, 144, 14);
  return dialog;
}

} // namespace

} // namespace aur::platform::controls::dialogs

using namespace aur::platform::controls::dialogs;

// Each refused request sets an error code and returns FALSE. A Cancel returns FALSE too, but sets
// no code here.
extern "C" BOOL WINAPI ChooseColorW(LPCHOOSECOLORW lpcc)
{
  using aur::platform::gdi::SetCommDlgError;
  if (!lpcc || lpcc->lStructSize != sizeof(CHOOSECOLORW)) {
    SetCommDlgError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  if (lpcc->Flags & (CC_ENABLETEMPLATE | CC_ENABLETEMPLATEHANDLE)) {
    SetCommDlgError(CDERR_NOTEMPLATE);
    return FALSE;
  }
  // Required even if the caller has no custom colours, since 16 entries are read below and written
  // back on OK.
  if (!lpcc->lpCustColors) {
    SetCommDlgError(CDERR_INITIALIZATION);
    return FALSE;
  }
  // A local variable is enough, because RunDialog returns only when the dialog is over.
  ColourState state;
  state.request = lpcc;
  std::copy(lpcc->lpCustColors, lpcc->lpCustColors + kCustomCount, state.custom.begin());
  for (COLORREF &colour : state.custom)
    colour &= 0xFFFFFF;
  const INT_PTR result =
      RunDialog(MakeTemplate(), lpcc->hwndOwner, ColourProc, reinterpret_cast<LPARAM>(&state));
  return result == IDOK ? TRUE : FALSE;
}
