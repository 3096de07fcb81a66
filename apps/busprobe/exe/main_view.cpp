/*
 * Shows a running capture as a list and turns the buttons into session calls. The list stores no
 * message text: it is told a row count and asks FormatItem for a row's text, which reads the
 * message from the session. New messages arrive as a count through OnRead and ShowCount, and
 * pausing holds back the list while the session goes on. The view has to leave the session before
 * the session is deleted.
 */
#include "apps/busprobe/exe/main_view.h"

#include "apps/busprobe/core/can_text.h"
#include "apps/busprobe/exe/gateway_dialog.h"
#include "cdf/messages_impl.h"
#include "framework/app_context.h"
#include "framework/string_resource.h"
#include "ui/core/async_lambda.h"
#include "ui/core/colour_convert.h"
#include "ui/core/dialogs/msg_box.h"

#include <shlwapi.h>
#include <thread>

namespace BP::exe {

namespace {

constexpr UINT kTitleId = 12016;
constexpr UINT kCountFormatId = 12046;
constexpr UINT kMessageId = 12047;
constexpr UINT kMessagesId = 12048;
constexpr UINT kPauseId = 12049;
constexpr UINT kResumeId = 12050;

// The widths add up to 560, which together with two window frame borders becomes the view's
// preferred width. The order has to match the column numbers FormatItem writes to.
const CMainView::CColumnDefault kColumns[4] = {
    {0, 12055, 120, 1},
    {1, 12056, 80, 1},
    {2, 12058, 60, 1},
    {3, 12059, 300, 10},
};

// Only a count of 1 takes the singular; 0 takes the plural. The two words are loaded at the first
// call and kept for the process.
aur::tstring CountText(uint32_t count)
{
  static const aur::tstring one = aur::LoadString(kMessageId);
  static const aur::tstring many = aur::LoadString(kMessagesId);
  return aur::FormatResource(kCountFormatId, std::to_wstring(count), count == 1 ? one : many);
}

// Shows the wait cursor while a handler runs past half a second, and only then.
class CDelayedWaitCursor
{
public:
  // A handler done in 300 ms sets the event before the 500 ms wait runs out, and the worker
  // returns without touching the cursor. After a longer one, the worker shows the wait cursor
  // until the destructor sets the event.
  CDelayedWaitCursor() : m_done(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_ui(::GetCurrentThreadId())
  {
    m_worker = std::thread([this] {
      if (::WaitForSingleObject(m_done, 500) != WAIT_TIMEOUT)
        return;
      ::AttachThreadInput(::GetCurrentThreadId(), m_ui, TRUE);
      // The cursor belongs to a thread's input state, so the worker has to be attached to the UI
      // thread's input for this to show there.
      const HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
      ::WaitForSingleObject(m_done, INFINITE);
      ::SetCursor(previous);
      ::AttachThreadInput(::GetCurrentThreadId(), m_ui, FALSE);
    });
  }
  ~CDelayedWaitCursor()
  {
    ::SetEvent(m_done);
    // The worker may still be using the event, so it has to end before the handle is closed.
    m_worker.join();
    ::CloseHandle(m_done);
  }

private:
  HANDLE m_done;
  DWORD m_ui;
  std::thread m_worker;
};

} // namespace

// The session must not be null here, though it may become null later. Handlers are added last
// because they use the controls made above.
CMainView::CMainView(CSession *session) : m_session(session)
{
  SetThemeBackground(false);
  InitialiseComponents();
  UpdateButtons();
  m_session->Read.Add(aur::MakeEventHandler(this, &CMainView::OnRead));
  m_session->Stopped.Add(aur::MakeEventHandler(this, &CMainView::OnStopped));
}

// The builder goes last, since detaching still reaches into the list.
CMainView::~CMainView()
{
  DetachSession();
  m_builder.reset();
}

// Removes the handlers by building equal ones. It is harmless to call again, as the cleared
// pointer ends a second call at once, and the other methods test that pointer before using the
// session.
void CMainView::DetachSession()
{
  if (!m_session)
    return;
  auto read = aur::MakeEventHandler(this, &CMainView::OnRead);
  m_session->Read.Remove(read, true);
  auto stopped = aur::MakeEventHandler(this, &CMainView::OnStopped);
  m_session->Stopped.Remove(stopped, true);
  m_session = nullptr;
  if (m_list)
    m_list->FillItem = nullptr;
}

const CMainView::CColumnDefault (&CMainView::ApplyColumnDefaults())[4]
{
  return kColumns;
}

void CMainView::InitialiseComponents()
{
  m_builder = std::make_unique<CDefaultUIBuilder>(L"bp_exe_mainview.ui", this, nullptr);
  int width = 2 * ::GetSystemMetrics(SM_CXFRAME);
  for (const CColumnDefault &column : ApplyColumnDefaults())
    width += column.width;
  SetPreferredWidth(width);

  m_list = m_builder->Require<CAurVirtualTreeListViewEx>("TLVEx");
  m_list->BeginUpdate();
  for (const CColumnDefault &column : ApplyColumnDefaults())
    m_list->GetColumns().Add(new CAurTreeListViewEx::CColumn(aur::LoadString(column.captionId).c_str(),
                                                             column.width, column.weight, LVCFMT_LEFT));
  m_list->EndUpdate(0);
  m_list->SetShowHeader(true);
  m_list->SetShowSelectionAlways(true);
  m_list->SetGlyphConnectors(false);
  m_list->SetFullRowSelect(true);
  m_list->SetHotTracking(false);
  m_list->SetFocusRectangle(false);
  m_list->SetAlwaysActive(true);
  m_list->SetAlternateRowColor(::ColorAdjustLuma(::GetSysColor(COLOR_WINDOW), -35, TRUE));
  CFontResource &font = m_list->GetFontResource();
  font.SetFaceName(L"Consolas");
  font.SetPitch(FIXED_PITCH);
  // FF_MODERN is 0x30, with the family in the high four bits; the shift passes the bare family
  // number 3.
  font.SetFamily(FF_MODERN >> 4);
  // Captures the view rather than the session, so m_session is read anew for each row.
  m_list->FillItem = [this](CAurTreeListViewEx::CItem *item) { FormatItem(m_session, item); };

  m_buttonPanel = m_builder->Require<CAurPanel>("ButtonPanel");
  // Ties each control name in the UI file to its member and its click handler. A new button needs
  // a row here and a state in UpdateButtons.
  struct
  {
    const char *name;
    CAurButton **button;
    void (CMainView::*handler)(const CWin32Args &);
  } buttons[] = {
      {"ButtonStart", &m_start, &CMainView::OnStartClicked},
      {"ButtonStop", &m_stop, &CMainView::OnStopClicked},
      {"ButtonPause", &m_pause, &CMainView::OnPauseClicked},
      {"ButtonSave", &m_save, &CMainView::OnSaveClicked},
      {"ButtonEmail", &m_email, &CMainView::OnEmailClicked},
  };
  for (auto &entry : buttons) {
    *entry.button = m_builder->Require<CAurButton>(entry.name);
    (*entry.button)->ClickEvent.Clear();
    (*entry.button)->ClickEvent.Add(aur::MakeEventHandler(this, entry.handler));
  }
  SetFocusChild(m_start);
}

// Saving and mailing need a finished capture that holds messages; stopping and pausing need a
// running one.
void CMainView::UpdateButtons()
{
  const bool capturing = m_session && m_session->IsCapturing();
  const bool held = m_session && m_session->HasMessages();
  m_start->SetEnabled(!capturing);
  m_stop->SetEnabled(capturing);
  m_pause->SetEnabled(capturing);
  m_save->SetEnabled(!capturing && held);
  m_email->SetEnabled(!capturing && held);
}

// While paused the list keeps its old row count although m_shown goes on growing. Paused at 500
// rows and resumed at 800, it gets 800 rows and scrolls to row 799.
void CMainView::UpdatePauseState(bool setLabel)
{
  if (setLabel)
    m_pause->SetText(aur::LoadString(m_paused ? kResumeId : kPauseId).c_str());
  if (!m_paused && m_list->GetHwnd()) {
    ::SendMessageW(m_list->GetHwnd(), LVM_SETITEMCOUNT, m_shown, 0);
    ::SendMessageW(m_list->GetHwnd(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(m_shown) - 1, FALSE);
  }
}

// Sent, not posted: the caller's text is often a temporary that lives only until this call
// returns.
void CMainView::SetStatus(const wchar_t *text)
{
  ::SendMessageW(::GetAppContext()->GetMainWindow(), aur::cdf::WM_CDF_STATUS_TEXT, 0,
                 reinterpret_cast<LPARAM>(text));
}

void CMainView::OnStartClicked(const CWin32Args &)
{
  if (!m_session)
    return;
  // Cancel or a failed save leaves the held messages alone. Discard and a good save go on to clear
  // the view and the session.
  if (m_session->IsModified()) {
    const int answer = AskToSave(m_hWnd, kTitleId);
    if (answer == IDCANCEL)
      return;
    if (answer == IDYES && !m_session->Save())
      return;
    if (m_list->GetHwnd())
      ::SendMessageW(m_list->GetHwnd(), LVM_SETITEMCOUNT, 0, 0);
    m_shown = 0;
    m_paused = false;
    SetStatus(L"");
    UpdatePauseState(true);
  }
  // Cleared before the gateway dialog opens, so cancelling that dialog does not bring the old
  // messages back.
  m_session->Clear();
  m_start->SetEnabled(false);
  int result = IDCANCEL;
  {
    BP::dlg::CGateway dialog;
    result = dialog.DoModal(m_hWnd);
  }
  // The modal dialog runs its own message loop, during which the view can be detached, so the
  // pointer is tested again. The chosen values are statics and outlive the dialog.
  if (result == IDOK && m_session) {
    SetStatus(CountText(0).c_str());
    m_session->Start(BP::dlg::CGateway::s_Gateway, BP::dlg::CGateway::s_CANBus,
                     BP::dlg::CGateway::s_CANBusRate);
  }
  UpdateButtons();
  CAurButton *focus = m_session && m_session->IsCapturing() ? m_stop : m_start;
  focus->SetFocus();
}

void CMainView::OnStopClicked(const CWin32Args &)
{
  if (m_session)
    m_session->Stop();
  SetStatus(L"");
}

// Pauses the display only; the session is not told and keeps receiving.
void CMainView::OnPauseClicked(const CWin32Args &)
{
  m_paused = !m_paused;
  UpdatePauseState(true);
  UpdateButtons();
}

void CMainView::OnSaveClicked(const CWin32Args &)
{
  if (m_session)
    m_session->Save();
  UpdateButtons();
}

void CMainView::OnEmailClicked(const CWin32Args &)
{
  if (m_session)
    m_session->Email();
  UpdateButtons();
}

void CMainView::OnRead(const CSession::CReadEventArgs &args)
{
  // The session may report while the view has no window yet or no longer has one.
  if (!m_hWnd || !::IsWindow(m_hWnd))
    return;
  // The session already tells at most once per screen frame, on this thread: shown at once,
  // without a posted closure that a full queue could refuse.
  ShowCount(args.To);
}

// The status text keeps counting during a pause, while UpdatePauseState holds the list back. The
// pause button's label has not changed, hence false.
void CMainView::ShowCount(uint32_t count)
{
  m_shown = count;
  SetStatus(CountText(count).c_str());
  UpdatePauseState(false);
  UpdateButtons();
}

void CMainView::OnStopped(const CStatusTextArgs &)
{
  CDelayedWaitCursor cursor;
  // Cleared before the update, so that rows received during a pause appear once the capture ends.
  m_paused = false;
  UpdatePauseState(true);
  UpdateButtons();
  // The stop button has just been disabled, so the focus moves to Save when there is something to
  // save and to Start otherwise.
  CAurButton *focus = m_session && m_session->HasMessages() ? m_save : m_start;
  if (m_hWnd)
    focus->SetFocus();
}

void CMainView::PostToUI(std::function<void()> function)
{
  aur::PostAsyncLambda(m_hWnd, std::move(function));
}

// The row number is the message's index in the session. A row the session has no message for is
// left as it is, which covers a list that asks after the messages are gone.
void CMainView::FormatItem(CSession *session, CAurTreeListViewEx::CItem *item)
{
  if (!session)
    return;
  const aur::CAN::CMsg *msg = session->GetMessage(static_cast<uint32_t>(item->GetRow()));
  if (!msg)
    return;
  item->SetText(aur::CAN::FormatTime(msg->time), 0);
  item->SetText(aur::CAN::FormatId(*msg), 1);
  item->SetText(aur::CAN::FormatLength(msg->length), 2);
  item->SetText(aur::CAN::FormatData(msg->length, msg->data, L' '), 3);
}

} // namespace BP::exe
