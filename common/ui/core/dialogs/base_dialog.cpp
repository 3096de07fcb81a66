/*
 * Runs a dialog built from an in-memory template, modeless or in its own modal message loop, with
 * a panel as its content. m_endCode controls the run: zero means still open, and a nonzero code
 * from OnOK, OnCancel, OnIgnore or EndModal ends the loop. ProcessWindowMessage turns window
 * messages into those calls, layout and content creation or removal. For resizable dialogs the
 * placement is read from the registry into m_placement at initialisation, checked against the
 * measured content before showing, and written back when the dialog ends.
 */
#include "ui/core/dialogs/base_dialog.h"

#include "framework/app_context.h"
#include "framework/console.h"
#include "framework/dialog_handler.h"
#include "framework/geometry.h"
#include "framework/string_resource.h"
#include "framework/text.h"
#include "ui/core/accelerators.h"
#include "ui/core/action_handler.h"
#include "ui/core/async_lambda.h"
#include "ui/core/theme.h"

#include <algorithm>
#include <commctrl.h>
#include <cstring>
#include <cwchar>
#include <fmt/xchar.h>
#include <uxtheme.h>

namespace {

// Where ids given to default buttons made without one start: above the resource ids in use.
constexpr int kFirstFreeDefaultId = 0x7A00;

// The two empty dialog templates, as the resource compiler would lay them out.
std::vector<uint16_t> MakeTemplate(bool resizable)
{
  std::vector<uint16_t> words;
  // A 32-bit value goes in as two words, low word first, which is its byte order in memory:
  // 0x86C808C8 becomes 0x08C8, then 0x86C8.
  auto dword = [&words](uint32_t v) {
    words.push_back(static_cast<uint16_t>(v & 0xFFFF));
    words.push_back(static_cast<uint16_t>(v >> 16));
  };
  auto text = [&words](const wchar_t *s) {
    for (; *s; ++s)
      words.push_back(static_cast<uint16_t>(*s));
    words.push_back(0);
  };
  words.push_back(1);      // dlgVer
  words.push_back(0xFFFF); // signature
  dword(0);                // helpID
  dword(0);                // exStyle
  dword(resizable ? 0x86CC08C8 : 0x86C808C8);
  // The item count must match the items appended below: one size grip or none.
  words.push_back(resizable ? 1 : 0);
  for (uint16_t v : {0, 0, 252, 218, 0, 0})
    words.push_back(v);
  text(L"Dialog");
  words.push_back(8);      // pointsize
  words.push_back(400);    // weight
  words.push_back(0x0100); // italic 0, charset 1
  text(L"MS Shell Dlg 2");
  // Dialog items must start on a DWORD boundary. The words so far come to 40, or 80 bytes, so no
  // padding is needed. One more letter in the title or font name would make it 82 bytes and call
  // for a padding word here.
  if (resizable) {
    dword(0); // helpID
    dword(0); // exStyle
    dword(0x5400000C);
    for (uint16_t v : {0, 0, 17, 17})
      words.push_back(v);
    dword(CAurBaseDialog::kSizeGripId);
    words.push_back(0xFFFF);
    words.push_back(0x0084);
    words.push_back(0); // title
    words.push_back(0); // extraCount
  }
  return words;
}

// Both templates are built on the first call and never change, so the pointer handed to window
// creation stays valid.
const std::vector<uint16_t> &Template(int id)
{
  static const std::vector<uint16_t> fixed = MakeTemplate(false);
  static const std::vector<uint16_t> resizable = MakeTemplate(true);
  return id == CAurBaseDialog::kResizableTemplate ? resizable : fixed;
}

BOOL CALLBACK CollectThreadWindow(HWND window, LPARAM list)
{
  HWND child = ::FindWindowExW(window, nullptr, nullptr, nullptr);
  // Windows that are disabled already are left out, because the modal run later enables what it
  // finds in this list.
  if (child && !(::GetWindowLongW(child, GWL_STYLE) & WS_DISABLED))
    reinterpret_cast<std::vector<HWND> *>(list)->push_back(child);
  return TRUE;
}

constexpr WPARAM kRightControl = 0xA3;

// The high bit reports whether the key is down at this moment, whatever messages are still queued.
bool RightControlDown()
{
  return (::GetAsyncKeyState(kRightControl) & 0x8000) != 0;
}

} // namespace

CAurBaseDialog::CAurBaseDialog()
{
  m_placement.length = sizeof(WINDOWPLACEMENT);
  m_placement.showCmd = SW_SHOWNORMAL;
  // Both events are manual-reset: once set, they release every waiter and stay set. Only RunModal
  // resets one, the run-finished event, at its start.
  m_contentCreated = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_modalRunFinished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!m_contentCreated || !m_modalRunFinished) {
    // The error is read before CloseHandle can overwrite it. The handles are closed by hand
    // because a constructor that throws gets no destructor call.
    const DWORD error = ::GetLastError();
    if (m_contentCreated)
      ::CloseHandle(m_contentCreated);
    if (m_modalRunFinished)
      ::CloseHandle(m_modalRunFinished);
    throw HRESULT_FROM_WIN32(error);
  }
  SetPreferredWidth(100);
  SetPreferredHeight(100);
  SetBackgroundColor(::GetSysColor(COLOR_BTNFACE));
  m_content = new CAurWindowlessPanel;
  m_content->SetPreferredWidth(10);
  m_content->SetPreferredHeight(10);
  m_content->SetMargin(8);
  m_content->SetParent(this);
}

