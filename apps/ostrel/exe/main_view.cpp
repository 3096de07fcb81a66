/*
 * Connects to an Ostrel device through a gateway the user picks, shows its status and current
 * mode, and opens the dialog that sends it new mode data. Connecting queues one sequence of reads;
 * once the version is accepted, a second one, a pause and two reads, is queued again after every
 * success. The commands fill members of the impl on the session's worker, and completions are
 * posted to the window's thread, which updates the fields. A queued sequence therefore has to be
 * done before its session or those members go.
 */
#include "apps/ostrel/exe/main_view.h"

#include "apps/ostrel/core/device_commands.h"
#include "apps/ostrel/exe/send_dialog.h"
#include "cdf/dlg/select_gw.h"
#include "cdf/mode_sessions.h"
#include "discovery/discovery_service.h"
#include "discovery/session_discovery.h"
#include "framework/app_context.h"
#include "framework/bars.h"
#include "framework/log_mgr.h"
#include "framework/path.h"
#include "framework/string_resource.h"
#include "framework/text.h"
#include "taskview/comms_dialog.h"
#include "ui/controls/button.h"
#include "ui/controls/edit.h"
#include "ui/core/async_lambda.h"
#include "ui/core/dialogs/msg_box.h"
#include "ui/core/ui_builder.h"

#include <atlbase.h>
#include <atomic>
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <iostream>
#include <objbase.h>
#include <oleauto.h>

namespace OT::exe {

namespace {

constexpr const char *kServiceType = "_aurik-gw-can._udp";
constexpr UINT kTitleId = 12013;
constexpr UINT kNotInstalledId = 12026;
constexpr UINT kNotInstalledDetailId = 12027;
constexpr UINT kEnableFailedId = 12028;
constexpr UINT kEnableFailedDetailId = 12029;
constexpr UINT kVersionMismatchId = 12030;
constexpr UINT kStatusTextMessage = WM_APP + 42;
constexpr uint16_t kBaseAddress = 0xE8;
constexpr uint32_t kConnectionParameter = 3000;
constexpr DWORD kAnyContext =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

using Sequence = aur::cdf::CSequence<aur::cdf::ISmallDeviceModeCommand>;

// The service type as the discovery service's methods take it.
ATL::CComBSTR ServiceTypeText()
{
  // CComBSTR copies the text, so the temporary wide string may go, and it frees its copy when the
  // caller's expression ends.
  return ATL::CComBSTR(aur::Utf8ToWide(kServiceType).c_str());
}

// Indexed by Field, so both lists need the same order. The assertion below catches a different
// count, not two names swapped.
const char *const kFieldNames[] = {
    "EditRefSync",       "EditNumStates", "EditNumCycles",     "EditNumCams",       "EditSyncSource",
    "EditSyncRange",     "EditCamRange1", "EditCamRange2",     "EditCamRange3",     "EditCamRange4",
    "EditSpeedMode",     "EditRPM",       "EditSpeedKnobPos1", "EditSpeedKnobPos2", "EditSpeedKnobPos3",
    "EditSpeedKnobPos4", "EditDebug"};
// The numbered fields have an enumerator for the first of four, and the next one skips the rest:
// CamRange1 is 6, so SpeedMode is 10; SpeedKnobPos1 is 12, so Debug is 16 and the count 17.
enum Field
{
  RefSync,
  NumStates,
  NumCycles,
  NumCams,
  SyncSource,
  SyncRange,
  CamRange1,
  SpeedMode = CamRange1 + 4,
  Rpm,
  SpeedKnobPos1,
  Debug = SpeedKnobPos1 + 4,
  FieldCount
};
static_assert(FieldCount == std::size(kFieldNames));

} // namespace

struct CMainView::impl
{
  CMainView *view;
  std::unique_ptr<CDefaultUIBuilder> builder;
  CAurButton *ButtonConnect = nullptr;
  CAurButton *ButtonSend = nullptr;
  CAurEdit *fields[FieldCount] = {};
  std::string gatewayName;
  uint8_t canBus = 0;
  uint8_t bitRate = 0;
  IAurDiscoveryService2 *discovery = nullptr;
  std::unique_ptr<aur::cdf::CSmallDeviceModeSession> session;
  // Both sequences are built once and queued again for later connects and polls; their commands
  // keep pointers to the members below.
  Sequence connectSequence{aur::cstring("connect")};
  Sequence stateSequence{aur::cstring("state")};
  // A sequence never queued is never done: only queued ones are waited for.
  bool connectQueued = false;
  bool stateQueued = false;
  aur::tstring copyright;
  uint16_t version = 0;
  CStatusRecord status;
  aur::tstring modeName;
  // The mode the shown name and parameters belong to, -1 for none. CGetRefSync skips the device
  // while it equals the wanted index, and IsConnected relies on it too.
  int32_t lastIndex = -1;
  CParameterBlock parameters;
  std::atomic<bool> sending{false};
  // Counts the sessions made: a result of an earlier session than the current one is dropped.
  uint32_t generation = 0;
  // Closures posted by the session's worker do nothing once the view is gone.
  std::shared_ptr<int> alive = std::make_shared<int>(0);

