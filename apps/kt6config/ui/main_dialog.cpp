/*
 * Shows the configuration a session has read from the device, lets the user edit it and sends it
 * back. OnInitDialog starts the session; its gateway event makes OnNotify request a read, and the
 * event for the finished read brings the record into the controls through UpdateControls. From
 * then on the edits live in the controls, except for the pairs, which are changed directly in the
 * session's pairList. BuildRecord joins the two into a new record for sending, and for the
 * comparison with the record read when the dialog closes. m_flags tracks whether a gateway is
 * known and a read is running, which decides what can be pressed.
 */
#include "apps/kt6config/ui/main_dialog.h"

#include "apps/kt6config/ui/advanced_dialog.h"
#include "apps/kt6config/ui/mode_id.h"
#include "cdf/dlg/select_gw.h"
#include "framework/app_context.h"
#include "framework/log_mgr.h"
#include "framework/msg_box.h"
#include "framework/path.h"
#include "framework/string_resource.h"
#include "framework/version_info.h"
#include "ui/bars/command_bar.h"
#include "ui/bars/status_bar.h"
#include "ui/controls/button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/numeric_edit.h"
#include "ui/controls/static.h"

#include <filesystem>
#include <fmt/xchar.h>
#include <shellapi.h>

namespace KT6::dlg {

namespace {

constexpr UINT kTitleId = 13012;
constexpr UINT kCaptionId = 13013;
constexpr UINT kDeleteAllId = 13017;
constexpr UINT kAdvancedId = 13024;
constexpr UINT kAnyModeId = 13025;
constexpr UINT kGatewayRequiredId = 13051;
constexpr UINT kSendChangesId = 13055;
// Stands for any mode and any ID in a record; BuildRecord also writes it as the output for the CAN
// bus.
constexpr uint8_t kAny = 0xFF;

void Enable(CAurWindow *control, bool on)
{
  control->SetEnabled(on);
}

} // namespace

CMain::CMain(int baseIndex, bool calibration)
    : Base(L"kt6_dlg_main.ui", nullptr), m_baseIndex(baseIndex), m_calibration(calibration),
      m_session(std::make_unique<CSession>(baseIndex))
{
  SetHelpId(kHelpTopic);
  // The UI file's buttons take the place of the base's row, which takes no room.
  GetCloseButton()->SetVisible(false);
  GetCloseButton()->SetEnabled(false);
  m_buttonRow->SetVisible(false);
  m_content->SetIntProperty(kAurPropLayoutHidden, 0);
  SetPreferredWidth(360);
  GetIconResource().SetId(1);
  const CVersionInfo version;
  SetText(aur::FormatResource(kTitleId, version.GetFileVersion()).c_str());
  SetMnemonicCheck(true);
  // Subscribed here, before OnInitDialog starts the session, so that its first event already
  // reaches OnNotify.
  m_session->Subscribe(this, 0xFFFFFFFF, 0);
  BindControls();
}

CMain::~CMain()
{
  // The session holds this dialog as its observer, so it is unsubscribed before the session goes.
  if (m_session)
    m_session->Unsubscribe(this, 0xFFFFFFFF);
  m_session.reset();
}

void CMain::BindControls()
{
  CUIBuilder &ui = GetBuilder();
  m_copyright = Mandatory<CAurStatic>(ui, "Copyright");
  m_uiPanel = Mandatory<CAurWindow>(ui, "UIPanel");
  m_radioCan = Mandatory<CAurRadioButton>(ui, "RadioCAN");
  m_radioSwitched = Mandatory<CAurRadioButton>(ui, "RadioSwitched");
  m_enabled = Mandatory<CAurCheckBox>(ui, "CheckBoxEnabled");
  m_settings = Mandatory<CAurButton>(ui, "ButtonSettings");
  m_labelMode = Mandatory<CAurStatic>(ui, "LabelMode");
  m_mode = Mandatory<CAurComboBox>(ui, "ComboMode");
  m_labelId = Mandatory<CAurStatic>(ui, "LabelID");
  m_anyId = Mandatory<CAurRadioButton>(ui, "RadioAnyID");
  m_specificId = Mandatory<CAurRadioButton>(ui, "RadioSpecificID");
  m_id = Mandatory<CAurIntEdit>(ui, "EditID");
  m_close = Mandatory<CAurButton>(ui, "ButtonClose");
  m_selectGateway = Mandatory<CAurButton>(ui, "ButtonSelectGateway");
  m_getConfig = Mandatory<CAurButton>(ui, "ButtonGetConfig");
  m_sendConfig = Mandatory<CAurButton>(ui, "ButtonSendConfig");
  m_help = Mandatory<CAurButton>(ui, "ButtonHelp");

  m_radioCan->ClickEvent.Add(aur::MakeEventHandler(this, &CMain::OnOutputCan));
  m_radioSwitched->ClickEvent.Add(aur::MakeEventHandler(this, &CMain::OnOutputSwitched));
  m_enabled->ClickEvent.Add(aur::MakeEventHandler(this, &CMain::OnAdvancedEnabled));
  m_settings->ClickEvent.Add(aur::MakeEventHandler(this, &CMain::OnAdvancedSettings));
  m_mode->SelectionChanged.Add(aur::MakeEventHandler(this, &CMain::OnModeChanged));
  m_anyId->ClickEvent.Add(aur::MakeEventHandler(this, &CMain::OnAnyId));
  m_specificId->ClickEvent.Add(aur::MakeEventHandler(this, &CMain::OnSpecificId));
  m_id->SetFocusEvent.Add(aur::MakeEventHandler(this, &CMain::OnIdFocus));
  m_close->ClickEvent.Add(aur::MakeEventHandler(this, &CMain::OnClose));
  m_selectGateway->ClickEvent.Add(aur::MakeEventHandler(this, &CMain::OnSelectGateway));
  m_getConfig->ClickEvent.Add(aur::MakeEventHandler(this, &CMain::OnGetConfig));
  m_sendConfig->ClickEvent.Add(aur::MakeEventHandler(this, &CMain::OnSendConfig));
  m_help->ClickEvent.Add(aur::MakeEventHandler(this, &CMain::OnHelp));

  m_statusBar = new CAurStatusLine(3);
  m_content->AddChild(m_statusBar);
}

bool CMain::OnInitDialog()
{
  Base::OnInitDialog();
  // The mode list must be filled before UpdateControls selects in it, and the session is started
  // only once the dialog can show its events.
  FillModes();
  IAppContext *context = GetAppContext();
  context->SetMainFrame(this);
  context->SetMainWindow(m_hWnd);
  if (CAurCommandBar *bar = context->GetMenuBar())
    if (!bar->GetHwnd())
      bar->Create(m_hWnd);
  m_session->Start();
  UpdateControls();
  return true;
}

void CMain::OnEndDialog()
{
  m_session->Stop();
  Base::OnEndDialog();
  IAppContext *context = GetAppContext();
  // Cleared only while it still points here, so that a frame set by someone else in the meantime
  // is kept.
  if (context->GetMainFrame() == this)
    context->SetMainFrame(nullptr);
}

// Cancelling takes the same way out as the Close button, which also calls OnOK.
void CMain::OnCancel()
{
  OnOK();
}

void CMain::FillModes()
{
  m_mode->ResetContent();
  AddModes(*m_mode);
  // Must land at index kAnyModeItem, directly after the modes: the rest of the dialog uses that
  // constant both as index and as value, and takes a smaller index as the mode number itself.
  m_mode->AddItem(aur::LoadString(kAnyModeId), kAnyModeItem);
}

void CMain::SetAnyModeText(UINT textId)
{
  // The item keeps its place and value; only its text changes.
  const int selected = m_mode->GetCurSel();
  // Deleting the item also drops its selection and data, so both are restored after the insertion.
  // A different selected item is left alone.
  m_mode->DeleteString(kAnyModeItem);
  const aur::tstring text = aur::LoadString(textId);
  const int index = m_mode->InsertString(kAnyModeItem, text.c_str());
  if (index >= 0)
    m_mode->SetItemData(index, kAnyModeItem);
  if (selected == kAnyModeItem)
    m_mode->SetCurSel(kAnyModeItem);
}

// With any mode no single ID can be given, so the ID choice is reset together with the mode.
void CMain::SelectAnyMode()
{
  m_mode->SetCurSel(kAnyModeItem);
  m_anyId->SetChecked(true);
  m_specificId->SetChecked(false);
  m_id->SetEditText(L"");
}

// The specific ID has its own switch because it needs a specific mode as well, while the any-ID
// choice goes with the mode.
void CMain::SetIdEnables(bool modeEnabled, bool specificEnabled)
{
  Enable(m_mode, modeEnabled);
  Enable(m_labelMode, modeEnabled);
  Enable(m_labelId, modeEnabled);
  Enable(m_anyId, modeEnabled);
  Enable(m_specificId, specificEnabled);
  Enable(m_id, specificEnabled);
}

// Sets the controls from the session's record and so overwrites edits not yet sent. It is called
// when the session's state changes; the handlers for single edits adjust only the controls they
// affect.
void CMain::UpdateControls()
{
  const CDeviceConfig &config = *m_session->GetDeviceConfig();
  const CConfigRecord &record = config.record;
  const bool have = config.valid;
  // Without a known gateway the button must stay usable, even while busy is set, or none could be
  // chosen. Otherwise it waits for a running read to end.
  Enable(m_selectGateway, !m_flags.gatewayKnown || (m_flags.started && !m_flags.busy));
  Enable(m_getConfig, m_flags.gatewayKnown && !m_flags.busy);
  Enable(m_sendConfig, have);
  Enable(m_uiPanel, have);
  // Any output but 0 means the CAN bus, which is also what is shown while there is no
  // configuration.
  const bool can = !have || record.output != 0;
  m_radioCan->SetChecked(can);
  m_radioSwitched->SetChecked(!can);
  m_enabled->SetChecked(record.pairCount != 0);
  Enable(m_settings, have && m_enabled->GetChecked());
  // Mode and ID apply only to the switched output without pairs. A record with output 0 and three
  // pairs therefore leaves them disabled.
  const bool modeEnabled = have && record.pairCount == 0 && record.output == 0;
  Enable(m_mode, modeEnabled);
  Enable(m_labelMode, modeEnabled);
  Enable(m_anyId, modeEnabled);
  const bool specificEnabled = modeEnabled && record.mode != kAny;
  Enable(m_specificId, specificEnabled);
  Enable(m_id, specificEnabled);
  Enable(m_labelId, specificEnabled);
  if (!have) {
    m_copyright->SetText(L"");
    SetStatus(L"");
  }
  // Without pairs the last mode item reads as any mode and the record's own mode is selected. A
  // mode the list does not have leaves nothing selected, which ValidateControls rejects for the
  // switched output.
  if (!m_enabled->GetChecked()) {
    SetAnyModeText(kAnyModeId);
    if (record.mode == kAny)
      m_mode->SetCurSel(kAnyModeItem);
    else if (record.mode < kAnyModeItem)
      m_mode->SetCurSel(record.mode);
    else
      m_mode->SetCurSel(-1);
    // Any ID is chosen exactly when the record says so; with any mode but one ID neither
    // choice is shown.
    m_anyId->SetChecked(record.id == kAny);
    if (record.mode == kAny || record.id == kAny) {
      m_specificId->SetChecked(false);
      m_id->SetEditText(L"");
    } else {
      m_specificId->SetChecked(true);
      m_id->SetEditText(fmt::format(L"{}", record.id));
    }
  } else {
    // With pairs in use the same item carries the advanced text and is selected, since the pairs
    // take the place of the single mode and ID.
    SetAnyModeText(kAdvancedId);
    SelectAnyMode();
  }
  // Comes last, because the calls above may have disabled the control that has the focus.
  KeepFocus();
}

void CMain::KeepFocus()
{
  // A control that was disabled while it had the focus takes the keyboard with it; the keys
  // (Escape, Tab, the mnemonics) go to the Close button then.
  if (!m_hWnd || ::GetActiveWindow() != m_hWnd)
    return;
  HWND focus = ::GetFocus();
  // A focus on an enabled control of this dialog is left where the user put it.
  if (focus && ::IsWindowEnabled(focus) && ::IsChild(m_hWnd, focus))
    return;
  m_close->SetFocus();
}

// With show false it only answers, which BuildRecord uses; with show true it also tells the user
// what is wrong. The CAN bus needs no mode or ID, and any mode or any ID needs no number, so these
// pass before the ID field is looked at.
bool CMain::ValidateControls(bool show)
{
  if (m_radioCan->GetChecked())
    return true;
  const int selection = m_mode->GetCurSel();
  if (selection < 0 || selection > kAnyModeItem) {
    if (show)
      ShowModeIdFailure(m_hWnd, 13056, -1, *m_mode, *m_id);
    return false;
  }
  if (selection == kAnyModeItem || m_anyId->GetChecked())
    return true;
  int id = 0;
  const UINT failure = CheckModeAndId(selection, *m_id, id);
  if (failure != 0 && show)
    ShowModeIdFailure(m_hWnd, failure, selection, *m_mode, *m_id);
  return failure == 0;
}

CConfigRecord CMain::BuildRecord()
{
  CConfigRecord record;
  // Controls that do not validate give a default-constructed record without pairs. SendConfig
  // validates again, with a message, and so does not pass that record on.
  if (!ValidateControls(false))
    return record;
  if (m_radioCan->GetChecked()) {
    record.mode = kAny;
    record.id = kAny;
    record.output = kAny;
  } else {
    const int selection = m_mode->GetCurSel();
    record.mode = selection == kAnyModeItem ? kAny : static_cast<uint8_t>(selection);
    int id = 0;
    // The ID field counts only with a specific mode and the specific choice. Mode 3 with 99 in the
    // field gives mode 3, ID 99, output 0; with any ID chosen the ID becomes 0xFF.
    if (record.mode == kAny || m_anyId->GetChecked() || m_id->Parse(m_id->GetEditText(), id) != aur::kParseOk)
      record.id = kAny;
    else
      record.id = static_cast<uint8_t>(id & 0xFF);
    record.output = 0;
  }
  // The pairs come from the session's list and are taken over for either output, as no control
  // holds them.
  record.SetPairs(m_session->GetDeviceConfig()->pairList);
  return record;
}

// Returns false without reaching the session when the controls do not validate; the user has then
// seen the reason.
bool CMain::SendConfig(CConfigRecord record)
{
  if (!ValidateControls(true))
    return false;
  return m_session->SendConfig(m_hWnd, record);
}

bool CMain::CanClose()
{
  const CConfigRecord built = BuildRecord();
  const CDeviceConfig &config = *m_session->GetDeviceConfig();
  // Without a valid configuration, or with one equal to what was read, there is nothing to ask
  // about.
  if (!config.valid || !IsConfigChanged(config.record, built))
    return true;
  const int answer = aur::MsgBoxStr(m_hWnd, aur::LoadString(kSendChangesId), aur::LoadString(kCaptionId),
                                    MB_YESNOCANCEL | MB_ICONWARNING);
  if (answer == IDCANCEL)
    return false;
  if (answer == IDNO)
    return true;
  // The answer Yes closes only if sending succeeds, so invalid controls or a failed send keep the
  // dialog open with its edits.
  return SendConfig(built);
}

// One call can carry both events, as they are bits of a mask, so they are tested separately and
// the gateway comes first.
void CMain::OnNotify(ISubject *, uint32_t events)
{
  if (events & CSession::EventGateway) {
    m_flags.started = true;
    // Set before UpdateControls so that reading cannot be started a second time; the event for the
    // finished read clears it.
    m_flags.busy = true;
    std::string gateway;
    m_session->GetGatewayName(gateway);
    m_flags.gatewayKnown = !gateway.empty();
    UpdateControls();
    if (m_flags.gatewayKnown) {
      m_session->ReadConfig();
    } else {
      // Must follow UpdateControls, which empties this text while there is no valid configuration.
      m_copyright->SetText(aur::LoadString(kGatewayRequiredId).c_str());
      m_selectGateway->SetFocus();
    }
  }
  if (events & CSession::EventConfigRead) {
    // Cleared whether or not the read gave a valid configuration, so that the user can try again.
    m_flags.busy = false;
    const CDeviceConfig &config = *m_session->GetDeviceConfig();
    if (config.valid)
      m_copyright->SetText(config.copyright.c_str());
    UpdateControls();
  }
}

// Null counts as empty. An empty text clears the line but is not logged, so the clearing in
// UpdateControls leaves no log entries.
void CMain::SetStatus(const wchar_t *text)
{
  const aur::tstring line = text ? text : L"";
  if (!line.empty())
    if (ILogMgr *logs = GetAppContext()->GetLogMgr())
      logs->Log(2, line);
  if (m_statusBar)
    m_statusBar->SetLine(line.c_str());
}

aur::tstring CMain::GetStatusText()
{
  return m_statusBar ? aur::tstring(m_statusBar->GetLine()) : aur::tstring();
}

void CMain::ShowHelp(int topic)
{
  aur::CPath path = aur::GetModuleDirectory();
  path.Combine(aur::CPath(fmt::format(L"kt6config-help/topic-{}.html", topic)));
  // With an error code the test does not throw; a help page that is absent or cannot be examined
  // just opens nothing.
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::path(aur::cstring(path.c_str()).c_str()), error))
    return;
  ::ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool CMain::RunAdvanced()
{
  // The dialog works on the session's own list, so after OK the new pairs are already in place.
  // The last mode and ID are members here and so survive from one opening to the next.
  CAdvanced dialog(m_session->GetDeviceConfig()->pairList, m_lastMode, m_lastId);
  return dialog.DoModal(m_hWnd) == IDOK;
}

