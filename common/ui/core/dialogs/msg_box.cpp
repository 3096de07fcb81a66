/*
 * Shows message boxes and returns the id of the button that ended them. A call enters through the
 * aur functions, which settle the owner window, translate the MB_ type into button and default
 * bits, and then pick one of two routes. Without a detail text, or for a type with no button bits,
 * the system box runs under a thread-local CBT hook that moves it over its owner. Otherwise a
 * CSaveDiscardDialog is built from the bits and run modally. Its click handlers set the end code
 * before calling OnEndDialog, which reads that code to store a remembered answer; OnInitDialog
 * reads the stored answer back the next time.
 */
#include "ui/core/dialogs/msg_box.h"

#include "framework/app_context.h"
#include "framework/console.h"
#include "framework/dialog_handler.h"
#include "framework/msg_box.h"
#include "framework/string_resource.h"
#include "framework/text.h"
#include "platform/user/message_box.h"
#include "ui/controls/edit.h"

#include <algorithm>
#include <utility>

namespace {

// One hook per thread: a box opened on a worker thread while the UI thread shows another
// centres each on its own owner. Removed at the first activation, or when the box returns.
thread_local HHOOK t_centreHook = nullptr;

int ShowBoxHandler(HWND owner, const wchar_t *text, const wchar_t *caption, const wchar_t *detail, UINT style,
                   UINT extraBits)
{
  return aur::MsgBoxDetail(owner, text, caption, detail, style, extraBits);
}

// The comma expression registers the handler during static initialisation and yields true,
// whatever the call returns.
const bool installed = (aur::SetMsgBoxHandler(&ShowBoxHandler), true);

} // namespace

extern "C" {
// A const at namespace scope has internal linkage by default, so this extern declaration must come
// first to make the name visible to other source files.
extern const int aur_ui_dialogs_msg_box;
const int aur_ui_dialogs_msg_box = installed ? 1 : 0;
}

// Tries three answers in order: a dialog handler, if one is set, replaces the box entirely; the
// console frame may refuse it; otherwise the system box is shown.
int CAurMsgBox::DoModal(const wchar_t *text, const wchar_t *caption, UINT type)
{
  IAppContext *context = GetAppContext();
  if (IDialogHandler *handler = context->GetDialogHandler())
    return handler->ShowMessageBox(this, text, caption, type);
  if (IConsole *frame = context->GetMainFrame()) {
    // With the frame active, a box whose owner is null, destroyed or hidden is not shown at all,
    // and the caller gets IDCANCEL as if the user had cancelled.
    if (frame->IsActive() && !(::IsWindow(m_owner) && ::IsWindowVisible(m_owner)))
      return IDCANCEL;
  }
  return ShowCentred(text, caption, type);
}

// Wraps the system box with state that must be undone in full afterwards: the centring hook, the
// active dialog and the keyboard focus. MessageBoxW runs its own message loop, so another box can
// open on this thread before the call returns.
int CAurMsgBox::ShowCentred(const wchar_t *text, const wchar_t *caption, UINT type)
{
  // Kept for nesting: an inner box overwrites the thread's hook slot, and the outer box's value
  // has to come back when the inner one is done.
  HHOOK previousHook = t_centreHook;
  t_centreHook = ::SetWindowsHookExW(WH_CBT, &CentreHookProc, nullptr, ::GetCurrentThreadId());
  HWND focus = ::GetFocus();
  IAppContext *context = GetAppContext();
  IAurDialog *active = context->GetActiveDialog();
  // The box object may live on the caller's stack, as in MsgBoxDetail, so the earlier active
  // dialog must be put back before this method returns.
  context->SetActiveDialog(this);
  const int result = ::MessageBoxW(m_owner, text, caption, type);
  context->SetActiveDialog(active);
  // A box that never activated leaves its hook: take it away now.
  if (t_centreHook)
    ::UnhookWindowsHookEx(t_centreHook);
  t_centreHook = previousHook;
  // The window that had the focus may have been destroyed while the box ran its message loop,
  // hence the IsWindow test.
  if (focus && ::IsWindow(focus))
    ::SetFocus(focus);
  return result;
}