CAurBaseDialog::~CAurBaseDialog()
{
  // The window goes first: its WM_DESTROY handler still uses m_content.
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  m_content->Destroy();
  ::CloseHandle(m_contentCreated);
  ::CloseHandle(m_modalRunFinished);
}

void CAurBaseDialog::OnIconChanged()
{
  if (::IsWindow(m_hWnd))
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon.GetHandle()));
}

// Selects the template for the next window creation; a window that exists keeps its frame. The
// flag also decides whether the placement is stored, and whether PlaceWindow considers the
// remembered rectangle.
void CAurBaseDialog::SetResizable(bool on)
{
  if (on == m_resizable)
    return;
  m_resizable = on;
  m_templateId = on ? kResizableTemplate : kFixedTemplate;
}

// An installed dialog handler takes over the whole run, and its result is returned as it is; the
// loop here runs only without one.
int CAurBaseDialog::DoModal(HWND owner)
{
  if (IDialogHandler *handler = GetAppContext()->GetDialogHandler())
    return handler->RunDialog(owner, this);
  return RunModalLoop(owner);
}

// Picks the owner itself, the active dialog first and then the main window, and discards the end
// code. Another thread can wait for the end with WaitForEvent(1).
void CAurBaseDialog::RunModal()
{
  ::ResetEvent(m_modalRunFinished);
  IAppContext *context = GetAppContext();
  HWND owner = nullptr;
  if (IAurDialog *active = context->GetActiveDialog())
    owner = active->GetHwnd();
  if (!owner)
    owner = context->GetMainWindow();
  DoModal(owner);
  ::SetEvent(m_modalRunFinished);
}

// Climbs from a child window to the window that holds it, because the modal run has to disable a
// whole top-level window. With no owner it falls back to the active dialog, then the main window.
HWND CAurBaseDialog::ResolveOwner(HWND owner, IAurDialog *active)
{
  HWND w = owner;
  while (w && (::GetWindowLongW(w, GWL_STYLE) & WS_CHILD))
    w = ::GetParent(w);
  if (!w && active)
    w = active->GetHwnd();
  if (!w)
    w = GetAppContext()->GetMainWindow();
  return active != this ? OwnerOpenedOver(w, active) : w;
}

// Applies only when the owner is the active dialog's own window: that dialog may name another
// window for whatever opens over it. A choice that is no longer a window is ignored.
HWND CAurBaseDialog::OwnerOpenedOver(HWND owner, IAurDialog *active)
{
  auto *from = dynamic_cast<CAurBaseDialog *>(active);
  if (!from || !owner || owner != from->GetHwnd())
    return owner;
  HWND chosen = from->GetOwnerForOpenedWindows();
  return ::IsWindow(chosen) ? chosen : owner;
}

bool CAurBaseDialog::IsShowUIEnabled()
{
  IDialogHandler *handler = GetAppContext()->GetDialogHandler();
  if (!handler)
    return true;
  // A handler that does not know the setting, or answers with something other than a bool, leaves
  // the UI enabled.
  IDialogHandler::Value value = true;
  if (handler->GetValue("CDialog.ShowUI", value) && std::holds_alternative<bool>(value))
    return std::get<bool>(value);
  return true;
}

HWND CAurBaseDialog::CreateDialogWindow(HWND owner)
{
  // The creation parameter below is 0, so it cannot tell the window procedure which dialog it
  // serves. The slot is given this object instead and must live until the call returns.
  CDialogCreationSlot slot(this);
  return ::CreateDialogIndirectParamW(aur::GetResourceInstance(),
                                      reinterpret_cast<LPCDLGTEMPLATEW>(Template(m_templateId).data()), owner,
                                      StartDialogProc, 0);
}