// The mode and ID do not apply to the CAN bus, so they are reset as well as disabled; BuildRecord
// then gives 0xFF for both.
void CMain::OnOutputCan(const CWin32Args &)
{
  SelectAnyMode();
  SetIdEnables(false, false);
}

void CMain::OnOutputSwitched(const CWin32Args &)
{
  const bool advanced = m_enabled->GetChecked();
  // With pairs in use both stay disabled. Otherwise the mode opens, and the ID only if a specific
  // mode is selected.
  SetIdEnables(!advanced, m_mode->GetCurSel() != kAnyModeItem && !advanced);
}

void CMain::OnAdvancedEnabled(const CWin32Args &)
{
  std::vector<uint16_t> &pairs = m_session->GetDeviceConfig()->pairList;
  // The box already has its new state when this runs, so unchecked means that the user is turning
  // the pairs off.
  if (!m_enabled->GetChecked()) {
    if (!pairs.empty()) {
      const int answer = aur::MsgBoxStr(m_hWnd, aur::LoadString(kDeleteAllId), aur::LoadString(kCaptionId),
                                        MB_OKCANCEL | MB_ICONWARNING);
      if (answer == IDCANCEL) {
        // Puts the tick back; the pairs have not been touched at this point.
        m_enabled->SetChecked(true);
        return;
      }
    }
    pairs.clear();
    SetAnyModeText(kAnyModeId);
    SelectAnyMode();
    const bool modeEnabled = !m_radioCan->GetChecked();
    // Any mode has just been selected, so the specific ID stays disabled until OnModeChanged sees
    // another mode.
    SetIdEnables(modeEnabled, false);
  } else {
    // Cancelling or accepting an empty list takes the tick away again, as ticked means that there
    // are pairs. The mode controls have not been changed yet and keep their state.
    if (!RunAdvanced() || pairs.empty()) {
      m_enabled->SetChecked(false);
      return;
    }
    SetAnyModeText(kAdvancedId);
    SelectAnyMode();
    SetIdEnables(false, false);
  }
  Enable(m_settings, m_enabled->GetChecked());
}