  explicit impl(CMainView *owner) : view(owner)
  {
    // Comes first, since UpdateButtons uses the button pointers it fills in.
    InitialiseUI();
    UpdateButtons();
    connectSequence.Add(std::make_unique<cmd::CGetVersion>(&version));
    connectSequence.Add(std::make_unique<cmd::CGetCopyright>(&copyright));
    // Has to stand before CGetRefSync, which takes the wanted mode from the ModeIndex this command
    // fills.
    connectSequence.Add(std::make_unique<cmd::CGetStatus>(&status));
    connectSequence.Add(
        std::make_unique<cmd::CGetRefSync>(&lastIndex, &status.ModeIndex, &modeName, &parameters));
    // The pause leads the sequence, so a poll that queues the next one cannot flood the device
    // with reads.
    stateSequence.Add(std::make_unique<aur::cdf::CDelayT<aur::cdf::ISmallDeviceModeCommand>>(
        std::chrono::milliseconds(250)));
    stateSequence.Add(std::make_unique<cmd::CGetStatus>(&status));
    stateSequence.Add(
        std::make_unique<cmd::CGetRefSync>(&lastIndex, &status.ModeIndex, &modeName, &parameters));
    // The result is not needed: a failure has been shown in a message box, and the view works on
    // without this discovery.
    StartHeskDiscovery();
    aur::cdf::CDiscovery::Instance().Start({kServiceType}, true, false);
  }

  ~impl()
  {
    // Cancelled before the waits, so that neither has to sit out a whole sequence.
    connectSequence.SetCancelled(true);
    stateSequence.SetCancelled(true);
    // The worker may be waiting on this thread (a comms warning): it is told to give up, and
    // the wait keeps serving its requests.
    if (session && (connectQueued || stateQueued))
      session->SuppressErrors();
    if (connectQueued)
      aur::cdf::dlg::WaitDoneServing(connectSequence);
    if (stateQueued)
      aur::cdf::dlg::WaitDoneServing(stateSequence);
    aur::cdf::CDiscovery::Instance().Stop();
    StopHeskDiscovery();
    // Done by hand because members are destroyed in reverse order: the sequences, declared after
    // the session, would go before it.
    session.reset();
  }

  void InitialiseUI()
  {
    builder = std::make_unique<CDefaultUIBuilder>(L"ot_exe_mainview.ui", view, nullptr);
    view->SetPreferredWidth(400 + 2 * ::GetSystemMetrics(SM_CXFRAME));
    ButtonConnect = builder->Require<CAurButton>("ButtonConnect");
    ButtonSend = builder->Require<CAurButton>("ButtonSend");
    for (size_t i = 0; i < FieldCount; ++i)
      fields[i] = builder->Require<CAurEdit>(kFieldNames[i]);
    ButtonConnect->ClickEvent.Add(
        new aur::CEventHandlerImplT<impl, CWin32Args>(this, &impl::OnConnectClicked));
    ButtonSend->ClickEvent.Add(new aur::CEventHandlerImplT<impl, CWin32Args>(this, &impl::OnSendClicked));
    view->SetFocusChild(ButtonConnect);
  }