// Returns the end code, -1 when the window could not be created, or 0 when the loop stopped on a
// quit message or a GetMessage error. Each state changed before the loop (active dialog, thread
// input, disabled windows) is given back after it, also when creation fails.
int CAurBaseDialog::RunModalLoop(HWND owner)
{
  IAppContext *context = GetAppContext();
  IAurDialog *active = context->GetActiveDialog();
  HWND top = ResolveOwner(owner, active);
  context->SetActiveDialog(this);
  const DWORD thread = ::GetCurrentThreadId();
  const DWORD ownerThread = top ? ::GetWindowThreadProcessId(top, nullptr) : thread;
  // Attaching comes before GetFocus, which sees only the calling thread's input state: with the
  // queues joined, it can find a focus window in the owner's thread, and SetFocus can later return
  // there.
  const bool attached =
      ownerThread != 0 && ownerThread != thread && ::AttachThreadInput(thread, ownerThread, TRUE);
  HWND focus = ::GetFocus();
  bool disabledTop = false;
  // Only an owner that was enabled is disabled and later enabled again. One that an outer run had
  // disabled stays that way when this run ends.
  if (top && top != ::GetDesktopWindow() && ::IsWindowEnabled(top)) {
    ::EnableWindow(top, FALSE);
    disabledTop = true;
  }
  if (top && !::IsWindowVisible(top) && IsShowUIEnabled())
    ::ShowWindow(top, SW_SHOWNA);
  std::vector<HWND> others;
  // Only a run without an active dialog beneath it collects further windows of the thread to
  // disable.
  if (!active)
    ::EnumThreadWindows(thread, CollectThreadWindow, reinterpret_cast<LPARAM>(&others));
  for (HWND window : others) {
    if (window != top)
      ::EnableWindow(window, FALSE);
  }
  // Cleared before creation, so that a code set while the window initialises survives and keeps
  // the loop from starting.
  m_endCode.store(0);
  ::ReleaseCapture();

  // These two are set before creation because WM_SHOWWINDOW can arrive during it; PlaceBeforeShown
  // then uses them and clears the pending flag, and the placement below is not repeated.
  m_placeReference = IsCentreOnOwner() ? top : owner;
  m_placePending = true;
  HWND dialog = CreateDialogWindow(owner);
  if (!dialog) {
    // Nothing to wait for: give everything back and report the failure.
    m_endCode.store(-1);
  } else {
    bool idle = true;
    int count = 0;
    if (m_endCode.load() == 0) {
      if (m_placePending)
        PlaceWindow(m_placeReference, true);
      m_placePending = false;
      // The initial show state replaces the one read from the registry. OnInitDialog has set it to
      // SW_HIDE if the UI is switched off.
      m_placement.showCmd = static_cast<UINT>(m_initialShow);
      ::SetWindowPlacement(dialog, &m_placement);
    }
    m_placePending = false;
    m_inModalLoop = true;
    MSG msg{};
    while (m_endCode.load() == 0) {
      // While the queue is empty, OnIdle is called with 0, 1, 2 and so on until it returns false;
      // then GetMessage blocks. The default OnIdle returns false on the first call.
      while (idle && !::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!OnIdle(count++))
          idle = false;
      }
      // An idle turn may have ended the dialog without a message to wake the loop, or run a
      // nested dialog whose loop took the wake-up that EndModal posted.
      if (m_endCode.load() != 0)
        break;
      const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
      if (got == 0) {
        // The quit request belongs to the thread's outer loop: hand it on.
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      if (got < 0)
        break;
      // Accelerators and the Escape rule come first, then the dialog's keyboard navigation; only
      // what neither takes is translated and dispatched.
      if (!PreTranslateDialogMessage(&msg) && !IsDialogMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
      // A message that counts as activity starts a new round of idle calls from 0.
      if (IsIdleMessage(msg)) {
        idle = true;
        count = 0;
      }
    }
    m_inModalLoop = false;
  }
  // Windows are enabled before the dialog is hidden. Otherwise the system would find the owner
  // disabled and could activate a window of another program.
  for (HWND window : others) {
    if (window != top && ::IsWindow(window))
      ::EnableWindow(window, TRUE);
  }
  if (disabledTop)
    ::EnableWindow(top, TRUE);
  if (dialog) {
    if (top && ::GetActiveWindow() == dialog) {
      ::SetActiveWindow(top);
      ::SetForegroundWindow(top);
    }
    // The focus goes back while the threads are still attached, since SetFocus reaches only
    // windows on the caller's input queue.
    if (IsRestoreFocus() && focus && ::IsWindow(focus))
      ::SetFocus(focus);
    ::SetWindowPos(dialog, nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  }
  if (attached)
    ::AttachThreadInput(thread, ownerThread, FALSE);
  // The window may be gone already, for instance because its owner was destroyed during the run.
  if (dialog && ::IsWindow(dialog))
    ::DestroyWindow(dialog);
  context->SetActiveDialog(active);
  return m_endCode.load();
}

// Mouse moves and repaints do not count as activity; if they did, each of them would trigger
// another round of idle work.
bool CAurBaseDialog::IsIdleMessage(const MSG &msg)
{
  switch (msg.message) {
  case WM_MOUSEMOVE:
  case WM_NCMOUSEMOVE:
  case WM_PAINT:
  case 0x0118:
    return false;
  default:
    return true;
  }
}

bool CAurBaseDialog::OnIdle(int)
{
  return false;
}

// The code must not be 0, which the loop reads as still running. The code is stored before the
// empty message is posted, so a loop blocked in GetMessage wakes up and finds it.
void CAurBaseDialog::EndModal(int code)
{
  m_endCode.store(code);
  HWND dialog = m_hWnd;
  if (dialog)
    ::PostMessageW(dialog, WM_NULL, 0, 0);
}

void CAurBaseDialog::WaitForEvent(int which)
{
  WaitForEvent(which, INFINITE);
}

// Event 0 is the content's creation and 1 the end of RunModal; other numbers return false at once.
// The wait handles no messages, so calling it on the dialog's own thread would block the very work
// it waits for.
bool CAurBaseDialog::WaitForEvent(int which, DWORD timeoutMs)
{
  HANDLE event = which == 0 ? m_contentCreated : which == 1 ? m_modalRunFinished : nullptr;
  return event && ::WaitForSingleObject(event, timeoutMs) == WAIT_OBJECT_0;
}

// The closure runs when the dialog's window receives WM_AUR_ASYNC_EXECUTE; closures still waiting
// when the window is destroyed are discarded.
bool CAurBaseDialog::PostAsync(std::function<void()> closure)
{
  return aur::PostAsyncLambda(m_hWnd, std::move(closure));
}

// Keeps the size and moves the centre. A 300 by 200 rectangle over a window spanning 100,100 to
// 900,700 has its centre at 500,400 and becomes 350,300 to 650,500. Without a valid window the
// centre is 0,0, so the corner is negative.
void CAurBaseDialog::CentreRectOnWindow(HWND window, RECT &rect)
{
  const int w = rect.right - rect.left;
  const int h = rect.bottom - rect.top;
  RECT reference{0, 0, 0, 0};
  if (window && ::IsWindow(window))
    ::GetWindowRect(window, &reference);
  const int cx = (reference.left + reference.right) / 2;
  const int cy = (reference.top + reference.bottom) / 2;
  rect.left = cx - w / 2;
  rect.top = cy - h / 2;
  rect.right = rect.left + w;
  rect.bottom = rect.top + h;
}

// Relies on the cached styles, which OnInitDialog fills and WM_STYLECHANGED keeps current; a stale
// cache would give the wrong frame size.
SIZE CAurBaseDialog::ClientToWindowSize(SIZE size)
{
  RECT rect{0, 0, size.cx, size.cy};
  ::AdjustWindowRectEx(&rect, m_style, FALSE, m_exStyle);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

SIZE CAurBaseDialog::GetDesiredWindowSize()
{
  // The old layout is discarded first so that Measure takes content changes into account. The
  // preferred size is a lower limit for the client area: content of 80 by 250 with the default 100
  // by 100 gives 100 by 250 before the frame is added.
  InvalidateLayout();
  m_content->Measure();
  SIZE size = m_content->GetDesiredSize();
  size.cx = std::max<LONG>(size.cx, m_preferredWidth);
  size.cy = std::max<LONG>(size.cy, m_preferredHeight);
  return ClientToWindowSize(size);
}

RECT CAurBaseDialog::GetDefaultRect(HWND reference)
{
  const SIZE size = GetDesiredWindowSize();
  RECT rect{0, 0, size.cx, size.cy};
  CentreRectOnWindow(reference, rect);
  return rect;
}

// A fixed dialog always gets its measured size. A resizable one keeps the remembered rectangle
// only if it is at least as wide and as high as the content needs: 500 by 280 against a needed 400
// by 300 is rejected for its height. Holding the right Control key forces the default.
void CAurBaseDialog::PlaceWindow(HWND reference, bool centre)
{
  const bool reset = RightControlDown();
  RECT rect = m_placement.rcNormalPosition;
  const RECT fallback = GetDefaultRect(reference);
  bool useDefault = true;
  if (IsResizable()) {
    useDefault = rect.right - rect.left < fallback.right - fallback.left ||
                 rect.bottom - rect.top < fallback.bottom - fallback.top;
    if (!useDefault && centre)
      CentreRectOnWindow(reference, rect);
  }
  if (useDefault || reset)
    rect = fallback;
  // Runs last, so that remembered and freshly centred rectangles are both brought onto the screens
  // that exist now.
  aur::FitRectToVirtualScreen(rect, 0);
  m_placement.rcNormalPosition = rect;
}

void CAurBaseDialog::PlaceBeforeShown()
{
  if (!m_placePending || !::IsWindow(m_hWnd))
    return;
  // Cleared before placing, so that a further show message does not move the window again.
  m_placePending = false;
  PlaceWindow(m_placeReference, true);
  const RECT &rect = m_placement.rcNormalPosition;
  ::SetWindowPos(m_hWnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void CAurBaseDialog::FitToContent()
{
  if (!::IsWindow(m_hWnd))
    return;
  // Where the window is now: the user may have moved it since it was placed, and the corner
  // stays where it is.
  WINDOWPLACEMENT current{};
  current.length = sizeof current;
  if (!::GetWindowPlacement(m_hWnd, &current))
    return;
  const RECT rect = current.rcNormalPosition;
  const SIZE size = GetDesiredWindowSize();
  const RECT resized{rect.left, rect.top, rect.left + size.cx, rect.top + size.cy};
  if (::EqualRect(&resized, &rect))
    return;
  m_placement.rcNormalPosition = resized;
  if (!::IsIconic(m_hWnd) && !::IsZoomed(m_hWnd)) {
    // Only the size: showing the window again would activate it over whatever the user is in.
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  // A minimised or maximised window keeps its state; only the rectangle it will return to changes.
  current.rcNormalPosition = resized;
  current.showCmd = ::IsIconic(m_hWnd) ? SW_SHOWMINNOACTIVE : SW_SHOWMAXIMIZED;
  ::SetWindowPlacement(m_hWnd, &current);
}

// Only a resizable dialog with a tag, in a program that has an application key, stores its
// placement. On success the caller closes both keys; on failure none is left open. Without create,
// a missing key just means that nothing was stored yet.
bool CAurBaseDialog::OpenDialogKey(bool create, HKEY &appKey, HKEY &dialogKey)
{
  appKey = dialogKey = nullptr;
  const aur::tstring name = aur::Utf8ToWide(GetTag().c_str());
  const wchar_t *app = GetAppContext()->GetAppKey();
  if (!m_resizable || name.empty() || !app)
    return false;
  LONG status = create ? ::RegCreateKeyExW(HKEY_CURRENT_USER, app, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_READ | KEY_WRITE, nullptr, &appKey, nullptr)
                       : ::RegOpenKeyExW(HKEY_CURRENT_USER, app, 0, KEY_READ, &appKey);
  if (status != ERROR_SUCCESS)
    return false;
  status = create ? ::RegCreateKeyExW(appKey, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_READ | KEY_WRITE, nullptr, &dialogKey, nullptr)
                  : ::RegOpenKeyExW(appKey, name.c_str(), 0, KEY_READ | KEY_WRITE, &dialogKey);
  if (status != ERROR_SUCCESS) {
    ::RegCloseKey(appKey);
    appKey = nullptr;
    return false;
  }
  return true;
}

void CAurBaseDialog::RestorePlacement()
{
  if (RightControlDown())
    return;
  HKEY appKey = nullptr, dialogKey = nullptr;
  if (!OpenDialogKey(false, appKey, dialogKey))
    return;
  LoadPlacement(dialogKey);
  ::RegCloseKey(dialogKey);
  ::RegCloseKey(appKey);
}

// The window must still exist, because its placement is asked from the system. OnEndDialog calls
// this while the window is alive.
void CAurBaseDialog::StorePlacement()
{
  if (!m_resizable || GetTag().empty())
    return;
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!::GetWindowPlacement(m_hWnd, &placement))
    return;
  m_placement = placement;
  HKEY appKey = nullptr, dialogKey = nullptr;
  if (!OpenDialogKey(true, appKey, dialogKey))
    return;
  SavePlacement(dialogKey);
  ::RegCloseKey(dialogKey);
  ::RegCloseKey(appKey);
}

namespace {

bool QueryText(HKEY key, const wchar_t *name, wchar_t (&buffer)[256])
{
  DWORD type = 0;
  // One character of the buffer is held back: of 512 bytes the query may fill 510. Registry text
  // need not end in a null, and the zeroed last character guarantees one. Longer text fails the
  // query.
  DWORD size = sizeof(buffer) - sizeof(wchar_t);
  std::memset(buffer, 0, sizeof buffer);
  return ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size) ==
             ERROR_SUCCESS &&
         type == REG_SZ;
}

// The byte count includes the terminator, as REG_SZ requires: "10,20" is 5 characters and is
// written as 12 bytes.
void SetRegText(HKEY key, const wchar_t *name, const std::wstring &text)
{
  ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

} // namespace

void CAurBaseDialog::LoadPlacement(HKEY key)
{
  wchar_t buffer[256];
  // Starting from the current values lets damaged text do partial work: "10,20" replaces left and
  // top, while right and bottom keep what they had.
  long values[4] = {m_placement.rcNormalPosition.left, m_placement.rcNormalPosition.top,
                    m_placement.rcNormalPosition.right, m_placement.rcNormalPosition.bottom};
  if (QueryText(key, L"Position", buffer)) {
    std::swscanf(buffer, L"%ld,%ld,%ld,%ld", &values[0], &values[1], &values[2], &values[3]);
    m_placement.rcNormalPosition = RECT{static_cast<LONG>(values[0]), static_cast<LONG>(values[1]),
                                        static_cast<LONG>(values[2]), static_cast<LONG>(values[3])};
  }
  DWORD type = 0, show = 0, size = sizeof show;
  if (::RegQueryValueExW(key, L"ShowCmd", nullptr, &type, reinterpret_cast<BYTE *>(&show), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD)
    return;
  m_placement.showCmd = show;
  for (auto [name, point] : {std::pair{L"MinPoint", &m_placement.ptMinPosition},
                             std::pair{L"MaxPoint", &m_placement.ptMaxPosition}}) {
    long xy[2] = {point->x, point->y};
    if (QueryText(key, name, buffer)) {
      std::swscanf(buffer, L"%ld,%ld", &xy[0], &xy[1]);
      *point = POINT{static_cast<LONG>(xy[0]), static_cast<LONG>(xy[1])};
    }
  }
}

void CAurBaseDialog::SavePlacement(HKEY key)
{
  const RECT &r = m_placement.rcNormalPosition;
  SetRegText(key, L"Position", fmt::format(L"{0:d},{1:d},{2:d},{3:d}", r.left, r.top, r.right, r.bottom));
  // A normal window leaves no ShowCmd value, and reading then keeps the show state m_placement
  // already has.
  if (m_placement.showCmd == SW_SHOWNORMAL) {
    ::RegDeleteValueW(key, L"ShowCmd");
  } else {
    const DWORD show = m_placement.showCmd;
    ::RegSetValueExW(key, L"ShowCmd", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&show), sizeof show);
  }
  const DWORD style = static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE));
  if (style & WS_MINIMIZEBOX)
    SetRegText(key, L"MinPoint",
               fmt::format(L"{0:d},{1:d}", m_placement.ptMinPosition.x, m_placement.ptMinPosition.y));
  if (style & WS_MAXIMIZEBOX)
    SetRegText(key, L"MaxPoint",
               fmt::format(L"{0:d},{1:d}", m_placement.ptMaxPosition.x, m_placement.ptMaxPosition.y));
}

bool CAurBaseDialog::OnInitDialog()
{
  if (!IsShowUIEnabled())
    m_initialShow = SW_HIDE;
  m_content->PropagateNesting(4, 0);
  // The caches are filled before anything measures the window, since ClientToWindowSize depends on
  // them.
  UpdateStyleCache(static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)));
  UpdateExStyleCache(static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)));
  RestorePlacement();
  ::SetWindowTextW(m_hWnd, m_text.GetText().c_str());
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon.GetHandle()));
  CreateContent();
  // False tells the WM_INITDIALOG handler to put the focus into the content; an override that sets
  // the focus itself returns true.
  return false;
}