void CMain::OnAdvancedSettings(const CWin32Args &)
{
  std::vector<uint16_t> &pairs = m_session->GetDeviceConfig()->pairList;
  m_enabled->SetChecked(true);
  // Remembered before the dialog can change the list. If it was empty and still is, the mode and
  // ID selected by the user are kept; any other OK resets them to fit the new list.
  const bool wasEmpty = pairs.empty();
  if (RunAdvanced() && !(wasEmpty && pairs.empty())) {
    SetAnyModeText(pairs.empty() ? kAnyModeId : kAdvancedId);
    SelectAnyMode();
    const bool modeEnabled = pairs.empty() && !m_radioCan->GetChecked();
    SetIdEnables(modeEnabled, false);
  }
  // Follows the list on every way out, so cancelling with no pairs removes the tick set above.
  m_enabled->SetChecked(!pairs.empty());
}

void CMain::OnModeChanged(const CWin32Args &)
{
  const bool any = m_mode->GetCurSel() == kAnyModeItem;
  Enable(m_specificId, !any);
  Enable(m_id, !any);
  // Choosing any mode also forces any ID; if that is already chosen there is nothing to reset.
  if (any && !m_anyId->GetChecked())
    SelectAnyMode();
}

void CMain::OnAnyId(const CWin32Args &)
{
  m_id->SetEditText(L"");
}