  void OnConnectClicked(const CWin32Args &) { Connect(); }
  void OnSendClicked(const CWin32Args &) { Send(); }

  // A session alone is not enough, a mode must have been read as well. After a send the index is
  // -1, so this stays false until the next poll has read the mode.
  bool IsConnected() const { return session && lastIndex >= 0; }

  void UpdateButtons()
  {
    ButtonConnect->SetEnabled(!IsConnected());
    ButtonSend->SetEnabled(IsConnected() && !sending);
  }

  // Callers make sure that no queued sequence still runs. The old session goes before the new one
  // is made, and the raised generation drops whatever completions of the old one are still posted.
  void CreateSession(bool interactive)
  {
    ++generation;
    session.reset();
    session = std::make_unique<aur::cdf::CSmallDeviceModeSession>(
        gatewayName, canBus, kBaseAddress, kConnectionParameter, bitRate, interactive, false);
  }

  void Disconnect()
  {
    // Nothing of the session is queued now: both sequences have reported.
    ++generation;
    session.reset();
    connectQueued = stateQueued = false;
  }

  // The session's completion, on its worker: handed to the view's thread, dropped once the
  // view is gone.
  aur::cdf::CSession<aur::cdf::ISmallDeviceModeCommand>::Callback Completion(void (impl::*done)(bool))
  {
    // Window, token and generation are taken here, on the view's thread; the worker uses these
    // copies and does not read the members.
    const HWND window = view->GetHwnd();
    std::weak_ptr<int> token = alive;
    const uint32_t made = generation;
    return [this, window, token, done, made](bool failed) {
      if (!::IsWindow(window))
        return;
      aur::PostAsyncLambda(window, [this, token, done, made, failed] {
        // The token is tested first, because the generation is read through this, which is valid
        // only while the view lives.
        if (token.expired() || made != generation)
          return;
        (this->*done)(failed);
        // Follows the handler, so a Disconnect made in there enables the Connect button again.
        UpdateButtons();
      });
    };
  }

  void Connect()
  {
    aur::cdf::CSelectGW select(aur::tstring(), 0, 6, false);
    if (select.DoModal(view->GetHwnd()) != IDOK)
      return;
    gatewayName = select.GetSelectedGateway();
    canBus = select.GetCanBusIndex();
    bitRate = select.GetBitRateIndex();
    // Stays disabled until the completion updates the buttons, so a second connect cannot start
    // meanwhile.
    ButtonConnect->SetEnabled(false);
    // Must come before Completion, which records the generation; a session made afterwards would
    // raise it and the result would be dropped.
    CreateSession(true);
    connectQueued = stateQueued = false;
    version = 0;
    copyright.clear();
    connectQueued = true;
    session->Queue(&connectSequence, Completion(&impl::OnConnectDone));
  }

  void OnConnectDone(bool failed)
  {
    if (failed) {
      Disconnect();
      return;
    }
    // Integer division accepts versions 10 to 19: 12 gives 1, while 9 gives 0 and 20 gives 2.
    const bool accepted = version / 10 == 1;
    const aur::tstring text = accepted ? copyright : aur::LoadString(kVersionMismatchId);
    ShowStatusWhole(text);
    // Sent, not posted: the call returns after the window has handled it, so the pointer into this
    // local text is valid throughout.
    if (HWND main = ::GetAppContext()->GetMainWindow())
      ::SendMessageW(main, kStatusTextMessage, 0, reinterpret_cast<LPARAM>(text.c_str()));
    ShowFields();
    if (accepted)
      QueueStateSequence();
    else
      Disconnect();
  }

