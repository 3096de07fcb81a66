// The "ComboBox" class: a selection field (an "Edit" child for CBS_SIMPLE and CBS_DROPDOWN, a
// painted field for CBS_DROPDOWNLIST) over a list box (list_box.cpp) that is always shown
// (CBS_SIMPLE) or drops down as a popup holding the capture. The list's rows, its selection
// and its owner-draw requests are the list box's; the combo passes its notifications, colour
// and owner-draw requests on to its own parent and keeps the field in step with the list.
#include "list_box.h"
#include "platform/controls/control_base.h"
#include "platform/controls/control_classes.h"

#include <algorithm>
#include <string>

#ifndef ODS_COMBOBOXEDIT
// Set in an item's state when the selection field, not a list row, is to be drawn. Defined here
// only if the headers lack it.
#define ODS_COMBOBOXEDIT 0x1000
#endif

namespace aur::platform::controls::list {

namespace {

// Only windows of the combo's own carry these ids, and the popup list has none; ChildCommand tells
// the children apart by handle, not by id.
constexpr int kEditId = 1001;
constexpr int kListId = 1000;
// Window property on the edit that keeps its former window procedure. EditSubclass reads it on
// each message, so it must stay set as long as the subclass is installed.
constexpr const wchar_t *kEditProcProperty = L"AurComboEditProc";

// State of one combo window. The list holds the rows and the selection; nothing here copies them,
// so code asks the list each time. ComboBoxProc refreshes hwnd before any handler runs, because
// the style tests and rectangles below depend on it.
struct ComboData : ControlCommon
{
  HWND hwnd{nullptr};
  // Null for CBS_DROPDOWNLIST. Much of the code tests this handle, not the style, to choose
  // between edit and painted field.
  HWND edit{nullptr};
  // A child window for CBS_SIMPLE, otherwise a popup. Reset to null in WM_DESTROY, after which
  // ToList answers CB_ERR.
  HWND list{nullptr};
  bool dropped{false};
  // Focus of the control as a whole: on the combo window itself or on its edit.
  bool focused{false};
  bool settingText{false}; // the combo itself writes the edit's text: no CBN_EDIT* for it
  int fieldHeight{0};      // the height of the selection field, edges included
  int dropHeight{0};       // the height the list may take when dropped
  // A lower limit, not an exact width: the list is never narrower than the combo, so 0 means the
  // combo's own width.
  int droppedWidth{0};
  // The row selected when the list dropped. Cancelling puts it back; choosing compares with it to
  // decide whether CBN_SELCHANGE is due.
  int selectionAtDrop{-1};