// Centres the box on the owner and then pushes it back inside the screen. An owner from (100,100)
// to (500,400) has its centre at (300,250), so a 200 by 100 box goes to (200,200). The size is
// kept; only the position changes.
RECT CAurMsgBox::CentredRect(const RECT &owner, const RECT &box, const RECT &screen)
{
  const int w = box.right - box.left;
  const int h = box.bottom - box.top;
  const int cx = owner.left + (owner.right - owner.left) / 2;
  const int cy = owner.top + (owner.bottom - owner.top) / 2;
  int x = cx - w / 2;
  int y = cy - h / 2;
  if (x < screen.left)
    x = screen.left;
  if (y < screen.top)
    y = screen.top;
  // The right and bottom limits are applied last and therefore win over the left and top ones: a
  // box 1200 wide on a screen from 0 to 1000 ends at x = -200, with its right edge on the screen's
  // edge.
  if (x + w > screen.right)
    x = screen.right - w;
  if (y + h > screen.bottom)
    y = screen.bottom - h;
  return RECT{x, y, x + w, y + h};
}

// Runs for the CBT events of the thread that installed it. Moving the box at activation works
// because its window and final size exist by then.
LRESULT CALLBACK CAurMsgBox::CentreHookProc(int code, WPARAM wParam, LPARAM lParam)
{
  // Other CBT events are passed along the hook chain, and returning 0 lets the operation go ahead.
  if (code != HCBT_ACTIVATE) {
    ::CallNextHookEx(t_centreHook, code, wParam, lParam);
    return 0;
  }
  HWND box = reinterpret_cast<HWND>(wParam);
  HWND owner = box ? ::GetWindow(box, GW_OWNER) : nullptr;
  RECT ownerRect{}, boxRect{};
  if (box && owner && ::GetWindowRect(owner, &ownerRect) && ::GetWindowRect(box, &boxRect)) {
    // The virtual screen spans all monitors, and its origin can be negative when a monitor lies
    // left of or above the primary one, so the origin is added to the size to get the right and
    // bottom edges.
    const int vx = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int vy = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    const RECT screen{vx, vy, vx + ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
                      vy + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    const RECT placed = CentredRect(ownerRect, boxRect, screen);
    ::MoveWindow(box, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top, FALSE);
  }
  // The hook serves one activation only, even if the window had no owner and was not moved.
  // Clearing the slot tells ShowCentred that there is nothing left to unhook.
  if (t_centreHook)
    ::UnhookWindowsHookEx(t_centreHook);
  t_centreHook = nullptr;
  return 0;
}

namespace aur {

// Splits the MB_ type into its nibbles: icon, default button and button set. For MB_YESNO |
// MB_ICONQUESTION | MB_DEFBUTTON2 (0x124) with no extra bits, the result is the question icon,
// buttons 1 | 2 = 3 and default 2 (No).
MsgBoxDetailLayout GetMsgBoxDetailLayout(UINT type, UINT extraBits)
{
  // The extra bits are the starting value of the buttons, so a type without a case below yields 0
  // only when the caller passed no extra bits.
  MsgBoxDetailLayout layout{IDI_APPLICATION, extraBits, 0};
  switch (type & 0xF0) {
  case MB_ICONHAND:
    layout.icon = IDI_HAND;
    break;
  case MB_ICONQUESTION:
    layout.icon = IDI_QUESTION;
    break;
  case MB_ICONEXCLAMATION:
    layout.icon = IDI_EXCLAMATION;
    break;
  case MB_ICONASTERISK:
    layout.icon = IDI_ASTERISK;
    break;
  default:
    break;
  }
  // Only the second button is recognised as an alternative default; other values, MB_DEFBUTTON3
  // included, select the first button.
  const bool second = (type & 0xF00) == MB_DEFBUTTON2;
  switch (type & 0xF) {
  case MB_OK:
    layout.buttons |= kAurMbOk;
    layout.defaults = layout.buttons;
    break;
  case MB_OKCANCEL:
    layout.buttons |= kAurMbOk | kAurMbCancel;
    layout.defaults = second ? kAurMbCancel : kAurMbOk;
    break;
  case MB_YESNOCANCEL:
    layout.buttons |= kAurMbYes | kAurMbNo | kAurMbCancel;
    layout.defaults = second ? kAurMbNo : kAurMbYes;
    break;
  case MB_YESNO:
    layout.buttons |= kAurMbYes | kAurMbNo;
    layout.defaults = second ? kAurMbNo : kAurMbYes;
    break;
  default:
    break;
  }
  return layout;
}

// An owner left null falls back to the active dialog's window and then to the main window. The
// second step also covers an active CAurMsgBox, whose GetHwnd returns null.
int MsgBoxDetail(HWND owner, const wchar_t *text, const wchar_t *caption, const wchar_t *detail, UINT type,
                 UINT extraBits)
{
  IAppContext *context = GetAppContext();
  if (!owner) {
    if (IAurDialog *active = context->GetActiveDialog())
      owner = active->GetHwnd();
  }
  if (!owner)
    owner = context->GetMainWindow();
  // Applied to an explicit owner as well, so that a dialog which hands its opened windows to
  // another window is respected here too.
  owner = CAurBaseDialog::OwnerOpenedOver(owner, context->GetActiveDialog());
  const MsgBoxDetailLayout layout = GetMsgBoxDetailLayout(type, extraBits);
  // Types such as MB_RETRYCANCEL have no button bits of their own; without extra bits they go to
  // the system box, which shows only text and caption.
  if (!detail || layout.buttons == 0) {
    CAurMsgBox box(owner);
    return box.DoModal(text ? text : L"", caption ? caption : L"", type);
  }
  if (!context->GetDialogHandler()) {
    // A test's capture answers this box too, as it does the window system's.
    aur::platform::user::MessageBoxRequest request;
    request.owner = owner;
    request.text = text ? text : L"";
    request.caption = caption ? caption : L"";
    request.type = type;
    request.hasDetail = true;
    request.detail = detail;
    int answer = 0;
    if (aur::platform::user::CaptureMessageBox(std::move(request), &answer))
      return answer;
  }
  CSaveDiscardDialog dialog(layout.buttons, layout.defaults, layout.icon, false, nullptr);
  dialog.SetText(caption ? caption : L"");
  dialog.SetMessage(text ? text : L"");
  dialog.SetDetail(detail);
  return dialog.DoModal(owner);
}

// The null detail forces the plain route, where only the MB_ type decides the buttons.
int MsgBox(HWND owner, const wchar_t *text, const wchar_t *caption, UINT type, UINT extraBits)
{
  return MsgBoxDetail(owner, text, caption, nullptr, type, extraBits);
}

int MsgBoxDetailIds(HWND owner, UINT textId, UINT captionId, UINT detailId, UINT type, UINT extraBits)
{
  return MsgBoxDetailStr(owner, LoadString(textId), LoadString(detailId), LoadString(captionId), type,
                         extraBits);
}

} // namespace aur

// The contents are built here, before any window exists, so callers can set the message and detail
// between construction and DoModal. A null detail makes BuildContent create a static text;
// otherwise the given window is placed in the dialog.
CSaveDiscardDialog::CSaveDiscardDialog(uint32_t buttons, uint32_t defaults, LPCWSTR icon, bool showCheckBox,
                                       CAurWindow *detail)
    : m_detail(detail), m_closeDisabled((buttons & kAurMbNoClose) != 0), m_buttonBits(buttons),
      m_defaultBits(defaults), m_iconResource(icon), m_showCheckBox(showCheckBox)
{
  SetPreferredWidth(320);
  SetPreferredHeight(200);
  BuildContent();
  m_iconHandle = ::LoadIconW(nullptr, icon);
}

CSaveDiscardDialog::~CSaveDiscardDialog()
{
  // A detail window supplied by the caller is taken out of the panel first, so that it is no
  // longer among the panel's children when the contents are torn down.
  if (!m_ownsDetail && m_detail)
    m_upper->RemoveChild(m_detail);
  m_detail = nullptr;
  if (m_iconHandle)
    ::DestroyIcon(m_iconHandle);
}

// Creates a button and records it in m_buttons without placing it in a panel. BuildContent adds
// the list to the row afterwards, so the order of the calls is the order GetButtons reports.
CAurButton *CSaveDiscardDialog::AddButton(int column, const aur::tstring &label, int id,
                                          void (CSaveDiscardDialog::*handler)(const CWin32Args &))
{
  auto *button = new CAurButton;
  button->SetColumn(column);
  button->GetTextResource().SetText(label);
  button->SetId(id);
  button->ClickEvent.Add(aur::MakeEventHandler(this, handler));
  m_buttons.push_back(button);
  return button;
}

// Stacks three rows: the upper area with icon, message, rule and detail; a separator; and the
// lower strip with the optional check box and the buttons. The button and default bits must be set
// before this runs, as they decide which controls are made.
void CSaveDiscardDialog::BuildContent()
{
  m_content->SetMargin(0);
  m_content->SetPaddingSize(0);

  m_upper = new CAurPanel;
  m_upper->SetHorizontalAlignment(3);
  m_upper->SetVerticalAlignment(3);
  m_upper->SetMargin(8);
  m_upper->SetPreferredHeight(148);
  m_upper->SetHorizontalStretch(1);
  m_upper->SetVerticalStretch(1);
  m_upper->SetBackgroundColor(0xFFFFFF);

  m_iconControl = new CAurCustom;
  m_iconControl->SetPreferredWidth(48);
  m_iconControl->SetPreferredHeight(48);
  m_iconControl->SetEnabled(false);
  m_iconControl->PaintEvent.Add(aur::MakeEventHandler(this, &CSaveDiscardDialog::OnPaintIcon));
  m_upper->AddChild(m_iconControl);

  m_message = new CAurStatic;
  m_message->SetColumn(1);
  m_message->SetHorizontalAlignment(3);
  m_message->SetVerticalAlignment(2);
  m_message->SetHorizontalStretch(1);
  m_message->SetTextAlign(SS_CENTER);
  m_message->SetIntProperty(35, 1);
  m_message->SetIntProperty(37, 16);
  m_message->SetTextColor(0xB44020);
  m_upper->AddChild(m_message);

  auto *rule = new CAurHorizontalRule;
  rule->SetColumn(1);
  rule->SetRow(1);
  rule->SetHorizontalStretch(1);
  m_upper->AddChild(rule);

  if (!m_detail) {
    m_detail = new CAurStatic;
    m_ownsDetail = true;
  }
  m_detail->SetColumn(1);
  m_detail->SetRow(2);
  m_detail->SetHorizontalAlignment(3);
  m_detail->SetVerticalAlignment(3);
  m_detail->SetHorizontalStretch(1);
  m_detail->SetVerticalStretch(1);
  m_upper->AddChild(m_detail);
  m_content->AddChild(m_upper);

  auto *separator = new CAurHorizontalRule;
  separator->SetRow(1);
  separator->SetHorizontalStretch(1);
  m_content->AddChild(separator);

  auto *lower = new CAurWindowlessPanel;
  lower->SetRow(2);
  lower->SetHorizontalAlignment(3);
  lower->SetMargin(8);
  lower->SetColumnSpan(2);
  lower->SetHorizontalStretch(1);
  if (m_showCheckBox) {
    m_checkBox = new CAurCheckBox;
    // Any choice-like button selects the wording about remembering a choice; a dialog with just OK
    // or Cancel gets the plain notice wording.
    const bool question = (m_buttonBits & (kAurMbYes | kAurMbNo | kAurMbSave | kAurMbDiscard)) != 0;
    m_checkBox->GetTextResource().SetText(question
                                              ? aur::UiString(2014, L"Remember my choice and don't ask again")
                                              : aur::UiString(2015, L"Don't show this again"));
    lower->AddChild(m_checkBox);
  }
  auto *row = new CAurWindowlessPanel;
  row->SetColumn(1);
  row->SetHorizontalAlignment(1);
  row->SetHorizontalStretch(1);

  const uint32_t bits = m_buttonBits;
  // Yes and Save share one slot and both answer IDYES; likewise OK and Save As answer IDOK, and No
  // and Discard answer IDNO. If both bits of a pair are set, the label is that of Yes, OK or No.
  if (bits & (kAurMbYes | kAurMbSave)) {
    aur::tstring label = (bits & kAurMbYes) ? aur::UiString(15, L"&Yes") : aur::UiString(20, L"&Save");
    // The alternate bit changes only the label, and only together with Yes (here) or No (below);
    // the returned ids stay the same.
    if ((bits & (kAurMbAlternate | kAurMbYes)) == (kAurMbAlternate | kAurMbYes))
      label = aur::UiString(26, L"&Merge");
    CAurButton *b = AddButton(0, label, IDYES, &CSaveDiscardDialog::OnYesClicked);
    if (m_defaultBits & (kAurMbYes | kAurMbSave))
      m_default = b;
  }
  if (bits & (kAurMbOk | kAurMbSaveAs)) {
    CAurButton *b =
        AddButton(1, (bits & kAurMbOk) ? aur::UiString(10, L"&OK") : aur::UiString(21, L"Save &As..."), IDOK,
                  &CSaveDiscardDialog::OnOkClicked);
    // A later match replaces an earlier one, so with several default bits the rightmost of the
    // matching Yes, OK and No slots becomes the default.
    if (m_defaultBits & (kAurMbOk | kAurMbSaveAs))
      m_default = b;
  }
  if (bits & (kAurMbNo | kAurMbDiscard)) {
    aur::tstring label = (bits & kAurMbNo) ? aur::UiString(16, L"&No") : aur::UiString(22, L"&Discard");
    if ((bits & (kAurMbAlternate | kAurMbNo)) == (kAurMbAlternate | kAurMbNo))
      label = aur::UiString(27, L"Se&nd");
    CAurButton *b = AddButton(2, label, IDNO, &CSaveDiscardDialog::OnNoClicked);
    if (m_defaultBits & (kAurMbNo | kAurMbDiscard))
      m_default = b;
  }
  if (bits & kAurMbCancel) {
    CAurButton *b =
        AddButton(3, aur::UiString(11, L"Cancel"), IDCANCEL, &CSaveDiscardDialog::OnCancelClicked);
    // Cancel's own default bit is not tested. Defaults of kAurMbCancel alone match none of the
    // slots above, so m_default is still null here and Cancel takes it.
    if (!m_default)
      m_default = b;
  }
  for (CAurButton *button : m_buttons)
    row->AddChild(button);
  lower->AddChild(row);
  m_content->AddChild(lower);
}

void CSaveDiscardDialog::SetMessage(const aur::tstring &text)
{
  m_message->GetTextResource().SetText(text);
}

void CSaveDiscardDialog::SetDetail(const aur::tstring &text)
{
  if (m_detail)
    m_detail->GetTextResource().SetText(text);
}

bool CSaveDiscardDialog::IsRememberChecked() const
{
  return m_checkBox && m_checkBox->GetChecked();
}

// Looks up an earlier remembered answer under the application key, in a subkey named by the
// dialog's tag. This happens only with a check box, a non-empty tag and an application key; a
// missing key or value leaves the dialog to ask as usual.
bool CSaveDiscardDialog::OnInitDialog()
{
  const bool result = CAurBaseDialog::OnInitDialog();
  const aur::tstring key = aur::Utf8ToWide(GetTag().c_str());
  const wchar_t *app = GetAppContext()->GetAppKey();
  if (m_checkBox && !key.empty() && app) {
    HKEY appKey = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, app, 0, KEY_READ, &appKey) == ERROR_SUCCESS) {
      HKEY dialogKey = nullptr;
      if (::RegOpenKeyExW(appKey, key.c_str(), 0, KEY_READ | KEY_WRITE, &dialogKey) == ERROR_SUCCESS) {
        DWORD type = 0, value = 0, size = sizeof value;
        // Only a REG_DWORD is accepted. The end code is 0 while the dialog runs, so storing a
        // saved IDYES (6) supplies the answer without a click.
        if (::RegQueryValueExW(dialogKey, L"AutoResponse", nullptr, &type, reinterpret_cast<BYTE *>(&value),
                               &size) == ERROR_SUCCESS &&
            type == REG_DWORD)
          SetEndCode(static_cast<int>(value));
        ::RegCloseKey(dialogKey);
      }
      ::RegCloseKey(appKey);
    }
  }
  SetDefaultButton(m_default);
  // With the dialog's own static detail the focus goes to the default button; with a caller's
  // window the base class's result stands.
  if (m_ownsDetail && m_default) {
    ::SetFocus(m_default->GetHwnd());
    return true;
  }
  return result;
}