void CAurBaseDialog::OnEndDialog()
{
  if (::IsWindow(m_hWnd))
    StorePlacement();
}

// A failed validation leaves the dialog open and the end code untouched. Otherwise the code is set
// before OnAccept runs, and the loop notices it once the current message is done. Outside a modal
// loop the window is only hidden, not destroyed, and can be shown again.
bool CAurBaseDialog::OnOK()
{
  if (!Validate())
    return false;
  m_endCode.store(IDOK);
  if (!m_inModalLoop && ::IsWindow(m_hWnd))
    ::ShowWindow(m_hWnd, SW_HIDE);
  OnAccept();
  OnEndDialog();
  return true;
}

// Unlike OnOK, this skips Validate and OnAccept, so cancelling cannot be refused; the placement is
// still stored.
void CAurBaseDialog::OnCancel()
{
  m_endCode.store(IDCANCEL);
  if (!m_inModalLoop && ::IsWindow(m_hWnd))
    ::ShowWindow(m_hWnd, SW_HIDE);
  OnEndDialog();
}

void CAurBaseDialog::OnIgnore()
{
  m_endCode.store(IDIGNORE);
  if (!m_inModalLoop && ::IsWindow(m_hWnd))
    ::ShowWindow(m_hWnd, SW_HIDE);
  OnEndDialog();
}