  DWORD Style() const { return StyleOf(hwnd); }
  // The three kinds are values 1, 2 and 3 in the low two bits, not separate flags.
  // CBS_DROPDOWNLIST contains both bits of the others, so compare the masked value and never test
  // a single bit.
  UINT Kind() const { return Style() & 3; }
  bool Simple() const { return Kind() == CBS_SIMPLE; }
  bool DropList() const { return Kind() == CBS_DROPDOWNLIST; }
  // Without a list the answer is CB_ERR, which equals LB_ERR (-1), so Selection() then reads as
  // "no row selected".
  LRESULT ToList(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
  {
    return list ? SendMessageW(list, message, wParam, lParam) : CB_ERR;
  }
  int Selection() const { return static_cast<int>(ToList(LB_GETCURSEL)); }
};

ComboData *DataOf(HWND hwnd)
{
  return GetControlData<ComboData>(hwnd);
}

int ButtonWidth()
{
  return GetSystemMetrics(SM_CXVSCROLL);
}

RECT ClientOf(HWND hwnd)
{
  RECT client{};
  GetClientRect(hwnd, &client);
  return client;
}

// In client coordinates, edges included. The minimum keeps the field inside a window that is
// shorter than fieldHeight.
RECT FieldRect(const ComboData &combo)
{
  RECT client = ClientOf(combo.hwnd);
  client.bottom = std::min(client.bottom, static_cast<LONG>(combo.fieldHeight));
  return client;
}

// With a client 120 wide, a field 24 high and a scroll bar 17 wide, the inset field is 2..118 and
// the button 101..118, from 2 to 22 down. CBS_SIMPLE gets an empty rectangle at the right edge, so
// ItemRect takes the full width and no click can hit a button.
RECT ButtonRect(const ComboData &combo)
{
  RECT field = FieldRect(combo);
  InflateRect(&field, -2, -2);
  if (combo.Simple())
    return {field.right, field.top, field.right, field.bottom};
  // In a very narrow combo the button shrinks instead of running out over the left edge.
  field.left = std::max(field.left, field.right - ButtonWidth());
  return field;
}

// The area inside the edges left of the button: the edit child or the painted field.
RECT ItemRect(const ComboData &combo)
{
  RECT field = FieldRect(combo);
  InflateRect(&field, -2, -2);
  field.right = ButtonRect(combo).left;
  return field;
}

void Notify(ComboData &combo, WORD code)
{
  NotifyCommand(combo.hwnd, code);
}

// Asks for the length first, leaves room for the terminator, then trims to the count actually
// copied. A failed request, such as for a row that does not exist, gives an empty string.
std::wstring RowText(const ComboData &combo, int index)
{
  const LRESULT length = combo.ToList(LB_GETTEXTLEN, static_cast<WPARAM>(index));
  if (length == LB_ERR || length < 0)
    return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT got =
      combo.ToList(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

// Owner-drawn rows without CBS_HASSTRINGS carry the application's data instead of text, so the
// edit must not be filled from them.
bool HasStrings(const ComboData &combo)
{
  const DWORD style = combo.Style();
  return !(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (style & CBS_HASSTRINGS);
}

// The field shows the selected row: the edit's text, or the painted field.
void ShowSelection(ComboData &combo)
{
  if (combo.edit) {
    // With no selection, or rows without strings, the edit is emptied.
    const int sel = combo.Selection();
    const std::wstring text = sel >= 0 && HasStrings(combo) ? RowText(combo, sel) : std::wstring();
    // The flag must be cleared right after the write: ChildCommand drops the edit's change notices
    // while it is set, and the user's typing would go unreported too.
    combo.settingText = true;
    SetWindowTextW(combo.edit, text.c_str());
    combo.settingText = false;
    // Selecting the whole text lets the next typed character replace it.
    if (combo.focused)
      SendMessageW(combo.edit, EM_SETSEL, 0, -1);
  }
  RECT field = FieldRect(combo);
  InvalidateRect(combo.hwnd, &field, TRUE);
}

// --- The drop-down

void Layout(ComboData &combo)
{
  // The rectangles follow from fieldHeight, so a caller that changes the height must do so before
  // calling Layout.
  const RECT item = ItemRect(combo);
  if (combo.edit)
    SetWindowPos(combo.edit, nullptr, item.left, item.top, item.right - item.left, item.bottom - item.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  if (combo.Simple() && combo.list) {
    const RECT client = ClientOf(combo.hwnd);
    // The list gets what the field leaves: a client 150 high with a field of 24 gives it 126. A
    // window shorter than its field gives 0, not a negative height.
    SetWindowPos(combo.list, nullptr, 0, combo.fieldHeight, client.right,
                 std::max(0, static_cast<int>(client.bottom) - combo.fieldHeight),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// Ends the drop in a fixed order: selection settled, CBN_SELENDOK or CBN_SELENDCANCEL, list
// hidden, CBN_CLOSEUP, and last CBN_SELCHANGE if a different row was chosen. Does nothing when the
// list is not dropped, so callers need not test first.
void CloseDropDown(ComboData &combo, bool chosen)
{
  if (!combo.dropped)
    return;
  // Cleared before anything else, because the notifications and the window calls below can lead
  // back here; a nested call then returns at once.
  combo.dropped = false;
  if (!chosen)
    combo.ToList(LB_SETCURSEL, static_cast<WPARAM>(combo.selectionAtDrop));
  Notify(combo, chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
  // If the capture has already gone to another window, it is left there.
  if (GetCapture() == combo.list)
    ReleaseCapture();
  ShowWindow(combo.list, SW_HIDE);
  RECT button = ButtonRect(combo);
  InvalidateRect(combo.hwnd, &button, TRUE);
  Notify(combo, CBN_CLOSEUP);
  if (chosen) {
    ShowSelection(combo);
    // Opened on row 2 and closed on row 4 sends CBN_SELCHANGE; moving away and back to row 2 does
    // not. The field is updated first, so a parent that reads the text in its handler gets the new
    // row.
    if (combo.Selection() != combo.selectionAtDrop)
      Notify(combo, CBN_SELCHANGE);
  }
}

void OpenDropDown(ComboData &combo)
{
  if (combo.dropped || combo.Simple() || !combo.list)
    return;
  // Sent before anything is measured, so a parent that fills the list in its handler gets a popup
  // sized for the new rows.
  Notify(combo, CBN_DROPDOWN);
  if (!IsWindow(combo.hwnd))
    return;
  // Must be read after CBN_DROPDOWN, whose handler may change the selection.
  combo.selectionAtDrop = combo.Selection();
  RECT window{};
  GetWindowRect(combo.hwnd, &window);
  const int count = static_cast<int>(combo.ToList(LB_GETCOUNT));
  const int rowHeight = std::max(1, static_cast<int>(combo.ToList(LB_GETITEMHEIGHT, 0)));
  // As many rows as the room allows, at least one; a list without rows shows one empty row.
  const int room = std::max(rowHeight, combo.dropHeight - 2);
  // With rows 16 high and dropHeight 100 the room is 98, enough for 6 rows. A list of 3 rows then
  // shows 3 and is 50 high, the 2 extra pixels being the border.
  const int rows = std::clamp(room / rowHeight, 1, std::max(1, count));
  const int height = rows * rowHeight + 2;
  const int width = std::max(static_cast<int>(window.right - window.left), combo.droppedWidth);
  // On a screen 1080 high, a combo from 1026 to 1050 with a list of 50 would end at 1100, so the
  // list moves up to 976. If it fits neither below nor above, it stays below.
  int top = window.bottom;
  // Above the combo when the screen has no room below.
  if (top + height > GetSystemMetrics(SM_CYSCREEN) && window.top - height >= 0)
    top = window.top - height;
  SetWindowPos(combo.list, HWND_TOPMOST, window.left, top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  const int sel = combo.Selection();
  // Scrolls so that a selection further down is the last visible row: row 9 with 6 rows shown
  // gives top row 4. A selection within the first rows leaves the top at 0.
  if (sel >= 0)
    combo.ToList(LB_SETTOPINDEX, static_cast<WPARAM>(std::max(0, sel - rows + 1)));
  combo.dropped = true;
  SetCapture(combo.list);
  RECT button = ButtonRect(combo);
  InvalidateRect(combo.hwnd, &button, TRUE);
}

// Closing this way counts as choosing: F4 or a second click keeps the row reached while the list
// was open, where Escape restores the old one.
void ToggleDropDown(ComboData &combo)
{
  if (combo.dropped)
    CloseDropDown(combo, true);
  else
    OpenDropDown(combo);
}

// --- Keys, shared by the combo (CBS_DROPDOWNLIST) and its edit child

// True when the key was the combo's to handle.
bool ComboKey(ComboData &combo, UINT message, UINT vk)
{
  // Keys held with Alt arrive as WM_SYSKEYDOWN. Alt+Up and Alt+Down toggle the list, while Alt+F4
  // is refused here so that it can still close the window.
  const bool alt = message == WM_SYSKEYDOWN;
  if ((vk == VK_F4 && !alt) || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    ToggleDropDown(combo);
    return true;
  }
  if (alt)
    return false;
  switch (vk) {
  case VK_RETURN:
    // Enter and Escape belong to the combo only while the list is dropped; otherwise the caller
    // treats them as ordinary keys.
    if (!combo.dropped)
      return false;
    CloseDropDown(combo, true);
    return true;
  case VK_ESCAPE:
    if (!combo.dropped)
      return false;
    CloseDropDown(combo, false);
    return true;
  case VK_UP:
  case VK_DOWN:
  case VK_PRIOR:
  case VK_NEXT:
    // The list moves its own selection and reports LBN_SELCHANGE, which comes back through
    // ChildCommand to update the field.
    combo.ToList(WM_KEYDOWN, vk);
    return true;
  case VK_HOME:
  case VK_END:
    // In a closed combo with an edit, Home and End move the caret, so they are left to the edit.
    if (!combo.DropList() && !combo.dropped)
      return false;
    combo.ToList(WM_KEYDOWN, vk);
    return true;
  default:
    return false;
  }
}

// Stands before the edit's own procedure, so that list keys reach ComboKey although the edit has
// the focus. Everything it does not take goes on to the former procedure.
LRESULT CALLBACK EditSubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto super = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kEditProcProperty));
  HWND comboWindow = GetParent(hwnd);
  ComboData *combo = comboWindow ? DataOf(comboWindow) : nullptr;
  if (combo && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) &&
      ComboKey(*combo, message, static_cast<UINT>(wParam)))
    return 0;
  if (combo && message == WM_CHAR && combo->dropped && (wParam == L'\r' || wParam == 0x1B))
    return 0;
  if (combo && message == WM_GETDLGCODE) {
    LRESULT code = CallWindowProcW(super, hwnd, message, wParam, lParam);
    // While the list is dropped, Enter and Escape must reach the edit; a dialog would otherwise
    // use them for its default or cancel button.
    if (combo->dropped)
      code |= DLGC_WANTALLKEYS;
    return code;
  }
  // The last message a window gets. The former procedure was read into super at the top, so the
  // final call still works after the property is gone.
  if (message == WM_NCDESTROY) {
    RemovePropW(hwnd, kEditProcProperty);
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
  }
  return CallWindowProcW(super, hwnd, message, wParam, lParam);
}

// --- Creating

void Create(ComboData &combo, const CREATESTRUCTW *create)
{
  const DWORD style = combo.Style();
  HINSTANCE instance = create ? create->hInstance : nullptr;
  TEXTMETRICW metrics{};
  // The inner block ends the FontScope before the device context is released.
  HDC hdc = GetDC(combo.hwnd);
  {
    FontScope font(hdc, combo.font);
    GetTextMetricsW(hdc, &metrics);
  }
  ReleaseDC(combo.hwnd, hdc);
  // A font 16 high gives a field of 24; the 2-pixel inset at top and bottom leaves 20 for the
  // text.
  combo.fieldHeight = static_cast<int>(metrics.tmHeight) + 8;
  // The height the combo was made with includes its list.
  const int made = create ? create->cy : 0;
  // Made 200 high with a field of 24, the list may take 176. A combo made no higher than its field
  // gets 0, and OpenDropDown still shows one row.
  combo.dropHeight = std::max(0, made - combo.fieldHeight);

  // LBS_NOTIFY is needed for the LBN_* commands that ChildCommand relies on. The rest carries the
  // combo's own style choices over to the list.
  DWORD listStyle = WS_VSCROLL | LBS_COMBOBOX | LBS_NOTIFY;
  if (style & CBS_SORT)
    listStyle |= LBS_SORT;
  if (style & CBS_OWNERDRAWFIXED)
    listStyle |= LBS_OWNERDRAWFIXED;
  if (style & CBS_OWNERDRAWVARIABLE)
    listStyle |= LBS_OWNERDRAWVARIABLE;
  if (style & CBS_HASSTRINGS)
    listStyle |= LBS_HASSTRINGS;
  if (style & CBS_NOINTEGRALHEIGHT)
    listStyle |= LBS_NOINTEGRALHEIGHT;
  if (style & CBS_DISABLENOSCROLL)
    listStyle |= LBS_DISABLENOSCROLL;
  if (combo.Simple()) {
    combo.list = CreateWindowExW(WS_EX_CLIENTEDGE, L"ListBox", L"", WS_CHILD | WS_VISIBLE | listStyle, 0, 0,
                                 0, 0, combo.hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)),
                                 instance, combo.hwnd);
  } else {
    // A popup, since a child would be clipped to the combo's low window. It has no size until
    // OpenDropDown places it, and LBS_NOINTEGRALHEIGHT keeps it at the height computed there,
    // which is already in whole rows.
    combo.list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kComboListClass, L"",
                                 WS_POPUP | WS_BORDER | listStyle | LBS_NOINTEGRALHEIGHT, 0, 0, 0, 0,
                                 combo.hwnd, nullptr, instance, combo.hwnd);
  }
  if (!combo.DropList()) {
    DWORD editStyle = WS_CHILD | WS_VISIBLE | ES_LEFT;
    if (style & CBS_AUTOHSCROLL)
      editStyle |= ES_AUTOHSCROLL;
    if (style & CBS_UPPERCASE)
      editStyle |= ES_UPPERCASE;
    if (style & CBS_LOWERCASE)
      editStyle |= ES_LOWERCASE;
    combo.edit = CreateWindowExW(0, L"Edit", L"", editStyle, 0, 0, 0, 0, combo.hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), instance, nullptr);
    if (combo.edit) {
      // The property must be set before the procedure is replaced, because EditSubclass looks it
      // up on the first message it receives.
      SetPropW(combo.edit, kEditProcProperty,
               reinterpret_cast<HANDLE>(GetWindowLongPtrW(combo.edit, GWLP_WNDPROC)));
      SetWindowLongPtrW(combo.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditSubclass));
    }
  }
  // IS_INTRESOURCE rejects a name that is a resource number instead of a pointer to text.
  if (combo.edit && create && create->lpszName && !IS_INTRESOURCE(create->lpszName)) {
    combo.settingText = true;
    SetWindowTextW(combo.edit, create->lpszName);
    combo.settingText = false;
  }
  // The scroll bar styles are the list's: the combo itself shows none.
  if (style & (WS_VSCROLL | WS_HSCROLL)) {
    SetWindowLongW(combo.hwnd, GWL_STYLE,
                   static_cast<LONG>(style & ~static_cast<DWORD>(WS_VSCROLL | WS_HSCROLL)));
    // A changed frame style takes effect only after SWP_FRAMECHANGED makes the window recalculate
    // its frame.
    SetWindowPos(combo.hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  // A drop-down combo is as high as its field; CBS_SIMPLE keeps its height for the list.
  if (!combo.Simple() && create)
    SetWindowPos(combo.hwnd, nullptr, 0, 0, create->cx, combo.fieldHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Called even though resizing already lays out through WM_SIZE: CBS_SIMPLE is not resized here,
  // and an unchanged size sends no WM_SIZE.
  Layout(combo);
}

// Runs after the common handling of WM_SETFONT. It hands the font to the children and measures the
// field anew, which replaces a height set earlier through CB_SETITEMHEIGHT; dropHeight stays as it
// was.
void ApplyFont(ComboData &combo, HFONT font, BOOL redraw)
{
  if (combo.edit)
    SendMessageW(combo.edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
  if (combo.list)
    SendMessageW(combo.list, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
  TEXTMETRICW metrics{};
  HDC hdc = GetDC(combo.hwnd);
  {
    FontScope scope(hdc, font);
    GetTextMetricsW(hdc, &metrics);
  }
  ReleaseDC(combo.hwnd, hdc);
  const int oldField = combo.fieldHeight;
  combo.fieldHeight = static_cast<int>(metrics.tmHeight) + 8;
  if (!combo.Simple() && oldField != combo.fieldHeight) {
    RECT window{};
    GetWindowRect(combo.hwnd, &window);
    SetWindowPos(combo.hwnd, nullptr, 0, 0, window.right - window.left, combo.fieldHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Layout(combo);
}

// --- Painting

void Paint(ComboData &combo, HDC hdc)
{
  const RECT client = ClientOf(combo.hwnd);
  const bool enabled = IsWindowEnabled(combo.hwnd) != FALSE;
  HBRUSH parentBrush = AskParentColour(combo.hwnd, hdc, WM_CTLCOLORSTATIC);
  // A list that rounds its height to whole rows can leave a strip below it. WM_ERASEBKGND erases
  // nothing, so the strip is filled here in the parent's colour.
  if (combo.Simple() && client.bottom > combo.fieldHeight) {
    const RECT below{0, combo.fieldHeight, client.right, client.bottom};
    FillBackground(hdc, below, parentBrush);
  }
  RECT field = FieldRect(combo);
  DrawEdge(hdc, &field, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (!combo.Simple()) {
    RECT button = ButtonRect(combo);
    DrawFrameControl(hdc, &button, DFC_SCROLL,
                     DFCS_SCROLLCOMBOBOX | (combo.dropped ? DFCS_PUSHED | DFCS_FLAT : 0) |
                         (enabled ? 0 : DFCS_INACTIVE));
  }
  // The edit paints its own text, so only CBS_DROPDOWNLIST goes on to draw the row.
  if (!combo.DropList())
    return;
  FontScope font(hdc, combo.font);
  RECT item = ItemRect(combo);
  // The parent may set text colours in the device context while answering, so the highlight and
  // grey text colours have to come later. A disabled field asks as static text.
  HBRUSH background = AskParentColour(combo.hwnd, hdc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
  FillRect(hdc, &item, background);
  const int sel = combo.Selection();
  RECT inner = item;
  InflateRect(&inner, -1, -1);
  // While the list is dropped, the highlight is left to the row in the list.
  const bool highlighted = combo.focused && !combo.dropped;
  const DWORD style = combo.Style();
  if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
    DRAWITEMSTRUCT draw{};
    draw.CtlType = ODT_COMBOBOX;
    draw.CtlID = static_cast<UINT>(GetDlgCtrlID(combo.hwnd));
    // Without a selection this becomes the UINT value of -1, which tells the owner that there is
    // no item; itemData is then 0.
    draw.itemID = static_cast<UINT>(sel);
    draw.itemAction = ODA_DRAWENTIRE;
    draw.itemState =
        ODS_COMBOBOXEDIT | (highlighted ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
    draw.hwndItem = combo.hwnd;
    draw.hDC = hdc;
    draw.rcItem = inner;
    draw.itemData =
        sel >= 0 ? static_cast<ULONG_PTR>(combo.ToList(LB_GETITEMDATA, static_cast<WPARAM>(sel))) : 0;
    if (HWND target = NotifyTarget(combo.hwnd))
      SendMessageW(target, WM_DRAWITEM, draw.CtlID, reinterpret_cast<LPARAM>(&draw));
    // Highlight and focus rectangle are the owner's to draw, from the state flags it was given.
    return;
  }
  if (highlighted) {
    FillRect(hdc, &inner, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else if (!enabled) {
    SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
  }
  SetBkMode(hdc, TRANSPARENT);
  if (sel >= 0) {
    const std::wstring text = RowText(combo, sel);
    RECT place = inner;
    place.left += 1;
    // DT_NOPREFIX shows an ampersand in a row as it is instead of underlining the next letter.
    DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &place,
              DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  if (highlighted && !FocusCuesHidden(combo.hwnd))
    DrawFocusRect(hdc, &inner);
}

// --- Messages

LRESULT FindRow(ComboData &combo, UINT message, WPARAM start, LPARAM what)
{
  // LB_ERR and CB_ERR are both -1, so the list's answer can go back unchanged.
  return combo.ToList(message, start, what);
}

// Selection by program: it updates the field but sends no CBN_SELCHANGE itself. An index of -1
// clears the selection and with it the field.
LRESULT SetCurSel(ComboData &combo, int index)
{
  const LRESULT result = combo.ToList(LB_SETCURSEL, static_cast<WPARAM>(index));
  ShowSelection(combo);
  return result;
}

LRESULT SetText(ComboData &combo, const wchar_t *text)
{
  // Only the edit's text changes; the list's selection stays where it was, even if a row has the
  // same text.
  if (combo.edit) {
    combo.settingText = true;
    SetWindowTextW(combo.edit, text ? text : L"");
    combo.settingText = false;
    return TRUE;
  }
  // A drop-down list can only show one of its rows.
  const LRESULT found =
      combo.ToList(LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
  if (found == LB_ERR)
    return CB_ERR;
  SetCurSel(combo, static_cast<int>(found));
  return TRUE;
}

LRESULT GetText(ComboData &combo, WPARAM size, LPARAM buffer)
{
  if (combo.edit)
    return SendMessageW(combo.edit, WM_GETTEXT, size, buffer);
  auto *out = reinterpret_cast<wchar_t *>(buffer);
  if (!out || size == 0)
    return 0;
  const int sel = combo.Selection();
  const std::wstring text = sel >= 0 ? RowText(combo, sel) : std::wstring();
  // The size counts the terminator: "Apple" into a buffer of 4 gives "App" and returns 3. A size
  // of 0 was turned away above, so the subtraction cannot wrap.
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::copy_n(text.begin(), n, out);
  out[n] = L'\0';
  return static_cast<LRESULT>(n);
}

LRESULT ComboBoxInfo(ComboData &combo, COMBOBOXINFO *info)
{
  // The caller must set cbSize beforehand; any other size is refused and nothing is written.
  if (!info || info->cbSize != sizeof(COMBOBOXINFO))
    return FALSE;
  info->rcItem = ItemRect(combo);
  info->rcButton = ButtonRect(combo);
  info->stateButton = combo.Simple() ? STATE_SYSTEM_INVISIBLE : (combo.dropped ? STATE_SYSTEM_PRESSED : 0);
  info->hwndCombo = combo.hwnd;
  info->hwndItem = combo.edit ? combo.edit : combo.hwnd;
  info->hwndList = combo.list;
  return TRUE;
}

// The commands of the children: the edit's changes and focus, the list's selection.
void ChildCommand(ComboData &combo, HWND from, WORD code)
{
  if (from == combo.edit) {
    switch (code) {
    case EN_CHANGE:
      if (!combo.settingText)
        Notify(combo, CBN_EDITCHANGE);
      break;
    case EN_UPDATE:
      if (!combo.settingText)
        Notify(combo, CBN_EDITUPDATE);
      break;
    case EN_SETFOCUS:
      // The flag keeps CBN_SETFOCUS from being sent twice when the focus returns from another
      // window of the same combo.
      if (!combo.focused) {
        combo.focused = true;
        SendMessageW(combo.edit, EM_SETSEL, 0, -1);
        Notify(combo, CBN_SETFOCUS);
      }
      break;
    case EN_KILLFOCUS: {
      HWND to = GetFocus();
      // Focus that moves to the combo or its list has not left the control. Otherwise the drop is
      // cancelled first, so the parent hears of the closing before CBN_KILLFOCUS.
      if (to != combo.hwnd && to != combo.list) {
        CloseDropDown(combo, false);
        combo.focused = false;
        Notify(combo, CBN_KILLFOCUS);
      }
      break;
    }
    default:
      break;
    }
    return;
  }
  if (from == combo.list) {
    switch (code) {
    case LBN_SELCHANGE:
      // A change by keys in the closed list (or the always shown list of CBS_SIMPLE) is
      // reported at once; in a dropped list when the user chooses.
      ShowSelection(combo);
      if (!combo.dropped)
        Notify(combo, CBN_SELCHANGE);
      break;
    case LBN_DBLCLK:
      Notify(combo, CBN_DBLCLK);
      break;
    default:
      break;
    }
  }
}

LRESULT Command(ComboData &combo, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Several messages use -1 as an index; the cast restores it from the unsigned WPARAM.
  const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  switch (message) {
  case CB_ADDSTRING:
    return combo.ToList(LB_ADDSTRING, 0, lParam);
  case CB_INSERTSTRING:
    return combo.ToList(LB_INSERTSTRING, wParam, lParam);
  case CB_DELETESTRING: {
    // Read before the deletion, after which the list's selection may be gone or shifted. Deleting
    // another row leaves the field's text right.
    const int sel = combo.Selection();
    const LRESULT result = combo.ToList(LB_DELETESTRING, wParam);
    if (result != LB_ERR && sel == index)
      ShowSelection(combo);
    return result;
  }
  case CB_RESETCONTENT:
    combo.ToList(LB_RESETCONTENT);
    ShowSelection(combo);
    return CB_OKAY;
  case CB_INITSTORAGE:
    return combo.ToList(LB_INITSTORAGE, wParam, lParam);
  case CB_GETCOUNT:
    return combo.ToList(LB_GETCOUNT);
  case CB_GETCURSEL:
    return combo.ToList(LB_GETCURSEL);
  case CB_SETCURSEL:
    return SetCurSel(combo, index);
  case CB_GETLBTEXT:
    if (!lParam)
      return CB_ERR;
    return combo.ToList(LB_GETTEXT, wParam, lParam);
  case CB_GETLBTEXTLEN:
    return combo.ToList(LB_GETTEXTLEN, wParam);
  case CB_GETITEMDATA:
    return combo.ToList(LB_GETITEMDATA, wParam);
  case CB_SETITEMDATA:
    return combo.ToList(LB_SETITEMDATA, wParam, lParam);
  case CB_FINDSTRING:
    return FindRow(combo, LB_FINDSTRING, wParam, lParam);
  case CB_FINDSTRINGEXACT:
    return FindRow(combo, LB_FINDSTRINGEXACT, wParam, lParam);
  case CB_SELECTSTRING: {
    // A search by prefix. When nothing matches, selection and field remain as they are.
    const LRESULT found = FindRow(combo, LB_FINDSTRING, wParam, lParam);
    if (found != LB_ERR)
      SetCurSel(combo, static_cast<int>(found));
    return found;
  }
  case CB_SHOWDROPDOWN:
    if (wParam)
      OpenDropDown(combo);
    else
      CloseDropDown(combo, false);
    return TRUE;
  case CB_GETDROPPEDSTATE:
    return combo.dropped ? TRUE : FALSE;
  case CB_GETDROPPEDCONTROLRECT: {
    if (!lParam)
      return CB_ERR;
    RECT window{};
    GetWindowRect(combo.hwnd, &window);
    // The room reserved, not the size the popup will have: field 24 and dropHeight 176 give 200,
    // however few rows there are.
    window.bottom = window.top + combo.fieldHeight + combo.dropHeight;
    *reinterpret_cast<RECT *>(lParam) = window;
    return TRUE;
  }
  case CB_SETDROPPEDWIDTH:
    combo.droppedWidth = std::max(0, index);
    return combo.droppedWidth;
  case CB_GETDROPPEDWIDTH: {
    RECT window{};
    GetWindowRect(combo.hwnd, &window);
    return std::max(static_cast<int>(window.right - window.left), combo.droppedWidth);
  }
  case CB_SETEDITSEL:
    if (!combo.edit)
      return CB_ERR;
    // Going through short keeps the sign: 0xFFFF becomes -1, so 0 and -1 select the whole text.
    SendMessageW(combo.edit, EM_SETSEL, static_cast<WPARAM>(static_cast<short>(LOWORD(lParam))),
                 static_cast<LPARAM>(static_cast<short>(HIWORD(lParam))));
    return TRUE;
  case CB_GETEDITSEL: {
    if (!combo.edit)
      return CB_ERR;
    DWORD start = 0, end = 0;
    SendMessageW(combo.edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    if (wParam)
      *reinterpret_cast<DWORD *>(wParam) = start;
    if (lParam)
      *reinterpret_cast<DWORD *>(lParam) = end;
    // The packed result holds only 16 bits for each position; the pointers receive the full
    // values.
    return MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end));
  }
  case CB_LIMITTEXT:
    if (combo.edit)
      SendMessageW(combo.edit, EM_LIMITTEXT, wParam, 0);
    return TRUE;
  case CB_SETITEMHEIGHT: {
    const int height = static_cast<int>(lParam);
    if (height <= 0 || height > 255)
      return CB_ERR;
    // Index -1 means the selection field. A height of 20 makes it 26, and CB_GETITEMHEIGHT takes
    // the same 6 off again. Other indexes go to the list.
    if (index == -1) {
      combo.fieldHeight = height + 6;
      if (!combo.Simple()) {
        RECT window{};
        GetWindowRect(combo.hwnd, &window);
        SetWindowPos(combo.hwnd, nullptr, 0, 0, window.right - window.left, combo.fieldHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      Layout(combo);
      InvalidateRect(combo.hwnd, nullptr, TRUE);
      return 0;
    }
    return combo.ToList(LB_SETITEMHEIGHT, wParam, lParam);
  }
  case CB_GETITEMHEIGHT:
    if (index == -1)
      return combo.fieldHeight - 6;
    return combo.ToList(LB_GETITEMHEIGHT, wParam);
  case CB_GETTOPINDEX:
    return combo.ToList(LB_GETTOPINDEX);
  case CB_SETTOPINDEX:
    return combo.ToList(LB_SETTOPINDEX, wParam);
  case CB_SETEXTENDEDUI:
  case CB_GETEXTENDEDUI:
    return 0;
  case CB_GETCOMBOBOXINFO:
    return ComboBoxInfo(combo, reinterpret_cast<COMBOBOXINFO *>(lParam));
  default:
    return DefWindowProcW(combo.hwnd, message, wParam, lParam);
  }
}

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  ComboData *combo = nullptr;
  LRESULT result = 0;
  const bool answered = BeginControlMessage(hwnd, message, wParam, lParam, combo, result);
  if (combo)
    combo->hwnd = hwnd;
  // Even when the common code has answered, a new font must reach the children, and disabling must
  // also disable the edit and cancel an open list.
  if (answered) {
    if (message == WM_SETFONT && combo)
      ApplyFont(*combo, reinterpret_cast<HFONT>(wParam), LOWORD(lParam));
    if (message == WM_ENABLE && combo) {
      if (combo->edit)
        EnableWindow(combo->edit, wParam != 0);
      if (!wParam)
        CloseDropDown(*combo, false);
    }
    return result;
  }
  switch (message) {
  case WM_CREATE:
    Create(*combo, reinterpret_cast<const CREATESTRUCTW *>(lParam));
    // Returning -1 makes the creation of the window fail, as a combo cannot work without its list.
    return combo->list ? 0 : -1;
  case WM_DESTROY:
    // Cleared by hand instead of through CloseDropDown, so no closing notifications go out during
    // destruction. The popup is not a child and must be destroyed here; the list of CBS_SIMPLE
    // goes with its parent.
    combo->dropped = false;
    if (combo->list && !combo->Simple())
      DestroyWindow(combo->list);
    combo->list = nullptr;
    return 0;
  case WM_PAINT:
  case WM_PRINTCLIENT:
    PaintControl(hwnd, wParam, [&](HDC hdc) { Paint(*combo, hdc); });
    return 0;
  case WM_ERASEBKGND:
    return 1;
  case WM_SIZE:
    Layout(*combo);
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
  case WM_SETTEXT:
    return SetText(*combo, reinterpret_cast<const wchar_t *>(lParam));
  case WM_GETTEXT:
    return GetText(*combo, wParam, lParam);
  case WM_GETTEXTLENGTH:
    if (combo->edit)
      return GetWindowTextLengthW(combo->edit);
    return combo->Selection() >= 0 ? static_cast<LRESULT>(RowText(*combo, combo->Selection()).size()) : 0;
  case WM_GETDLGCODE:
    return DLGC_WANTARROWS | DLGC_WANTCHARS | (combo->dropped ? DLGC_WANTALLKEYS : 0);
  case WM_SETFOCUS:
    // No notification here: the edit's EN_SETFOCUS sets the flag and sends CBN_SETFOCUS.
    // WM_KILLFOCUS leaves the reporting to the edit in the same way.
    if (combo->edit) {
      SetFocus(combo->edit);
      return 0;
    }
    combo->focused = true;
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(*combo, CBN_SETFOCUS);
    return 0;
  case WM_KILLFOCUS:
    if (combo->edit)
      return 0;
    CloseDropDown(*combo, false);
    combo->focused = false;
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(*combo, CBN_KILLFOCUS);
    return 0;
  case WM_KEYDOWN:
  case WM_SYSKEYDOWN:
    if (ComboKey(*combo, message, static_cast<UINT>(wParam)))
      return 0;
    // Unhandled Alt keys need the default procedure, or system keys such as Alt+F4 would stop
    // working.
    return message == WM_SYSKEYDOWN ? DefWindowProcW(hwnd, message, wParam, lParam) : 0;
  case WM_CHAR:
    // Control characters such as Enter and Escape are held back from the list.
    if (combo->DropList() && wParam >= L' ')
      combo->ToList(WM_CHAR, wParam, lParam);
    return 0;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK: {
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const RECT button = ButtonRect(*combo);
    // Focus is taken before the list opens, since losing focus cancels an open list. In
    // CBS_DROPDOWNLIST the whole field acts as the button.
    if (GetFocus() != hwnd && GetFocus() != combo->edit)
      SetFocus(hwnd);
    if (combo->DropList() || PtInRect(&button, point))
      ToggleDropDown(*combo);
    return 0;
  }
  // Each message moves by one row whatever the size of its delta; a positive one, wheel turned
  // forward, goes up.
  case WM_MOUSEWHEEL:
    // The wheel steps the selection of a closed list.
    if (!combo->dropped && !combo->Simple())
      ComboKey(*combo, WM_KEYDOWN, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? VK_UP : VK_DOWN);
    return 0;
  // The list's report that the drop is over; a nonzero wParam means a row was chosen, zero that it
  // was cancelled.
  case kListEnded:
    CloseDropDown(*combo, wParam != 0);
    return 0;
  case WM_COMMAND:
    ChildCommand(*combo, reinterpret_cast<HWND>(lParam), HIWORD(wParam));
    return 0;
  case WM_CTLCOLOREDIT:
  case WM_CTLCOLORLISTBOX:
  case WM_CTLCOLORSTATIC: {
    // The children ask the combo; the combo asks its parent.
    HWND parent = NotifyTarget(hwnd);
    LRESULT brush = parent ? SendMessageW(parent, message, wParam, lParam) : 0;
    return brush ? brush : DefWindowProcW(hwnd, message, wParam, lParam);
  }
  case WM_DRAWITEM:
  case WM_MEASUREITEM:
  case WM_DELETEITEM:
  case WM_COMPAREITEM: {
    HWND parent = NotifyTarget(hwnd);
    // The combo's own id replaces the list's in wParam, so the parent sees the request as coming
    // from the combo. The structure in lParam is passed on as it is.
    return parent ? SendMessageW(parent, message, static_cast<WPARAM>(GetDlgCtrlID(hwnd)), lParam) : 0;
  }
  default:
    return Command(*combo, message, wParam, lParam);
  }
}

} // namespace

} // namespace aur::platform::controls::list

namespace aur::platform::controls {

// Must run before the first combo is created, since a window gets its procedure from the class
// registered at that time.
void RegisterComboBoxClass()
{
  ControlClass cls;
  cls.name = L"ComboBox";
  cls.proc = list::ComboBoxProc;
  RegisterControlClass(cls);
}

} // namespace aur::platform::controls

// Asks by message, so the combo's own procedure fills the structure from its state. The result is
// FALSE too when the caller has not set cbSize.
extern "C" BOOL WINAPI GetComboBoxInfo(HWND hwndCombo, PCOMBOBOXINFO pcbi)
{
  if (!pcbi)
    return FALSE;
  return SendMessageW(hwndCombo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(pcbi)) ? TRUE : FALSE;
}
