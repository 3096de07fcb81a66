// ChooseFontW: the classic font dialog, modal through the dialog manager. The face, style and
// size lists are simple combo boxes (a name can be typed); with CF_EFFECTS the strike-out and
// underline boxes and the colour list show too. The sample follows every change. A face that
// is not installed is kept as typed, unless CF_FORCEFONTEXIST asks for one from the list; a
// Windows face that a family here stands in for counts as that family.
#include "commdlg.h"
#include "dialog_template.h"
#include "platform/gdi/common_dialog_error.h"
#include "platform/gdi/font_engine.h"
#include "platform/kernel/utf.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace aur::platform::controls::dialogs {

namespace {

// MakeTemplate creates the controls with these ids and the rest of the code finds them by id. The
// labels and group boxes need ids of their own too, since InitDialog hides some of them.
constexpr WORD kFaceLabel = 0x440;
constexpr WORD kStyleLabel = 0x441;
constexpr WORD kSizeLabel = 0x442;
constexpr WORD kColourLabel = 0x443;
constexpr WORD kSample = 0x444;
constexpr WORD kFace = 0x470;
constexpr WORD kStyle = 0x471;
constexpr WORD kSize = 0x472;
constexpr WORD kColour = 0x473;
constexpr WORD kStrikeOut = 0x410;
constexpr WORD kUnderline = 0x411;
constexpr WORD kEffects = 0x430;
constexpr WORD kSampleGroup = 0x431;

// The order carries meaning: bit 0 of an index is italic and bit 1 is bold, so 3 is Bold Italic.
// CurrentFont, ShowFont and Accept all take an index apart or build it this way.
const wchar_t *const kStyles[4] = {L"Regular", L"Italic", L"Bold", L"Bold Italic"};
// Points offered in the size list. Sizes between them can still be typed.
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// Upper limit in whole points when the caller sets no CF_LIMITSIZE range.
constexpr int kLargestSize = 1638;

// The rows are added to an unsorted list in this order, so a list index is also an index here.
// DrawColourItem relies on that for the names.
const struct
{
  COLORREF colour;
  const wchar_t *name;
} kColours[] = {
    {RGB(0, 0, 0), L"Black"},       {RGB(128, 0, 0), L"Maroon"},    {RGB(0, 128, 0), L"Green"},
    {RGB(128, 128, 0), L"Olive"},   {RGB(0, 0, 128), L"Navy"},      {RGB(128, 0, 128), L"Purple"},
    {RGB(0, 128, 128), L"Teal"},    {RGB(128, 128, 128), L"Gray"},  {RGB(192, 192, 192), L"Silver"},
    {RGB(255, 0, 0), L"Red"},       {RGB(0, 255, 0), L"Lime"},      {RGB(255, 255, 0), L"Yellow"},
    {RGB(0, 0, 255), L"Blue"},      {RGB(255, 0, 255), L"Fuchsia"}, {RGB(0, 255, 255), L"Aqua"},
    {RGB(255, 255, 255), L"White"},
};

// Lives on the stack of ChooseFontW for as long as the dialog runs. The window reaches it through
// DWLP_USER.
struct FontState
{
  // The caller's record, borrowed. In this code Accept is what writes to it, once the entries have
  // passed.
  CHOOSEFONTW *request{nullptr};
  // Borrowed pointers to the entries of InstalledFontFamilies(), so that list must stay in place
  // while the dialog runs.
  std::vector<const gdi::FontFamilyInfo *> faces;
  // Owned here: UpdateSample replaces it and WM_DESTROY deletes it. Null means that the sample
  // shows just its background.
  HFONT sampleFont{nullptr};
};

// Gives null until WM_INITDIALOG has stored the pointer, so messages that come earlier must cope
// without a state.
FontState *StateOf(HWND dialog)
{
  return reinterpret_cast<FontState *>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// Reads up to 255 characters and trims the spaces at both ends, so "  Arial " gives "Arial". The
// zeroed buffer makes a failed read an empty string.
std::wstring ItemText(HWND dialog, int id)
{
  wchar_t text[256] = {};
  GetDlgItemTextW(dialog, id, text, 256);
  std::wstring out = text;
  const size_t first = out.find_first_not_of(L' ');
  const size_t last = out.find_last_not_of(L' ');
  return first == std::wstring::npos ? std::wstring() : out.substr(first, last - first + 1);
}

// Compares without regard to case. The lengths are compared first, so "Bold" does not match the
// start of "Bold Italic".
bool SameName(const std::wstring &a, const std::wstring &b)
{
  return a.size() == b.size() && wcsncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The installed family a face name means: itself, or the family that stands in for it.
const gdi::FontFamilyInfo *FamilyOf(const FontState &state, const std::wstring &face)
{
  if (face.empty())
    return nullptr;
  // The face's own name is tried before any mapping, so an installed family is never swapped for
  // another one.
  for (const auto *family : state.faces)
    if (SameName(family->name, face))
      return family;
  const std::wstring standIn = Utf8ToUtf16(gdi::MapFaceName(face, 0));
  for (const auto *family : state.faces)
    if (SameName(family->name, standIn))
      return family;
  return nullptr;
}

// Vertical pixels per inch of the dialog's screen. The fallback of 96 keeps the result above zero,
// because ShowFont divides by it.
int PixelsPerInch(HWND dialog)
{
  HDC hdc = GetDC(dialog);
  const int dpi = GetDeviceCaps(hdc, LOGPIXELSY);
  ReleaseDC(dialog, hdc);
  return dpi > 0 ? dpi : 96;
}

// A size as typed: a number of points with at most one decimal, in tenths; -1 when it is not one.
int ParseSize(const std::wstring &text)
{
  if (text.empty())
    return -1;
  wchar_t *end = nullptr;
  const double value = wcstod(text.c_str(), &end);
  // The end check refuses trailing text such as "12pt", and the finite check refuses "inf" and
  // "nan". The upper bound keeps the product below within an int.
  if (!end || *end != 0 || !std::isfinite(value) || value <= 0 || value > 100000)
    return -1;
  // 10.5 gives 105. Further decimals are rounded, not refused: 10.26 gives 103.
  return static_cast<int>(std::lround(value * 10));
}

// Index into kStyles, or -1 for typed text that is none of the four. Callers that need a style
// take -1 as 0, Regular.
int StyleIndex(HWND dialog)
{
  const std::wstring typed = ItemText(dialog, kStyle);
  for (int i = 0; i < 4; ++i)
    if (SameName(typed, kStyles[i]))
      return i;
  return -1;
}

// The colour comes from the item data, so it does not depend on the order of the list. With
// nothing selected the caller's colour stands.
COLORREF ChosenColour(HWND dialog, const FontState &state)
{
  const LRESULT at = SendDlgItemMessageW(dialog, kColour, CB_GETCURSEL, 0, 0);
  if (at == CB_ERR)
    return state.request->rgbColors;
  return static_cast<COLORREF>(
      SendDlgItemMessageW(dialog, kColour, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

// The font the dialog shows now; sizes that are not numbers count as 0.
LOGFONTW CurrentFont(HWND dialog, const FontState &state)
{
  // Starting from the caller's record carries over the fields that the dialog does not show, such
  // as escapement and quality.
  LOGFONTW lf = state.request->lpLogFont ? *state.request->lpLogFont : LOGFONTW{};
  const std::wstring face = ItemText(dialog, kFace);
  // The whole array is cleared and at most LF_FACESIZE - 1 characters are copied, so the name
  // stays terminated. A longer typed name is cut to 31 characters.
  wmemset(lf.lfFaceName, 0, LF_FACESIZE);
  wmemcpy(lf.lfFaceName, face.c_str(), std::min<size_t>(face.size(), LF_FACESIZE - 1));
  const int style = std::max(0, StyleIndex(dialog));
  lf.lfWeight = style >= 2 ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (style & 1) ? 1 : 0;
  const int tenths = std::max(0, ParseSize(ItemText(dialog, kSize)));
  // Tenths of a point over 720 give inches. 12 points are 120 tenths, and at 96 dots per inch 120
  // * 96 / 720 = 16, stored as -16 because a negative height means the em.
  lf.lfHeight = -static_cast<LONG>(std::lround(tenths * PixelsPerInch(dialog) / 720.0));
  // Zero lets the font mapper pick the natural width for the new height; the caller's old width
  // would stretch the glyphs.
  lf.lfWidth = 0;
  // Without CF_EFFECTS the boxes are hidden, and the caller's own underline and strike-out values
  // stay.
  if (state.request->Flags & CF_EFFECTS) {
    lf.lfUnderline = IsDlgButtonChecked(dialog, kUnderline) == BST_CHECKED;
    lf.lfStrikeOut = IsDlgButtonChecked(dialog, kStrikeOut) == BST_CHECKED;
  }
  // For a typed face that matches no family, the caller's pitch and character set are left alone.
  if (const auto *family = FamilyOf(state, face)) {
    lf.lfPitchAndFamily = family->fixedPitch ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS;
    lf.lfCharSet = ANSI_CHARSET;
  }
  lf.lfOutPrecision = OUT_TT_PRECIS;
  return lf;
}

// Rebuilds the sample font from the controls, so it must run after they hold their new values. The
// old font can be deleted first because DrawSample selects it out again before it returns.
void UpdateSample(HWND dialog, FontState &state)
{
  if (state.sampleFont)
    DeleteObject(state.sampleFont);
  const LOGFONTW lf = CurrentFont(dialog, state);
  // CreateFontIndirectW would take a height of 0 as a default size. No font is made instead, so
  // the sample goes blank while the size box holds no usable number.
  state.sampleFont = lf.lfHeight != 0 ? CreateFontIndirectW(&lf) : nullptr;
  // This just marks the area; the drawing comes later through WM_DRAWITEM and DrawSample.
  InvalidateRect(GetDlgItem(dialog, kSample), nullptr, TRUE);
}

void SelectInList(HWND dialog, int id, const std::wstring &text)
{
  const LRESULT at = SendDlgItemMessageW(dialog, id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(text.c_str()));
  // The selection is set before the text because CB_SETCURSEL rewrites the edit as well. An index
  // of -1 clears both, and the text then goes back in.
  SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(at == CB_ERR ? -1 : at), 0);
  // An entry that is not in the list is kept as the edit's text.
  SetDlgItemTextW(dialog, id, text.c_str());
}

// Typing in a box's edit moves its list's highlight to the entry typed (or the first one it
// begins), or to none; the typed text and caret stay as they are.
void ListFollowsEdit(HWND dialog, int id)
{
  // The messages below go to the list window inside the combo box. CB_SETCURSEL on the combo
  // itself would overwrite what the user is typing.
  HWND combo = GetDlgItem(dialog, id);
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  if (!combo || !GetComboBoxInfo(combo, &info) || !info.hwndList)
    return;
  const std::wstring text = ItemText(dialog, id);
  LRESULT at = text.empty() ? LB_ERR
                            : SendMessageW(info.hwndList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(text.c_str()));
  // With no exact entry, the first one that begins with the text is used. Typing "1" in the full
  // size list highlights 10.
  if (at == LB_ERR && !text.empty())
    at = SendMessageW(info.hwndList, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(info.hwndList, LB_SETCURSEL, static_cast<WPARAM>(at == LB_ERR ? -1 : at), 0);
  // Scrolls the match to the top of the list, as it may be out of view.
  if (at != LB_ERR)
    SendMessageW(info.hwndList, LB_SETTOPINDEX, static_cast<WPARAM>(at), 0);
}

void FillSizes(HWND dialog, const FontState &state)
{
  const CHOOSEFONTW &request = *state.request;
  SendDlgItemMessageW(dialog, kSize, CB_RESETCONTENT, 0, 0);
  for (int size : kSizes) {
    // Both limits are inclusive: a range of 10 to 14 leaves 10, 11, 12 and 14.
    if ((request.Flags & CF_LIMITSIZE) && (size < request.nSizeMin || size > request.nSizeMax))
      continue;
    // The temporary string lives until the end of the statement, which is long enough: the message
    // is handled before the call returns and the list keeps its own copy.
    SendDlgItemMessageW(dialog, kSize, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(std::to_wstring(size).c_str()));
  }
}

// Shows a font in the three lists (WM_INITDIALOG and WM_CHOOSEFONT_SETLOGFONT).
void ShowFont(HWND dialog, FontState &state, const LOGFONTW &lf)
{
  // The length is bounded because a name that fills all of lfFaceName has no terminator.
  std::wstring face(lf.lfFaceName, wcsnlen(lf.lfFaceName, LF_FACESIZE));
  if (const auto *family = FamilyOf(state, face); family && !SameName(family->name, face)) {
    // A stand-in: the family shows in the list, as a substitute does.
    face = family->name;
  }
  SelectInList(dialog, kFace, face);
  // Weights from FW_SEMIBOLD up show as bold. A weight of 600 with italic gives 2 + 1 = 3, Bold
  // Italic, and CurrentFont later returns it as FW_BOLD.
  const int style = (lf.lfWeight >= FW_SEMIBOLD ? 2 : 0) + (lf.lfItalic ? 1 : 0);
  SelectInList(dialog, kStyle, kStyles[style]);
  // Stays empty for a height of 0, so the size box is blank and OK asks for a number.
  std::wstring size;
  if (lf.lfHeight != 0) {
    // A negative height is the em in pixels; a positive one the cell, taken as the em here.
    // Whole points, rounded as MulDiv rounds.
    size = std::to_wstring(std::lround(std::abs(lf.lfHeight) * 72.0 / PixelsPerInch(dialog)));
  }
  SelectInList(dialog, kSize, size);
  // The boxes are set even when they are hidden; CurrentFont reads them just with CF_EFFECTS.
  CheckDlgButton(dialog, kUnderline, lf.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kStrikeOut, lf.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
  // Last, since the sample is built from what the controls now hold.
  UpdateSample(dialog, state);
}

void Complain(HWND dialog, int id, const wchar_t *text)
{
  MessageBoxW(dialog, text, L"Font", MB_OK | MB_ICONEXCLAMATION);
  HWND item = GetDlgItem(dialog, id);
  SetFocus(item);
  // Selects the whole entry, from 0 to the end (-1), so that typing replaces the refused text.
  SendMessageW(item, CB_SETEDITSEL, 0, MAKELPARAM(0, static_cast<WORD>(-1)));
}

// OK: the entries are checked (a message names the first bad one and the dialog stays), then
// the caller's records are filled.
bool Accept(HWND dialog, FontState &state)
{
  CHOOSEFONTW &request = *state.request;
  const std::wstring face = ItemText(dialog, kFace);
  const bool force = (request.Flags & CF_FORCEFONTEXIST) != 0;
  // Without CF_FORCEFONTEXIST any name passes as long as it is not empty.
  if (face.empty() || (force && !FamilyOf(state, face))) {
    Complain(dialog, kFace, L"There is no font with that name.\nChoose a font from the list of fonts.");
    return false;
  }
  // An unknown style is refused just with CF_FORCEFONTEXIST; otherwise it is taken as Regular
  // further down.
  if (StyleIndex(dialog) < 0 && force) {
    Complain(dialog, kStyle,
             L"There is no style of this font with that name.\nChoose a style from the list of styles.");
    return false;
  }
  const int tenths = ParseSize(ItemText(dialog, kSize));
  if (tenths < 0) {
    Complain(dialog, kSize, L"Size must be a number.");
    return false;
  }
  const int low = (request.Flags & CF_LIMITSIZE) ? request.nSizeMin : 1;
  const int high = (request.Flags & CF_LIMITSIZE) ? request.nSizeMax : kLargestSize;
  // Compared in tenths so that fractions count: with an upper limit of 12, a typed 12.5 is 125
  // against 120 and is refused.
  if (tenths < low * 10 || tenths > high * 10) {
    wchar_t text[96];
    swprintf(text, 96, L"Size must be between %d and %d points.", low, high);
    Complain(dialog, kSize, text);
    return false;
  }
  // Nothing in the caller's records has changed up to here, so a refused OK leaves them as they
  // were. ChooseFontW has already made sure that lpLogFont is not null.
  const LOGFONTW lf = CurrentFont(dialog, state);
  *request.lpLogFont = lf;
  // The record wants tenths of a point, so 12 points are stored as 120.
  request.iPointSize = tenths;
  // The same fallback to Regular as in CurrentFont, so the type bits agree with the returned font.
  const int style = std::max(0, StyleIndex(dialog));
  request.nFontType = static_cast<WORD>(SCREEN_FONTTYPE | (style >= 2 ? BOLD_FONTTYPE : REGULAR_FONTTYPE) |
                                        ((style & 1) ? ITALIC_FONTTYPE : 0));
  if (request.Flags & CF_EFFECTS)
    request.rgbColors = ChosenColour(dialog, state);
  if ((request.Flags & CF_USESTYLE) && request.lpszStyle) {
    // Clears LF_FACESIZE characters however short the style name is, so the caller's buffer must
    // hold that many.
    wmemset(request.lpszStyle, 0, LF_FACESIZE);
    wcsncpy(request.lpszStyle, kStyles[style], LF_FACESIZE - 1);
  }
  return true;
}

void DrawColourItem(const DRAWITEMSTRUCT &item)
{
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  RECT rect = item.rcItem;
  FillRect(item.hDC, &rect, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // An item id of -1 means there is no item to show, so the background is all that is drawn.
  if (item.itemID == static_cast<UINT>(-1))
    return;
  // The swatch is twice as wide as it is high, with 2 pixels of margin. In a row of 15 pixels it
  // is 11 high and 22 wide.
  RECT swatch{rect.left + 2, rect.top + 2, rect.left + 2 + 2 * (rect.bottom - rect.top - 4), rect.bottom - 2};
  FrameRect(item.hDC, &swatch, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Moves inside the black frame so that the fill does not cover it.
  InflateRect(&swatch, -1, -1);
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(item.itemData));
  FillRect(item.hDC, &swatch, brush);
  DeleteObject(brush);
  if (item.itemID < std::size(kColours)) {
    RECT text{swatch.right + 5, rect.top, rect.right, rect.bottom};
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    DrawTextW(item.hDC, kColours[item.itemID].name, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  if (item.itemState & ODS_FOCUS)
    DrawFocusRect(item.hDC, &rect);
}

// The background is painted before the font check, so an old sample is wiped even when there is no
// font now.
void DrawSample(HWND dialog, const FontState &state, const DRAWITEMSTRUCT &item)
{
  RECT rect = item.rcItem;
  FillRect(item.hDC, &rect, GetSysColorBrush(COLOR_BTNFACE));
  if (!state.sampleFont)
    return;
  HGDIOBJ old = SelectObject(item.hDC, state.sampleFont);
  SetBkMode(item.hDC, TRANSPARENT);
  // The colour is read from the list at drawing time, so a new choice needs nothing more than a
  // repaint.
  SetTextColor(item.hDC, (state.request->Flags & CF_EFFECTS) ? ChosenColour(dialog, state)
                                                             : GetSysColor(COLOR_WINDOWTEXT));
  DrawTextW(item.hDC, L"AaBbYyZz", -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // Puts the old font back, because UpdateSample could not delete a font that is still selected.
  SelectObject(item.hDC, old);
}

// Fills the lists first and shows the font last, since SelectInList searches what has been added.
void InitDialog(HWND dialog, FontState &state)
{
  CHOOSEFONTW &request = *state.request;
  // The face list sorts itself, so its indexes do not match state.faces. Faces are looked up by
  // name for that reason.
  for (const auto *family : state.faces)
    SendDlgItemMessageW(dialog, kFace, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(family->name.c_str()));
  for (const wchar_t *style : kStyles)
    SendDlgItemMessageW(dialog, kStyle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(style));
  FillSizes(dialog, state);
  if (request.Flags & CF_EFFECTS) {
    int chosen = -1;
    for (size_t i = 0; i < std::size(kColours); ++i) {
      const LRESULT at =
          SendDlgItemMessageW(dialog, kColour, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kColours[i].name));
      SendDlgItemMessageW(dialog, kColour, CB_SETITEMDATA, static_cast<WPARAM>(at),
                          static_cast<LPARAM>(kColours[i].colour));
      // The mask drops the top byte of the COLORREF, which holds flags and no colour.
      if (kColours[i].colour == (request.rgbColors & 0xFFFFFF))
        chosen = static_cast<int>(i);
    }
    // A colour that is not in the table selects the first row, Black.
    SendDlgItemMessageW(dialog, kColour, CB_SETCURSEL, static_cast<WPARAM>(std::max(0, chosen)), 0);
  } else {
    // Without CF_EFFECTS the whole group goes, including its frame and label.
    for (WORD id : {kEffects, kStrikeOut, kUnderline, kColourLabel, kColour})
      ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
  }
  LOGFONTW initial{};
  if ((request.Flags & CF_INITTOLOGFONTSTRUCT) && request.lpLogFont) {
    initial = *request.lpLogFont;
  } else if (!state.faces.empty()) {
    // Without an initial font: the first face at 10 points.
    wcsncpy(initial.lfFaceName, state.faces.front()->name.c_str(), LF_FACESIZE - 1);
    // At 96 dots per inch this is 13.33, rounded to a height of -13.
    initial.lfHeight = -static_cast<LONG>(std::lround(10 * PixelsPerInch(dialog) / 72.0));
    initial.lfWeight = FW_NORMAL;
  }
  ShowFont(dialog, state, initial);
}

INT_PTR CALLBACK FontProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  // During WM_INITDIALOG the state is still in lParam; afterwards it comes from DWLP_USER.
  FontState *state = message == WM_INITDIALOG ? reinterpret_cast<FontState *>(lParam) : StateOf(dialog);
  if (state && (state->request->Flags & CF_ENABLEHOOK) && state->request->lpfnHook) {
    // The hook's WM_INITDIALOG finds the dialog filled in.
    if (message == WM_INITDIALOG) {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      InitDialog(dialog, *state);
    }
    // A message that the hook takes ends here and does not reach the switch below.
    if (HookTakesMessage(state->request->lpfnHook, state->request, dialog, message, wParam, lParam))
      return TRUE;
    // The dialog was filled above; going on to the switch would add the list entries a second
    // time.
    if (message == WM_INITDIALOG)
      return TRUE;
  }
  switch (message) {
  case WM_INITDIALOG:
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    InitDialog(dialog, *state);
    return TRUE;
  case WM_DESTROY:
    if (state && state->sampleFont) {
      DeleteObject(state->sampleFont);
      state->sampleFont = nullptr;
    }
    return FALSE;
  case WM_CHOOSEFONT_GETLOGFONT:
    if (!state || !lParam)
      return FALSE;
    *reinterpret_cast<LOGFONTW *>(lParam) = CurrentFont(dialog, *state);
    // A dialog procedure hands its result back through DWLP_MSGRESULT. The TRUE below just says
    // that the message was handled.
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
    return TRUE;
  case WM_CHOOSEFONT_SETLOGFONT:
    if (state && lParam)
      ShowFont(dialog, *state, *reinterpret_cast<const LOGFONTW *>(lParam));
    return TRUE;
  // An owner-drawn combo box asks for its height while it is being created, before WM_INITDIALOG,
  // so this case must not need the state.
  case WM_MEASUREITEM: {
    auto *item = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
    if (!item || item->CtlID != kColour)
      return FALSE;
    item->itemHeight = 15;
    return TRUE;
  }
  case WM_DRAWITEM: {
    const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
    if (!state || !item)
      return FALSE;
    if (item->CtlID == kColour)
      DrawColourItem(*item);
    else if (item->CtlID == kSample)
      DrawSample(dialog, *state, *item);
    else
      return FALSE;
    return TRUE;
  }
  case WM_COMMAND: {
    if (!state)
      return FALSE;
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case kFace:
    case kStyle:
    case kSize:
    case kColour:
      if (code == CBN_SELCHANGE) {
        // The list's choice reaches the edit before the sample is made.
        const LRESULT at = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
        // The colour box is a drop-down list with no edit to update.
        if (at != CB_ERR && id != kColour) {
          wchar_t text[LF_FACESIZE] = {};
          // The length is checked first because CB_GETLBTEXT takes no buffer size. The buffer
          // holds 31 characters and the terminator.
          if (SendDlgItemMessageW(dialog, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0) < LF_FACESIZE)
            SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(at),
                                reinterpret_cast<LPARAM>(text));
          SetDlgItemTextW(dialog, id, text);
        }
        UpdateSample(dialog, *state);
      } else if (code == CBN_EDITCHANGE) {
        if (id != kColour)
          ListFollowsEdit(dialog, id);
        UpdateSample(dialog, *state);
      }
      return TRUE;
    case kUnderline:
    case kStrikeOut:
      // The box has already changed its own check mark by the time this arrives, so CurrentFont
      // reads the new state.
      if (code == BN_CLICKED)
        UpdateSample(dialog, *state);
      return TRUE;
    case IDOK:
      // Accept has shown its message if it returns false, and the dialog stays open.
      if (Accept(dialog, *state))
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

// The order of the items sets the tab order. A label stands just before its box so that its Alt
// key leads there.
DialogTemplate MakeTemplate()
{
  DialogTemplate dialog(L"Font", 283, 160, DS_CENTER);
  const DWORD simple = CBS_SIMPLE | CBS_AUTOHSCROLL | CBS_HASSTRINGS | CBS_DISABLENOSCROLL | WS_VSCROLL |
                       WS_TABSTOP | WS_GROUP;
  dialog.Add(ItemClass::Static, L"&Font:", kFaceLabel, SS_LEFT, 7, 7, 98, 9);
  dialog.Add(ItemClass::ComboBox, L"", kFace, simple | CBS_SORT, 7, 16, 98, 76);
  dialog.Add(ItemClass::Static, L"Font st&yle:", kStyleLabel, SS_LEFT, 110, 7, 74, 9);
  // No CBS_SORT here or on the size list: the styles must keep the order of kStyles, and sizes
  // sorted as text would put 10 before 8.
  dialog.Add(ItemClass::ComboBox, L"", kStyle, simple, 110, 16, 74, 76);
  dialog.Add(ItemClass::Static, L"&Size:", kSizeLabel, SS_LEFT, 189, 7, 36, 9);
  dialog.Add(ItemClass::ComboBox, L"", kSize, simple, 189, 16, 36, 76);
  dialog.Add(ItemClass::Button, L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 231, 16, 45, 14);
  dialog.Add(ItemClass::Button, L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 231, 32, 45, 14);
  dialog.Add(ItemClass::Button, L"Effects", kEffects, BS_GROUPBOX | WS_GROUP, 7, 97, 98, 58);
  dialog.Add(ItemClass::Button, L"Stri&keout", kStrikeOut, BS_AUTOCHECKBOX | WS_TABSTOP, 13, 108, 49, 10);
  dialog.Add(ItemClass::Button, L"&Underline", kUnderline, BS_AUTOCHECKBOX, 13, 120, 51, 10);
  dialog.Add(ItemClass::Static, L"&Color:", kColourLabel, SS_LEFT, 13, 132, 30, 9);
  // For a drop-down list the height of 100 includes the opened list.
  dialog.Add(ItemClass::ComboBox, L"", kColour,
             CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 13,
             141, 82, 100);
  dialog.Add(ItemClass::Button, L"Sample", kSampleGroup, BS_GROUPBOX | WS_GROUP, 110, 97, 116, 43);
  dialog.Add(ItemClass::Static, L"AaBbYyZz", kSample, SS_OWNERDRAW | SS_NOPREFIX, 116, 106, 104, 30);
  return dialog;
}

} // namespace

} // namespace aur::platform::controls::dialogs

using namespace aur::platform::controls::dialogs;

extern "C" BOOL WINAPI ChooseFontW(LPCHOOSEFONTW lpcf)
{
  using aur::platform::gdi::SetCommDlgError;
  if (!lpcf || lpcf->lStructSize != sizeof(CHOOSEFONTW)) {
    SetCommDlgError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  // Custom templates are refused; the dialog is always built by MakeTemplate.
  if (lpcf->Flags & (CF_ENABLETEMPLATE | CF_ENABLETEMPLATEHANDLE)) {
    SetCommDlgError(CDERR_NOTEMPLATE);
    return FALSE;
  }
  if ((lpcf->Flags & CF_ENABLEHOOK) && !lpcf->lpfnHook) {
    SetCommDlgError(CDERR_NOHOOK);
    return FALSE;
  }
  // Accept writes through lpLogFont without a check of its own, so a null one is turned away here.
  if (!lpcf->lpLogFont) {
    SetCommDlgError(CDERR_INITIALIZATION);
    return FALSE;
  }
  if ((lpcf->Flags & CF_LIMITSIZE) && lpcf->nSizeMax < lpcf->nSizeMin) {
    SetCommDlgError(CFERR_MAXLESSTHANMIN);
    return FALSE;
  }
  FontState state;
  state.request = lpcf;
  // The address of each entry is kept, so the loop has to bind by reference.
  for (const auto &family : aur::platform::gdi::InstalledFontFamilies())
    if (!(lpcf->Flags & CF_FIXEDPITCHONLY) || family.fixedPitch)
      state.faces.push_back(&family);
  if (state.faces.empty()) {
    SetCommDlgError(CFERR_NOFONTS);
    return FALSE;
  }
  // The call returns when the dialog closes, so the state on this stack outlives the window. A
  // result other than IDOK counts as cancelled.
  const INT_PTR result =
      RunDialog(MakeTemplate(), lpcf->hwndOwner, FontProc, reinterpret_cast<LPARAM>(&state));
  return result == IDOK ? TRUE : FALSE;
}