  // Does nothing without a session or during a send, so callers need not check. The next poll is
  // queued from the completion of the last, which keeps them from piling up.
  void QueueStateSequence()
  {
    if (!session || sending)
      return;
    stateQueued = true;
    session->Queue(&stateSequence, Completion(&impl::OnStateDone));
  }

  void OnStateDone(bool failed)
  {
    // A poll that ended while the send dialog holds the session is not the dialog's business:
    // the poll starts again once the dialog has closed.
    if (sending)
      return;
    if (failed) {
      Disconnect();
      return;
    }
    // The fields are filled before the next poll is queued, while no worker is writing the values
    // they come from.
    ShowFields();
    QueueStateSequence();
  }

  // The edit's own text, which it shows (SetText would set only the layout's caption key).
  void SetField(Field field, const aur::tstring &text) { fields[field]->SetEditText(text); }

  // Reads the members the commands fill, so it must run on the view's thread with no sequence
  // under way.
  void ShowFields()
  {
    SetField(Rpm, fmt::format(L"{}", status.Rpm));
    SetField(SpeedMode, fmt::format(L"{}", status.SpeedMode));
    for (size_t i = 0; i < 4; ++i)
      SetField(static_cast<Field>(SpeedKnobPos1 + i), fmt::format(L"{}", status.SpeedKnobPos[i]));
    aur::tstring debug;
    // Four hex digits a word with a blank between them: 0x1234 and 1 become "1234 0001".
    for (uint16_t word : status.Debug)
      debug += (debug.empty() ? L"" : L" ") + fmt::format(L"{:04X}", word);
    SetField(Debug, debug);
    // Without a mode read, the name and parameters mean nothing yet, and their fields keep what
    // they show.
    if (lastIndex < 0)
      return;
    SetField(RefSync, modeName);
    SetField(NumStates, fmt::format(L"{}", parameters.NumStates));
    SetField(NumCycles, fmt::format(L"{:d}", parameters.NumCycles));
    SetField(NumCams, fmt::format(L"{:d}", parameters.NumCams));
    SetField(SyncSource, fmt::format(L"{:d}", parameters.SyncSource));
    SetField(SyncRange, fmt::format(L"{:d}", parameters.SyncRange));
    for (size_t i = 0; i < 4; ++i)
      SetField(static_cast<Field>(CamRange1 + i), fmt::format(L"{:d}", parameters.CamRange[i]));
  }

  void Send()
  {
    if (!session)
      return;
    // Set before the wait: a poll that completes meanwhile finds it and neither disconnects nor
    // queues another poll.
    sending = true;
    UpdateButtons();
    // The poll is given up rather than finished: its worker may be waiting on this thread
    // (a comms warning), and the wait keeps serving it.
    if (stateQueued) {
      stateSequence.SetCancelled(true);
      session->SuppressErrors();
      aur::cdf::dlg::WaitDoneServing(stateSequence);
    }
    // The dialog gets a session of its own, made without the interactive flag; the old one can go
    // because its poll has ended.
    CreateSession(false);
    stateQueued = false;
    {
      // The dialog holds a plain pointer to the session, so the block ends its life before the
      // session is replaced.
      OT::dlg::CSendRefSync dialog(RefSyncFile(), session.get());
      dialog.DoModal(view->GetHwnd());
    }
    // The flash may have changed under the same mode index, so the index is forgotten and the next
    // poll reads the mode again.
    lastIndex = -1;
    CreateSession(true);
    // Cleared ahead of the last call, which would otherwise return without restarting the poll.
    sending = false;
    UpdateButtons();
    QueueStateSequence();
  }

