// The keyboard of a dialog: Tab and Shift+Tab through the tab stops (into nested control
// parents), arrows within a WS_GROUP group, Enter for the default button, Esc for Cancel,
// mnemonics with and without Alt, each as far as the control with the focus does not claim
// the key through WM_GETDLGCODE.
#include "dialog_manager.h"
#include "platform/kernel/utf.h"

#include <algorithm>
#include <string>

namespace aur::platform::user {

namespace {

DWORD StyleOf(HWND hwnd)
{
  return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
}

bool IsControlParent(HWND hwnd)
{
  return (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) != 0;
}

bool Reachable(HWND hwnd)
{
  const DWORD style = StyleOf(hwnd);
  return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// Every control of the dialog in z-order, the controls of a visible, enabled control parent
// in its place (the control parent itself is no stop).
void Flatten(HWND parent, std::vector<HWND> &out)
{
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (IsControlParent(child)) {
      // A hidden or disabled control parent takes its whole subtree out of the list. Other
      // children are listed whatever their state, so callers test Reachable themselves.
      if (Reachable(child))
        Flatten(child, out);
      continue;
    }
    out.push_back(child);
  }
}

std::vector<HWND> ControlsOf(HWND dialog)
{
  std::vector<HWND> controls;
  Flatten(dialog, controls);
  return controls;
}

// The control of the list that is, or holds, the window given.
size_t IndexOf(const std::vector<HWND> &controls, HWND hwnd)
{
  // Climbing the parents maps a focus inside a compound control, such as the edit of a combo box,
  // to the listed control that holds it. The list's size means not found.
  for (HWND w = hwnd; w; w = GetParent(w)) {
    auto it = std::find(controls.begin(), controls.end(), w);
    if (it != controls.end())
      return static_cast<size_t>(it - controls.begin());
  }
  return controls.size();
}

std::wstring TextOf(HWND hwnd)
{
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

bool IsStaticWithoutPrefix(HWND hwnd)
{
  wchar_t name[16]{};
  GetClassNameW(hwnd, name, 16);
  return CompareNoCase(std::wstring(name), L"Static") == 0 && (StyleOf(hwnd) & 0x80 /* SS_NOPREFIX */);
}

// The control whose text has the mnemonic, searching on from the focus.
HWND FindMnemonic(HWND dialog, wchar_t key, HWND focus)
{
  const std::vector<HWND> controls = ControlsOf(dialog);
  const size_t n = controls.size();
  if (!n)
    return nullptr;
  const size_t at = IndexOf(controls, focus);
  const wchar_t wanted = UpcaseChar(key);
  // The search starts after the focus and comes to the focus itself last, so repeated presses
  // cycle through controls that share a letter. With four controls and the focus at 2 the order is
  // 3, 0, 1, 2; with no known focus it starts at 0.
  for (size_t step = 1; step <= n; ++step) {
    HWND candidate = controls[(at == n ? step - 1 : at + step) % n];
    if (!Reachable(candidate) || IsStaticWithoutPrefix(candidate))
      continue;
    if (MnemonicOf(TextOf(candidate).c_str()) == wanted)
      return candidate;
  }
  return nullptr;
}

// A label's mnemonic goes to the control after it.
HWND AfterLabel(HWND dialog, HWND label)
{
  const std::vector<HWND> controls = ControlsOf(dialog);
  // There is no wrap to the start: a label at the end of the list has no control to pass its
  // mnemonic to.
  for (size_t i = IndexOf(controls, label) + 1; i < controls.size(); ++i) {
    HWND next = controls[i];
    if (Reachable(next) && !(SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_STATIC))
      return next;
  }
  return nullptr;
}

// Finds the control with the mnemonic and acts by its WM_GETDLGCODE answer: a label passes the
// focus on, a button is clicked, anything else takes the focus. The result is true once a control
// matched, even if a label had nothing to focus, so the key is used up.
bool ActivateMnemonic(HWND dialog, wchar_t key, HWND focus)
{
  HWND target = FindMnemonic(dialog, key, focus);
  if (!target)
    return false;
  const LRESULT code = SendMessageW(target, WM_GETDLGCODE, 0, 0);
  if (code & DLGC_STATIC) {
    if (HWND next = AfterLabel(dialog, target))
      SetDialogFocus(dialog, next);
    return true;
  }
  if (code & DLGC_BUTTON) {
    // Push buttons are clicked without taking the focus from where it is; other buttons, such as
    // check boxes, take it before the click.
    if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
      SetDialogFocus(dialog, target);
    SendMessageW(target, BM_CLICK, 0, 0);
    return true;
  }
  SetDialogFocus(dialog, target);
  return true;
}

void ShowCues(HWND dialog, WORD cues)
{
  // Cue state is asked of and changed at the root window, so the whole top-level window changes
  // together. A set bit means the cue is hidden, so the change is sent just when one of the wanted
  // cues is.
  HWND root = GetAncestor(dialog, GA_ROOT);
  if (SendMessageW(root ? root : dialog, WM_QUERYUISTATE, 0, 0) & cues)
    SendMessageW(root ? root : dialog, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, cues), 0);
}

bool IsRadio(HWND hwnd)
{
  return hwnd && (SendMessageW(hwnd, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0;
}

// Enter: the focused push button, or the default one, or IDOK.
void PressDefault(HWND dialog, HWND focus, LRESULT focusCode)
{
  int id = IDOK;
  HWND button = nullptr;
  if (focus && (focusCode & DLGC_DEFPUSHBUTTON)) {
    button = focus;
    id = GetDlgCtrlID(focus);
  } else {
    const LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    if (HIWORD(def) == DC_HASDEFID)
      id = LOWORD(def);
    button = GetDlgItem(dialog, id);
  }
  // A disabled button swallows Enter. With no such control the command still goes out with a null
  // lParam, so a dialog without an OK button still hears IDOK.
  if (button && !IsWindowEnabled(button))
    return;
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void PressCancel(HWND dialog)
{
  // The command does not depend on a Cancel button existing; only a disabled one stops it.
  HWND cancel = GetDlgItem(dialog, IDCANCEL);
  if (cancel && !IsWindowEnabled(cancel))
    return;
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
}

// The keys of WM_KEYDOWN the dialog takes; false leaves the key to the control.
bool HandleKeyDown(HWND dialog, const MSG &msg, LRESULT code)
{
  HWND focus = GetFocus();
  switch (msg.wParam) {
  case VK_TAB:
    // Returning false makes IsDialogMessageW translate and dispatch the key to the control as
    // usual.
    if (code & DLGC_WANTTAB)
      return false;
    ShowCues(dialog, UISF_HIDEFOCUS);
    if (HWND next = NextDialogTabStop(dialog, focus, GetKeyState(VK_SHIFT) < 0))
      SetDialogFocus(dialog, next);
    return true;
  case VK_LEFT:
  case VK_UP:
  case VK_RIGHT:
  case VK_DOWN: {
    if (code & DLGC_WANTARROWS)
      return false;
    ShowCues(dialog, UISF_HIDEFOCUS);
    const bool back = msg.wParam == VK_LEFT || msg.wParam == VK_UP;
    HWND next = GetNextDlgGroupItem(dialog, focus, back);
    // GetNextDlgGroupItem gives back the focus when no other member is reachable; without this
    // test an arrow key would click the same radio button again.
    if (next && next != focus) {
      SetDialogFocus(dialog, next);
      // Moving onto a radio button chooses it.
      if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
        SendMessageW(next, BM_CLICK, 0, 0);
    }
    return true;
  }
  // Enter and Esc test no claim bit here: a control keeps them by answering DLGC_WANTMESSAGE,
  // which stops IsDialogMessageW before it calls this function.
  case VK_RETURN:
    PressDefault(dialog, focus, code);
    return true;
  case VK_ESCAPE:
    PressCancel(dialog);
    return true;
  default:
    return false;
  }
}

} // namespace

wchar_t MnemonicOf(const wchar_t *text)
{
  if (!text)
    return 0;
  for (const wchar_t *p = text; *p; ++p) {
    if (*p != L'&')
      continue;
    // A doubled ampersand is a literal one, and both characters are skipped: "Save && E&xit" gives
    // X. A single ampersand at the end of the text gives 0.
    if (p[1] == L'&') {
      ++p;
      continue;
    }
    return p[1] ? UpcaseChar(p[1]) : 0;
  }
  return 0;
}

HWND NextDialogTabStop(HWND dialog, HWND from, bool back)
{
  // The plain next tab stop may be another radio button of the group being left, so the loop below
  // walks on until it is out of that group. If from is no radio button, fromGroup is empty and the
  // loop ends at once. The guard bounds the walk when from is itself no tab stop and would not
  // come round again.
  HWND next = GetNextDlgTabItem(dialog, from, back);
  // A group of radio buttons is one stop, at its checked button.
  const std::vector<HWND> fromGroup = IsRadio(from) ? DialogGroupOf(from) : std::vector<HWND>{};
  for (int guard = 0; guard < 1000 && next && next != from && IsRadio(next) &&
                      std::find(fromGroup.begin(), fromGroup.end(), next) != fromGroup.end();
       ++guard)
    next = GetNextDlgTabItem(dialog, next, back);
  // The checked member is returned even if it lacks WS_TABSTOP; with none checked, the stop that
  // was found stands.
  if (IsRadio(next))
    for (HWND member : DialogGroupOf(next))
      if (IsRadio(member) && Reachable(member) && SendMessageW(member, BM_GETCHECK, 0, 0) == BST_CHECKED)
        return member;
  return next;
}

std::vector<HWND> DialogGroupOf(HWND control)
{
  std::vector<HWND> group;
  HWND parent = control ? GetParent(control) : nullptr;
  if (!parent)
    return group;
  // These are direct siblings, hidden and disabled ones included, not the flattened list of
  // ControlsOf, so a group does not reach across a nested control parent.
  std::vector<HWND> siblings;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    siblings.push_back(child);
  auto at = std::find(siblings.begin(), siblings.end(), control);
  if (at == siblings.end())
    return group;
  auto start = at;
  // The walk back stops at the nearest WS_GROUP control, which may be the control itself, or at
  // the first sibling. For A, B, C, D with WS_GROUP on A and D, asking for B gives A, B and C.
  while (start != siblings.begin() && !(StyleOf(*start) & WS_GROUP))
    --start;
  // Starting one past the control keeps its own WS_GROUP from ending the group before it has
  // begun.
  auto end = at + 1;
  while (end != siblings.end() && !(StyleOf(*end) & WS_GROUP))
    ++end;
  group.assign(start, end);
  return group;
}

} // namespace aur::platform::user

using namespace aur::platform;
using namespace aur::platform::user;

extern "C" {

HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
  if (!IsWindow(hDlg))
    return nullptr;
  const std::vector<HWND> controls = ControlsOf(hDlg);
  const size_t n = controls.size();
  if (!n)
    return nullptr;
  const size_t at = hCtl ? IndexOf(controls, hCtl) : n;
  // With a starting control the last step comes back to that control, so a sole tab stop finds
  // itself. Without one, forward begins at index 0 and backward at n - 1. Adding n before
  // subtracting keeps the unsigned index from going below zero: at 0 of 5, one step back is 4.
  for (size_t step = 1; step <= n; ++step) {
    size_t i;
    if (at == n)
      i = bPrevious ? n - step : step - 1;
    else
      i = bPrevious ? (at + n - step) % n : (at + step) % n;
    HWND candidate = controls[i];
    if (Reachable(candidate) && (StyleOf(candidate) & WS_TABSTOP))
      return candidate;
  }
  return hCtl && IsWindow(hCtl) ? hCtl : nullptr;
}

HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
  if (!IsWindow(hDlg))
    return nullptr;
  // Without a starting control the direction is ignored and the first reachable control is the
  // answer.
  if (!hCtl) {
    const std::vector<HWND> controls = ControlsOf(hDlg);
    for (HWND control : controls)
      if (Reachable(control))
        return control;
    return nullptr;
  }
  const std::vector<HWND> group = DialogGroupOf(hCtl);
  const size_t n = group.size();
  const size_t at = static_cast<size_t>(std::find(group.begin(), group.end(), hCtl) - group.begin());
  // The group contains the control unless it came back empty, as for a control with no parent.
  if (at == n)
    return hCtl;
  for (size_t step = 1; step < n; ++step) {
    HWND candidate = group[bPrevious ? (at + n - step) % n : (at + step) % n];
    if (Reachable(candidate))
      return candidate;
  }
  return hCtl;
}

BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg)
{
  if (!hDlg || !lpMsg || !IsWindow(hDlg))
    return FALSE;
  // FALSE leaves the message to the caller, who must still translate and dispatch it.
  if (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd))
    return FALSE;
  const UINT message = lpMsg->message;
  const bool key =
      message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_CHAR || message == WM_SYSCHAR;
  if (key) {
    // The message itself goes along in lParam, so the control can decide about this very key.
    // DLGC_WANTMESSAGE skips all the dialog's handling and goes straight to the dispatch below.
    const LRESULT code =
        SendMessageW(lpMsg->hwnd, WM_GETDLGCODE, lpMsg->wParam, reinterpret_cast<LPARAM>(lpMsg));
    if (!(code & DLGC_WANTMESSAGE)) {
      switch (message) {
      case WM_KEYDOWN:
        if (HandleKeyDown(hDlg, *lpMsg, code))
          return TRUE;
        break;
      case WM_SYSKEYDOWN:
        // Alt by itself only reveals the cues; the break lets the key go on to be dispatched.
        if (lpMsg->wParam == VK_MENU)
          ShowCues(hDlg, UISF_HIDEACCEL | UISF_HIDEFOCUS);
        break;
      case WM_CHAR:
        // Without Alt a letter is a mnemonic where the control takes no characters.
        if (!(code & DLGC_WANTCHARS) && lpMsg->wParam > L' ' &&
            ActivateMnemonic(hDlg, static_cast<wchar_t>(lpMsg->wParam), GetFocus()))
          return TRUE;
        break;
      case WM_SYSCHAR:
        if (ActivateMnemonic(hDlg, static_cast<wchar_t>(lpMsg->wParam), GetFocus()))
          return TRUE;
        break;
      default:
        break;
      }
    }
  }
  // Keys the dialog used have returned before this point, so no WM_CHAR is made from them. TRUE
  // also covers messages merely dispatched here, and the caller must not dispatch them again.
  TranslateMessage(lpMsg);
  DispatchMessageW(lpMsg);
  return TRUE;
}

} // extern "C"
