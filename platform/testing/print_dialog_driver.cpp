/*
 * Answers a modal print dialog from a thread timer, whose callback runs inside the dialog's own
 * message loop. The constructor starts the timer, each tick looks for the dialog among the current
 * thread's windows, and the first one found is read, recorded and answered in one go. The callback
 * gets no user data and reaches the object through a global pointer, so only one driver can be
 * active at a time.
 */
#include "platform/testing/print_dialog_driver.h"

namespace aur::testing {

namespace {

// The print dialog's items.
constexpr int kPrinterList = 0x3E8;
constexpr int kFileName = 0x3EA;
constexpr int kStatus = 0x3EB;
constexpr int kPages = 0x422;
constexpr int kFrom = 0x480;
constexpr int kTo = 0x481;
constexpr int kCopies = 0x482;

CPrintDialogDriver *g_driver = nullptr;

std::wstring ItemText(HWND list, int index)
{
  const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0)
    return {};
  // One character more than the length, for the terminator that LB_GETTEXT writes; the resize
  // below drops it.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

BOOL CALLBACK FindPrintDialog(HWND window, LPARAM found)
{
  wchar_t name[32] = {};
  wchar_t caption[32] = {};
  GetClassNameW(window, name, 32);
  GetWindowTextW(window, caption, 32);
  if (std::wstring(name) == L"#32770" && std::wstring(caption) == L"Print" && IsWindowVisible(window)) {
    *reinterpret_cast<HWND *>(found) = window;
    // FALSE ends the enumeration, so the first match is the one handed back through the LPARAM.
    return FALSE;
  }
  return TRUE;
}

} // namespace

CPrintDialogDriver::CPrintDialogDriver(PrintDialogChoice choice) : m_choice(std::move(choice))
{
  g_driver = this;
  m_timer = SetTimer(nullptr, 0, 20, &CPrintDialogDriver::OnTimer);
}

CPrintDialogDriver::~CPrintDialogDriver()
{
  if (m_timer)
    KillTimer(nullptr, m_timer);
  g_driver = nullptr;
}

void CALLBACK CPrintDialogDriver::OnTimer(HWND, UINT, UINT_PTR, DWORD)
{
  if (!g_driver || g_driver->m_seen.shown)
    return;
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindPrintDialog, reinterpret_cast<LPARAM>(&dialog));
  if (dialog)
    g_driver->Answer(dialog);
}

void CPrintDialogDriver::Answer(HWND dialog)
{
  // Set before anything is sent: if a message below or the shown callback lets the timer tick
  // again, OnTimer sees the flag and does not answer twice.
  m_seen.shown = true;
  HWND list = GetDlgItem(dialog, kPrinterList);
  const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i)
    m_seen.printers.push_back(ItemText(list, i));
  const int selected = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
  m_seen.selected = selected >= 0 ? ItemText(list, selected) : L"";
  wchar_t status[256] = {};
  GetDlgItemTextW(dialog, kStatus, status, 256);
  m_seen.status = status;
  if (m_choice.shown)
    m_choice.shown(dialog);
  int choice = -1;
  // rfind at position 0 tests only the start of an item. The loop runs on after a match, so the
  // last one wins: "PDF" against "PDF A" and "PDF B" gives index 1. An empty name skips the loop,
  // and like a name without a match it leaves -1, which cancels.
  for (int i = 0; i < count && !m_choice.printer.empty(); ++i)
    if (m_seen.printers[static_cast<size_t>(i)].rfind(m_choice.printer, 0) == 0)
      choice = i;
  if (choice < 0) {
    SendMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    return;
  }
  m_seen.chosen = true;
  // As a click on the item does: the selection, then its notification.
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(choice), 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kPrinterList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  if (!m_choice.file.empty())
    SetDlgItemTextW(dialog, kFileName, m_choice.file.c_str());
  if (m_choice.copies)
    SetDlgItemInt(dialog, kCopies, static_cast<UINT>(*m_choice.copies), FALSE);
  if (m_choice.pages) {
    // A click rather than a set state, so that the dialog reacts to the change before the two
    // numbers are written.
    SendMessageW(GetDlgItem(dialog, kPages), BM_CLICK, 0, 0);
    SetDlgItemInt(dialog, kFrom, static_cast<UINT>(m_choice.pages->first), FALSE);
    SetDlgItemInt(dialog, kTo, static_cast<UINT>(m_choice.pages->second), FALSE);
  }
  SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

} // namespace aur::testing