void CAurBaseDialog::ShowHelp(int id)
{
  if (IConsole *frame = GetAppContext()->GetMainFrame())
    frame->ShowHelp(id);
}

void CAurBaseDialog::CreateContent()
{
  m_content->Create(m_hWnd);
  ::SetEvent(m_contentCreated);
}

// m_content keeps its value: the destructor still uses the object after the window has gone.
void CAurBaseDialog::DestroyContent()
{
  m_content->DestroyWindow();
}

bool CAurBaseDialog::IsDialogMessage(MSG *msg)
{
  // With the mnemonic check on, an Alt character that the content does not handle bypasses the
  // system's dialog handling, and the loop dispatches it as an ordinary message.
  if (msg->message == WM_SYSCHAR && m_mnemonicCheck && !m_content->HandleMnemonic(LOWORD(msg->wParam)))
    return false;
  return ::IsDialogMessageW(m_hWnd, msg) == TRUE;
}

// True means the message is used up and the loop drops it. Action accelerators are tried for any
// key-down the loop receives, the remaining rules only for messages to windows inside the dialog.
bool CAurBaseDialog::PreTranslateDialogMessage(MSG *msg)
{
  bool translated = false;
  if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN)
    translated = TranslateActionAccelerator(msg, msg->hwnd);
  if (!::IsChild(m_hWnd, msg->hwnd))
    return translated;
  if (translated)
    return true;
  switch (msg->message) {
  case WM_KEYDOWN:
  case WM_KEYUP:
  case WM_SYSKEYDOWN:
  case WM_SYSKEYUP: {
    // Holding Shift and Control makes the dialog translucent, 60 of 255. Key-up messages pass here
    // too, so releasing either key restores 255. Controls that want all keys or hold a text
    // selection are exempt, because they use such key combinations themselves.
    if (m_seeThrough) {
      int alpha = 255;
      if (::GetKeyState(VK_SHIFT) < 0 && ::GetKeyState(VK_CONTROL) < 0) {
        const LRESULT code = ::SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, 0);
        if (!(code & (DLGC_WANTALLKEYS | DLGC_HASSETSEL)))
          alpha = 60;
      }
      SetOpacity(alpha);
    }
    // With Escape switched off the key is swallowed here, before the system's dialog handling
    // would turn it into IDCANCEL.
    if (msg->wParam == VK_ESCAPE)
      return !m_escapeEnabled;
    return false;
  }
  default:
    return false;
  }
}

