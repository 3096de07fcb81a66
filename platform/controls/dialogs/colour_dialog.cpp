// ChooseColorW: the classic colour dialog, modal through the dialog manager. The 48 basic
// colours and the caller's 16 custom colours are owner-drawn swatches; opened full (by the
// "Define Custom Colors >>" button or CC_FULLOPEN) it shows the colour being defined with its
// red, green and blue, and "Add to Custom Colors" writes it into the next custom swatch.
#include "commdlg.h"
#include "dialog_template.h"
#include "platform/gdi/common_dialog_error.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cwchar>
#include <string>

namespace aur::platform::controls::dialogs {

namespace {

constexpr WORD kBasicFirst = 0x100;
constexpr WORD kCustomFirst = 0x200;
constexpr WORD kDefine = 0x2CF;
constexpr WORD kPreview = 0x2C5;
constexpr WORD kRed = 0x2C2;
constexpr WORD kGreen = 0x2C3;
constexpr WORD kBlue = 0x2C4;
constexpr WORD kAdd = 0x2C8;
constexpr int kBasicCount = 48;
constexpr int kCustomCount = 16;
constexpr short kNarrow = 148;
constexpr short kWide = 300;

// Six rows of eight: light, full, dark and deep tones of eight hues, then greys.
std::array<COLORREF, kBasicCount> BasicColours()
{
  std::array<COLORREF, kBasicCount> out{};
  const double hues[8] = {0, 30, 60, 120, 180, 210, 270, 300};
  const double lights[5] = {0.8, 0.65, 0.5, 0.35, 0.2};
  for (int row = 0; row < 5; ++row) {
    for (int col = 0; col < 8; ++col) {
      const double l = lights[row];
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

struct ColourState
{
  CHOOSECOLORW *request{nullptr};
  std::array<COLORREF, kBasicCount> basic{BasicColours()};
  std::array<COLORREF, kCustomCount> custom{};
  COLORREF current{RGB(0, 0, 0)};
  int selected{-1}; // the swatch id, or -1
  int nextCustom{0};
  bool full{false};
  bool writing{false}; // the dialog writes the edits itself
};

ColourState *StateOf(HWND dialog)
{
  return reinterpret_cast<ColourState *>(GetWindowLongPtrW(dialog, DWLP_USER));
}

COLORREF SwatchColour(const ColourState &state, int id)
{
  if (id >= kBasicFirst && id < kBasicFirst + kBasicCount)
    return state.basic[static_cast<size_t>(id - kBasicFirst)];
  if (id >= kCustomFirst && id < kCustomFirst + kCustomCount)
    return state.custom[static_cast<size_t>(id - kCustomFirst)];
  return state.current;
}

void ShowChannels(HWND dialog, ColourState &state)
{
  state.writing = true;
  SetDlgItemInt(dialog, kRed, GetRValue(state.current), FALSE);
  SetDlgItemInt(dialog, kGreen, GetGValue(state.current), FALSE);
  SetDlgItemInt(dialog, kBlue, GetBValue(state.current), FALSE);
  state.writing = false;
  InvalidateRect(GetDlgItem(dialog, kPreview), nullptr, TRUE);
}

void Select(HWND dialog, ColourState &state, int id)
{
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
  if (state.full)
    return;
  state.full = true;
  RECT wide{0, 0, kWide, 0};
  MapDialogRect(dialog, &wide);
  RECT window{}, client{};
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  const int frame = (window.right - window.left) - client.right;
  SetWindowPos(dialog, nullptr, 0, 0, wide.right + frame, window.bottom - window.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (!IsWindowVisible(child))
      ShowWindow(child, SW_SHOWNA);
  EnableWindow(GetDlgItem(dialog, kDefine), FALSE);
  SetFocus(GetDlgItem(dialog, kRed));
}

void ReadChannels(HWND dialog, ColourState &state)
{
  if (state.writing)
    return;
  const auto channel = [&](int id) {
    BOOL ok = FALSE;
    const UINT value = GetDlgItemInt(dialog, id, &ok, FALSE);
    return static_cast<BYTE>(ok ? std::min(value, 255u) : 0u);
  };
  state.current = RGB(channel(kRed), channel(kGreen), channel(kBlue));
  InvalidateRect(GetDlgItem(dialog, kPreview), nullptr, TRUE);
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
  InflateRect(&rect, -2, -2);
  DrawEdge(item.hDC, &rect, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  HBRUSH colour = CreateSolidBrush(SwatchColour(state, static_cast<int>(item.CtlID)));
  FillRect(item.hDC, &rect, colour);
  DeleteObject(colour);
}

INT_PTR CALLBACK ColourProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  ColourState *state = message == WM_INITDIALOG ? reinterpret_cast<ColourState *>(lParam) : StateOf(dialog);
  // The caller's hook sees each message first (WM_INITDIALOG with the request); an answer
  // other than 0 takes the message.
  if (state && (state->request->Flags & CC_ENABLEHOOK) && state->request->lpfnHook &&
      HookTakesMessage(state->request->lpfnHook, state->request, dialog, message, wParam, lParam))
    return TRUE;
  switch (message) {
  case WM_INITDIALOG: {
    state = reinterpret_cast<ColourState *>(lParam);
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    const DWORD flags = state->request->Flags;
    // The part right of the narrow dialog waits for full opening.
    RECT narrow{0, 0, kNarrow, 0};
    MapDialogRect(dialog, &narrow);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      RECT place{};
      GetWindowRect(child, &place);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&place), 2);
      if (place.left >= narrow.right)
        ShowWindow(child, SW_HIDE);
    }
    if (flags & CC_PREVENTFULLOPEN)
      EnableWindow(GetDlgItem(dialog, kDefine), FALSE);
    for (WORD id : {kRed, kGreen, kBlue})
      SendDlgItemMessageW(dialog, id, EM_LIMITTEXT, 3, 0);
    int initial = kBasicFirst;
    if (flags & CC_RGBINIT) {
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
      return FALSE;
    }
    return TRUE;
  }
  case WM_DRAWITEM: {
    const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
    if (!state || !item)
      return FALSE;
    DrawSwatch(*state, *item);
    return TRUE;
  }
  case WM_COMMAND: {
    if (!state)
      return FALSE;
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if ((id >= kBasicFirst && id < kBasicFirst + kBasicCount) ||
        (id >= kCustomFirst && id < kCustomFirst + kCustomCount)) {
      if (code == BN_CLICKED || code == BN_DOUBLECLICKED)
        Select(dialog, *state, id);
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
      if (code == EN_CHANGE)
        ReadChannels(dialog, *state);
      return TRUE;
    case kAdd: {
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
  dialog.Add(ItemClass::Button, L"", kPreview, BS_OWNERDRAW | WS_DISABLED, 156, 14, 136, 60);
  const struct
  {
    const wchar_t *label;
    WORD id;
  } channels[] = {{L"&Red:", kRed}, {L"&Green:", kGreen}, {L"Bl&ue:", kBlue}};
  for (int i = 0; i < 3; ++i) {
    const short y = static_cast<short>(84 + i * 16);
    dialog.Add(ItemClass::Static, channels[i].label, 0xFFFF, SS_RIGHT, 196, static_cast<short>(y + 2), 30, 9);
    dialog.Add(ItemClass::Edit, L"", channels[i].id, ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, 230, y,
               30, 12);
  }
  dialog.Add(ItemClass::Button, L"&Add to Custom Colors", kAdd, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 156,
             142, 136, 14);
  return dialog;
}

} // namespace

} // namespace aur::platform::controls::dialogs

using namespace aur::platform::controls::dialogs;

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
  if (!lpcc->lpCustColors) {
    SetCommDlgError(CDERR_INITIALIZATION);
    return FALSE;
  }
  ColourState state;
  state.request = lpcc;
  std::copy(lpcc->lpCustColors, lpcc->lpCustColors + kCustomCount, state.custom.begin());
  for (COLORREF &colour : state.custom)
    colour &= 0xFFFFFF;
  const INT_PTR result =
      RunDialog(MakeTemplate(), lpcc->hwndOwner, ColourProc, reinterpret_cast<LPARAM>(&state));
  return result == IDOK ? TRUE : FALSE;
}