BOOL CSaveDiscardDialog::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                              LRESULT &lResult, DWORD dwMsgMapID)
{
  // Returning TRUE marks the message as handled, so the base class does not see it.
  if (uMsg == WM_CLOSE && m_closeDisabled) {
    lResult = 0;
    return TRUE;
  }
  return CAurBaseDialog::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

// Saves the answer in the value OnInitDialog reads. Cancel is not remembered, since it would
// otherwise dismiss the dialog on later runs.
void CSaveDiscardDialog::OnEndDialog()
{
  const aur::tstring key = aur::Utf8ToWide(GetTag().c_str());
  const wchar_t *app = GetAppContext()->GetAppKey();
  if (!IsRememberChecked() || GetEndCode() == IDCANCEL || key.empty() || !app)
    return;
  HKEY appKey = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, app, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                        nullptr, &appKey, nullptr) != ERROR_SUCCESS)
    return;
  HKEY dialogKey = nullptr;
  if (::RegCreateKeyExW(appKey, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                        nullptr, &dialogKey, nullptr) == ERROR_SUCCESS) {
    const DWORD value = static_cast<DWORD>(GetEndCode());
    ::RegSetValueExW(dialogKey, L"AutoResponse", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value),
                     sizeof value);
    ::RegCloseKey(dialogKey);
  }
  ::RegCloseKey(appKey);
}