void CAurBaseDialog::SetOpacity(int alpha)
{
  // Values outside the range are limited, so 300 counts as 255, which means opaque and removes the
  // layered style. Without a window only the value is kept.
  alpha = std::clamp(alpha, 0, 255);
  if (alpha == m_alpha)
    return;
  m_alpha = alpha;
  if (!::IsWindow(m_hWnd))
    return;
  // Only the layered bit changes: the sizing frame is the dialog's own.
  const LONG ex = ::GetWindowLongW(m_hWnd, GWL_EXSTYLE);
  if (alpha == 255) {
    ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, ex & ~WS_EX_LAYERED);
  } else {
    ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    ::SetLayeredWindowAttributes(m_hWnd, 0, static_cast<BYTE>(alpha), LWA_ALPHA);
  }
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// The previous default loses its mark first, so two buttons never show it together. A null button
// only clears the default.
void CAurBaseDialog::SetDefaultButton(IAurPushButton *button)
{
  if (m_defaultButton)
    m_defaultButton->SetDefault(false);
  m_defaultButton = button;
  if (!button)
    return;
  const int id = DefaultIdOf(button);
  if (::GetDlgItem(m_hWnd, id))
    ::SendMessageW(m_hWnd, DM_SETDEFID, static_cast<WPARAM>(id), 0);
  button->SetDefault(true);
}

