// The dialog class "#32770" and DefDlgProcW: the dialog procedure first, then the dialog's
// own handling of the default button, WM_NEXTDLGCTL, closing, colours and the focus kept
// across activation.
#include "dialog_manager.h"
#include "window_class.h"

#include <mutex>
#include <unordered_map>

namespace aur::platform::user {

namespace {

// Maps each dialog window to its state. The mutex guards the map, not the fields of a DialogInfo;
// the shared pointers let a caller go on using a state after ForgetDialogInfo has erased its
// entry.
struct DialogTable
{
  std::mutex mutex;
  std::unordered_map<HWND, std::shared_ptr<DialogInfo>> dialogs;
};

DialogTable &Table()
{
  // Allocated once and not deleted, so the table stays usable while other static objects are
  // destroyed at exit.
  static auto *table = new DialogTable;
  return *table;
}

bool IsDialogClass(HWND hwnd)
{
  // A class name of the form "#32770" stands for an integer atom, and 32770 is 0x8002.
  return GetClassLongPtrW(hwnd, GCW_ATOM) == 0x8002;
}

// Messages whose answer is the dialog procedure's return value itself, not DWLP_MSGRESULT.
bool AnswersDirectly(UINT message)
{
  switch (message) {
  case WM_CTLCOLORMSGBOX:
  case WM_CTLCOLOREDIT:
  case WM_CTLCOLORLISTBOX:
  case WM_CTLCOLORBTN:
  case WM_CTLCOLORDLG:
  case WM_CTLCOLORSCROLLBAR:
  case WM_CTLCOLORSTATIC:
  case WM_COMPAREITEM:
  case WM_VKEYTOITEM:
  case WM_CHARTOITEM:
  case WM_QUERYDRAGICON:
  case WM_INITDIALOG:
    return true;
  default:
    return false;
  }
}

HWND FindControlById(HWND dialog, int id)
{
  // GetDlgItem sees direct children only, so the loop goes down into nested control parents; a
  // direct child with the id wins over a nested one.
  if (HWND direct = GetDlgItem(dialog, id))
    return direct;
  // A control inside a nested control parent.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)
      if (HWND found = FindControlById(child, id))
        return found;
  return nullptr;
}

bool IsPushButton(HWND hwnd)
{
  // One of these two bits marks a push button; a null window gives false.
  return hwnd && (SendMessageW(hwnd, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// Moves the default look to the push button given (none: to no button).
void ShowDefaultLook(DialogInfo &info, HWND button)
{
  HWND current = info.lookDefault;
  // The button's own answer is asked as well as the record, so a button whose style was changed
  // elsewhere gets the look back.
  if (current == button && (!button || (SendMessageW(button, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)))
    return;
  // The old button is restyled only if it still exists and still shows the default look, so a
  // button that has since become something else is left alone.
  if (current && current != button && IsWindow(current) &&
      (SendMessageW(current, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
    SendMessageW(current, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  info.lookDefault = button;
  if (button && (SendMessageW(button, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
    SendMessageW(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

LRESULT DefaultDialogHandling(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_CLOSE: {
    // Closing becomes a posted IDCANCEL command, so the dialog procedure decides later what it
    // means and nothing is destroyed here. A disabled Cancel button makes the dialog ignore the
    // close.
    HWND cancel = GetDlgItem(hwnd, IDCANCEL);
    if (cancel && !IsWindowEnabled(cancel))
      return 0;
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
    return 0;
  }
  case WM_ACTIVATE: {
    std::shared_ptr<DialogInfo> info = FindDialogInfo(hwnd, true);
    // Deactivation saves the focus only if it lies inside the dialog. Activation restores it when
    // that control still exists in this dialog; otherwise the first tab stop gets the focus,
    // unless the focus is already inside.
    if (LOWORD(wParam) == WA_INACTIVE) {
      HWND focus = GetFocus();
      if (focus && IsChild(hwnd, focus))
        info->savedFocus = focus;
    } else if (info->savedFocus && IsWindow(info->savedFocus) && IsChild(hwnd, info->savedFocus)) {
      SetFocus(info->savedFocus);
    } else if (!IsChild(hwnd, GetFocus())) {
      if (HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE))
        SetDialogFocus(hwnd, first);
    }
    return 0;
  }
  case WM_SETFOCUS: {
    std::shared_ptr<DialogInfo> info = FindDialogInfo(hwnd, true);
    // The dialog window does not keep the focus itself: it goes to the remembered control or,
    // failing that, to the first tab stop.
    HWND target = info->savedFocus && IsWindow(info->savedFocus) && IsChild(hwnd, info->savedFocus)
                      ? info->savedFocus
                      : GetNextDlgTabItem(hwnd, nullptr, FALSE);
    if (target)
      SetDialogFocus(hwnd, target);
    return 0;
  }
  case DM_GETDEFID: {
    std::shared_ptr<DialogInfo> info = FindDialogInfo(hwnd, true);
    // Without a default id the high word lacks DC_HASDEFID, and PressDefault falls back to IDOK.
    return info->defId ? MAKELRESULT(info->defId, DC_HASDEFID) : 0;
  }
  case DM_SETDEFID:
    SetDefaultId(hwnd, *FindDialogInfo(hwnd, true), static_cast<int>(wParam));
    return TRUE;
  case DM_REPOSITION: {
    if (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)
      return 0;
    RECT r, work{};
    GetWindowRect(hwnd, &r);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The inner minimum pulls the window in from the right, and the outer maximum then has the
    // last word, so a window wider than the work area lines up with its left edge. With a work
    // area of 0 to 1920, a 300 wide window at 1800 moves to 1620.
    const int x = std::max<LONG>(work.left, std::min<LONG>(r.left, work.right - w));
    const int y = std::max<LONG>(work.top, std::min<LONG>(r.top, work.bottom - h));
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
  }
  case WM_NEXTDLGCTL: {
    HWND target;
    // A nonzero low word makes wParam a control handle; otherwise wParam is a direction, nonzero
    // for the previous tab stop.
    if (LOWORD(lParam))
      target = reinterpret_cast<HWND>(wParam);
    else
      target = NextDialogTabStop(hwnd, GetFocus(), wParam != 0);
    if (target && IsWindow(target) && IsChild(hwnd, target))
      SetDialogFocus(hwnd, target);
    return 0;
  }
  case WM_GETFONT: {
    std::shared_ptr<DialogInfo> info = FindDialogInfo(hwnd);
    return info ? reinterpret_cast<LRESULT>(info->font) : 0;
  }
  case WM_SETFONT: {
    std::shared_ptr<DialogInfo> info = FindDialogInfo(hwnd, true);
    // Setting the font already in use must not release it, since the same handle is stored again
    // below.
    if (info->font != reinterpret_cast<HFONT>(wParam))
      ReleaseDialogFont(*info);
    info->font = reinterpret_cast<HFONT>(wParam);
    return 0;
  }
  case WM_NCDESTROY: {
    // The font is released while the state can still be found; the entry is erased after that.
    if (std::shared_ptr<DialogInfo> info = FindDialogInfo(hwnd))
      ReleaseDialogFont(*info);
    ForgetDialogInfo(hwnd);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  default:
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

[[maybe_unused]] const bool g_registered = [] {
  AddSystemClassProvider([] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
    wc.lpfnWndProc = DefDlgProcW;
    // The extra bytes hold the DWLP_ slots, where DefDlgProcW finds the dialog procedure and its
    // message result.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = L"#32770";
    RegisterSystemClass(wc);
  });
  return true;
}();

} // namespace

std::shared_ptr<DialogInfo> FindDialogInfo(HWND hwnd, bool create)
{
  DialogTable &table = Table();
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.dialogs.find(hwnd);
    if (it != table.dialogs.end())
      return it->second;
  }
  if (!create || !IsWindow(hwnd))
    return nullptr;
  // The lock was let go for the IsWindow call, so another thread may have added the entry
  // meanwhile; the slot is looked up again and filled only if empty.
  std::lock_guard<std::mutex> lock(table.mutex);
  auto &slot = table.dialogs[hwnd];
  if (!slot)
    slot = std::make_shared<DialogInfo>();
  return slot;
}

void ForgetDialogInfo(HWND hwnd)
{
  DialogTable &table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.dialogs.erase(hwnd);
}

HWND DialogOfControl(HWND control)
{
  for (HWND parent = control ? GetParent(control) : nullptr; parent; parent = GetParent(parent)) {
    if (FindDialogInfo(parent) || IsDialogClass(parent))
      return parent;
    // GetParent gives the owner of a popup, so the climb stops at the first window without
    // WS_CHILD instead of going on into an owner's dialog.
    if (!(GetWindowLongW(parent, GWL_STYLE) & WS_CHILD))
      break;
  }
  return nullptr;
}

void SetDefaultId(HWND dialog, DialogInfo &info, int id)
{
  // The id is stored even if the focused push button keeps the look; DialogFocusMoved shows the
  // new default once the focus leaves for another kind of control.
  info.defId = id;
  HWND focus = GetFocus();
  // A push button with the focus keeps the look; otherwise the new default shows it.
  if (focus && IsChild(dialog, focus) && IsPushButton(focus))
    return;
  HWND button = id ? FindControlById(dialog, id) : nullptr;
  ShowDefaultLook(info, IsPushButton(button) ? button : nullptr);
}

void DialogFocusMoved(HWND, HWND focus)
{
  if (!focus)
    return;
  HWND dialog = DialogOfControl(focus);
  if (!dialog)
    return;
  std::shared_ptr<DialogInfo> info = FindDialogInfo(dialog);
  if (!info)
    return;
  // A focused push button only borrows the look, and defId stays as it was. With OK as default,
  // focusing Cancel moves the look there, and going on to an edit returns it to OK.
  if (IsPushButton(focus)) {
    ShowDefaultLook(*info, focus);
    return;
  }
  HWND button = info->defId ? FindControlById(dialog, info->defId) : nullptr;
  ShowDefaultLook(*info, IsPushButton(button) ? button : nullptr);
}

void SetDialogFocus(HWND dialog, HWND control)
{
  if (!control)
    return;
  if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
    SendMessageW(control, EM_SETSEL, 0, -1);
  // Saved before SetFocus, so a WM_SETFOCUS or WM_ACTIVATE that reaches the dialog during that
  // call already finds the new control.
  if (std::shared_ptr<DialogInfo> info = FindDialogInfo(dialog))
    info->savedFocus = control;
  SetFocus(control);
}

} // namespace aur::platform::user

using namespace aur::platform::user;

extern "C" LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam)
{
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hDlg, DWLP_DLGPROC));
  if (proc) {
    // Cleared before each call, so a procedure that returns nonzero without setting a result
    // answers 0 and not the result of an earlier message.
    SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
    const INT_PTR handled = proc(hDlg, Msg, wParam, lParam);
    // The procedure may have destroyed the dialog, so the window is tested before its extra bytes
    // are read or the default handling runs.
    if (handled && IsWindow(hDlg)) {
      if (AnswersDirectly(Msg))
        return handled;
      // A handled WM_NCDESTROY still goes on to the default handling, which releases the font and
      // forgets the state.
      if (Msg != WM_NCDESTROY)
        return GetWindowLongPtrW(hDlg, DWLP_MSGRESULT);
    }
    if (!IsWindow(hDlg))
      return 0;
  }
  return DefaultDialogHandling(hDlg, Msg, wParam, lParam);
}