void CMain::OnSpecificId(const CWin32Args &)
{
  // Giving the field the focus runs OnIdFocus, which sets the two radio buttons.
  m_id->SetFocus();
}

void CMain::OnIdFocus(const CWin32HWNDArgs &args)
{
  // Leaves the focus message to the edit control's own handling.
  args.handled = false;
  // Entering the field counts as choosing a specific ID, so the user need not click the radio
  // button first.
  if (m_specificId->IsEnabled()) {
    m_anyId->SetChecked(false);
    m_specificId->SetChecked(true);
  }
}

void CMain::OnClose(const CWin32Args &)
{
  OnOK();
}

void CMain::OnSelectGateway(const CWin32Args &)
{
  Enable(m_selectGateway, false);
  aur::cdf::CSelectGW dialog(L"", 0, 6, false);
  if (dialog.DoModal(m_hWnd) == IDOK) {
    // The old record belongs to the previous gateway. Marking it invalid before UpdateControls
    // empties and disables the controls until a new one has been read.
    m_session->GetDeviceConfig()->valid = false;
    UpdateControls();
    m_session->SelectGateway(dialog.GetSelectedGateway(), dialog.GetCanBusIndex(), dialog.GetBitRateIndex());
  }
  Enable(m_selectGateway, true);
}

void CMain::OnGetConfig(const CWin32Args &)
{
  // Both flags are set before the controls are updated and the read begins, so the buttons are off
  // by then and the event that ends the read finds busy set.
  m_flags.busy = true;
  m_session->GetDeviceConfig()->valid = false;
  UpdateControls();
  m_session->ReadConfig();
}

void CMain::OnSendConfig(const CWin32Args &)
{
  // Disabled during the call so that a second click cannot start another send.
  Enable(m_sendConfig, false);
  SendConfig(BuildRecord());
  Enable(m_sendConfig, true);
}

void CMain::OnHelp(const CWin32Args &)
{
  ShowHelp(kHelpTopic);
}

} // namespace KT6::dlg