// The dialog finds its default button by id, so the id must lead to this very window. If another
// child answers to it, the search starts at 0x7A00: with 0x7A00 and 0x7A01 taken, the button
// becomes 0x7A02. Callers must use the returned id, as the native one may have changed. A button
// without a window, or not a direct child, keeps its id.
int CAurBaseDialog::DefaultIdOf(IAurPushButton *button)
{
  int id = button ? button->GetId() : 0;
  auto *window = dynamic_cast<IAurWindow *>(button);
  HWND hwnd = window ? window->GetHwnd() : nullptr;
  if (!::IsWindow(m_hWnd) || !::IsWindow(hwnd) || ::GetParent(hwnd) != m_hWnd || ::GetDlgItem(m_hWnd, id) == hwnd)
    return id;
  // Another control answers to the id (the labels' 0): the button gets one no control has.
  for (id = kFirstFreeDefaultId; ::GetDlgItem(m_hWnd, id); ++id) {
  }
  ::SetWindowLongPtrW(hwnd, GWLP_ID, id);
  return id;
}

void CAurBaseDialog::ClearDefaultButton()
{
  if (m_defaultButton)
    m_defaultButton->SetDefault(false);
  m_defaultButton = nullptr;
  ::SendMessageW(m_hWnd, DM_SETDEFID, static_cast<WPARAM>(-1), 0);
}

// The window must exist already. The end code is cleared so that a dialog hidden by an earlier OK
// or Cancel counts as open again. Placing over the parent does not recentre a remembered rectangle
// that is large enough.
BOOL CAurBaseDialog::ShowModeless(bool overParent)
{
  m_endCode.store(0);
  if (overParent)
    PlaceWindow(::GetParent(m_hWnd), false);
  m_placement.showCmd = SW_SHOWNORMAL;
  return ::SetWindowPlacement(m_hWnd, &m_placement);
}