// The end code must be set before OnEndDialog, which both tests and stores it; the other three
// handlers follow the same order.
void CSaveDiscardDialog::OnYesClicked(const CWin32Args &)
{
  SetEndCode(IDYES);
  OnEndDialog();
}
void CSaveDiscardDialog::OnOkClicked(const CWin32Args &)
{
  SetEndCode(IDOK);
  OnEndDialog();
}
void CSaveDiscardDialog::OnNoClicked(const CWin32Args &)
{
  SetEndCode(IDNO);
  OnEndDialog();
}
void CSaveDiscardDialog::OnCancelClicked(const CWin32Args &)
{
  SetEndCode(IDCANCEL);
  OnEndDialog();
}

void CSaveDiscardDialog::OnPaintIcon(const CAurCustom::CPaintEventArgs &args)
{
  HDC dc = args.dc.m_hDC;
  RECT rect{};
  ::GetClientRect(m_iconControl->GetHwnd(), &rect);
  const COLORREF background = m_iconControl->GetEffectiveBackgroundColor();
  // ExtTextOutW with ETO_OPAQUE and no characters fills the rectangle with the background colour
  // without needing a brush; the old colour is then restored for the caller's device context.
  const COLORREF previous = ::SetBkColor(dc, background);
  ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
  ::SetBkColor(dc, previous);
  // In a client area of 48 by 48 this gives x = (48 - 32) / 2 = 8 and y = (48 - 48) / 2 = 0, so
  // the 32-pixel icon is centred across and starts at the top.
  const int x = rect.left + (rect.right - rect.left - 32) / 2;
  const int y = rect.top + (rect.bottom - rect.top - 48) / 2;
  if (m_iconHandle)
    ::DrawIconEx(dc, x, y, m_iconHandle, 32, 32, 0, nullptr, DI_NORMAL);
}