  // ostrel has no gateway session of its own for the frame's first pane: the status text gets
  // the bar's whole width, and the pane's tip holds the whole text for a window too narrow.
  static void ShowStatusWhole(const aur::tstring &text)
  {
    IAurStatusBar *bar = ::GetAppContext()->GetStatusBar();
    if (!bar)
      return;
    IAurStatusBarPane *gateway = bar->AddPane("gw");
    gateway->SetWidth(0);
    gateway->SetStretch(0);
    bar->AddPane("status")->SetTipText(text.c_str(), 0);
  }

  // The file in the working directory, else the one beside the program; which one is logged.
  static aur::tstring RefSyncFile()
  {
    aur::CPath file(aur::GetCurrentDirectory(), L"vesk.bin");
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    // A folder of that name counts as missing. The file beside the program is taken without such a
    // check, so the returned path need not exist.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
      file = aur::CPath(aur::GetModuleDirectory(), L"vesk.bin");
    const aur::tstring path = file.Canonicalize().GetText();
    const aur::tstring line = L"Ref/Sync modes from " + path;
    // The log manager can be absent; the line on the error stream is written either way.
    if (ILogMgr *logs = ::GetAppContext()->GetLogMgr())
      logs->Log(2, line);
    std::cerr << "ostrel: " << aur::WideToUtf8String(line) << std::endl;
    return path;
  }

  HWND BoxOwner() const
  {
    HWND main = ::GetAppContext()->GetMainWindow();
    return main ? main : ::GetDesktopWindow();
  }

  bool StartHeskDiscovery()
  {
    // Releases an earlier service first, since the pointer is overwritten below and its reference
    // would be lost.
    StopHeskDiscovery();
    void *created = nullptr;
    if (FAILED(::CoCreateInstance(__uuidof(AurDiscoveryService), nullptr, kAnyContext,
                                  __uuidof(IAurDiscoveryService2), &created)) ||
        !created) {
      aur::MsgBoxDetailIds(BoxOwner(), kNotInstalledId, kTitleId, kNotInstalledDetailId, MB_ICONINFORMATION);
      return false;
    }
    // The object was asked for under this very interface, so the cast fits. Its reference is held
    // until StopHeskDiscovery releases it, also when a call below fails.
    discovery = static_cast<IAurDiscoveryService2 *>(created);
    if (FAILED(discovery->AddServiceType(ServiceTypeText())) ||
        FAILED(discovery->EnableHeskDiscovery(TRUE))) {
      aur::MsgBoxDetailIds(BoxOwner(), kEnableFailedId, kTitleId, kEnableFailedDetailId, MB_ICONINFORMATION);
      return false;
    }
    return true;
  }

  void StopHeskDiscovery()
  {
    // Makes a second call harmless, and the one that opens StartHeskDiscovery on first use.
    if (!discovery)
      return;
    // Both calls need the object, so they precede the Release that gives up the reference.
    discovery->EnableHeskDiscovery(FALSE);
    discovery->RemoveServiceType(ServiceTypeText());
    discovery->Release();
    discovery = nullptr;
  }
};

CMainView::CMainView()
{
  SetThemeBackground(false);
  // The impl builds its controls into this view and may show message boxes, all within this call;
  // m_impl is still empty until it returns.
  m_impl = std::make_unique<impl>(this);
}

CMainView::~CMainView()
{
  // Reset in the body, while the view is still whole: the impl's destructor may wait for the
  // worker and serve its requests.
  m_impl.reset();
}

CAurButton *CMainView::GetConnectButton() const
{
  return m_impl->ButtonConnect;
}

CAurButton *CMainView::GetSendButton() const
{
  return m_impl->ButtonSend;
}

CAurEdit *CMainView::GetField(const char *name) const
{
  // Compares the characters, not the pointers, with the layout's names, for example "EditRPM"; an
  // unknown name gives null.
  for (size_t i = 0; i < FieldCount; ++i)
    if (std::string_view(kFieldNames[i]) == name)
      return m_impl->fields[i];
  return nullptr;
}

bool CMainView::IsConnected() const
{
  return m_impl->IsConnected();
}

} // namespace OT::exe