void CAurBaseDialog::OnSizeMessage()
{
  RECT rect{};
  ::GetClientRect(m_hWnd, &rect);
  InvalidateLayout();
  m_content->Measure();
  m_content->Arrange(rect, 0);
  if (m_templateId == kResizableTemplate) {
    // The window rectangle is in screen coordinates and serves only for the grip's size. In a
    // client area of 400 by 300, a grip of 16 by 16 goes to 384,284, at the bottom of the order so
    // that it does not cover the content.
    if (HWND grip = ::GetDlgItem(m_hWnd, kSizeGripId)) {
      RECT g{};
      ::GetWindowRect(grip, &g);
      ::SetWindowPos(grip, HWND_BOTTOM, rect.right - (g.right - g.left), rect.bottom - (g.bottom - g.top), 0,
                     0, SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
}

BOOL CAurBaseDialog::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                          LRESULT &lResult, DWORD)
{
  lResult = 0;
  switch (uMsg) {
  case WM_NOTIFY: {
    const auto *header = reinterpret_cast<const NMHDR *>(lParam);
    if (header && header->code == static_cast<UINT>(TTN_GETDISPINFOW)) {
      // The tooltip's user data names the window that supplies the text, and the request goes
      // there. Without a valid one it is reflected like other notifications.
      HWND target = reinterpret_cast<HWND>(::GetWindowLongPtrW(header->hwndFrom, GWLP_USERDATA));
      if (::IsWindow(target)) {
        lResult = ::SendMessageW(target, WM_APP + 10, wParam, lParam);
        return TRUE;
      }
    }
    break;
  }
  case WM_SIZE:
    OnSizeMessage();
    return TRUE;
  case WM_GETMINMAXINFO: {
    auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
    // Nothing is measured here, so the limit follows the last layout, and the user cannot shrink
    // the dialog below what its content asked for.
    const SIZE size = ClientToWindowSize(m_content->GetDesiredSize());
    if (info)
      info->ptMinTrackSize = POINT{size.cx, size.cy};
    return TRUE;
  }
  case WM_COMMAND: {
    const WORD code = HIWORD(wParam);
    const WORD id = LOWORD(wParam);
    if (code == 0 && id == IDOK) {
      // Enter presses the default button without moving the focus. Moving it there first lets an
      // edit field receive WM_KILLFOCUS before validation; if OnOK refuses, the focus returns to
      // where it was.
      HWND previous = ::GetFocus();
      if (lParam)
        ::SetFocus(reinterpret_cast<HWND>(lParam));
      if (!OnOK() && previous)
        ::SetFocus(previous);
      return TRUE;
    }
    if (code == 0 && id == IDCANCEL) {
      OnCancel();
      return TRUE;
    }
    // Code 1 without a control handle marks an accelerator; without an action handler it falls
    // through to the reflection below.
    if (code == 1 && !lParam) {
      if (IActionHandler *handler = GetActionHandler()) {
        handler->ExecuteCommand(id);
        return TRUE;
      }
    }
    break;
  }
  case WM_AUR_TRANSLATE_ACCELERATOR: {
    IActionHandler *handler = GetActionHandler();
    lResult = handler && handler->TranslateAccelerator(reinterpret_cast<MSG *>(lParam)) ? 2 : 0;
    return TRUE;
  }
  case WM_APP + 21: {
    IActionHandler *handler = GetActionHandler();
    lResult = handler && handler->ExecuteCommand(static_cast<int>(lParam)) ? 1 : 0;
    return TRUE;
  }
  case WM_AUR_ASYNC_EXECUTE:
    aur::ExecuteAsyncMessage(hWnd, lParam);
    return TRUE;
  case WM_SHOWWINDOW:
    if (wParam) {
      // The window is placed first, so that OnShow already finds it at its final position.
      PlaceBeforeShown();
      OnShow();
    }
    return TRUE;
  case WM_INITDIALOG:
    if (!OnInitDialog())
      m_content->SetFocus();
    if (CAurTheme::Instance().IsAppThemed())
      CAurTheme::Instance().EnableThemeDialogTexture(hWnd, ETDT_ENABLE);
    // A zero result tells the dialog manager that the focus has been set, so it does not choose a
    // control itself.
    lResult = 0;
    return TRUE;
  case WM_STYLECHANGED: {
    const auto *styles = reinterpret_cast<const STYLESTRUCT *>(lParam);
    const int which = static_cast<int>(static_cast<LONG_PTR>(wParam));
    if (!styles || (which != GWL_EXSTYLE && which != GWL_STYLE))
      break;
    if (which == GWL_EXSTYLE)
      UpdateExStyleCache(styles->styleNew);
    else
      UpdateStyleCache(styles->styleNew);
    return TRUE;
  }
  case WM_DESTROY:
    // Destroyed under a running loop (its owner went): nothing could end the run any more.
    if (m_inModalLoop) {
      int running = 0;
      // The exchange succeeds only while the code is still 0, so a result such as IDOK that was
      // set earlier is not turned into a cancel.
      m_endCode.compare_exchange_strong(running, IDCANCEL);
    }
    DestroyContent();
    aur::DiscardAsyncClosures(hWnd);
    return FALSE;
  case WM_CLOSE:
    // Closing counts as cancelling and does not destroy the window: a modal run does that after
    // its loop, and a modeless dialog is just hidden.
    OnCancel();
    return TRUE;
  case WM_HELP:
    OnHelp();
    lResult = 1;
    return TRUE;
  default:
    break;
  }
  // Control notifications go back to the controls that sent them.
  BOOL handled = TRUE;
  lResult = ReflectNotifications(uMsg, wParam, lParam, handled);
  return handled;
}
