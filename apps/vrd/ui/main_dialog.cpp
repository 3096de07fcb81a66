/*
 * The dialog turns session events into what the user sees and turns Update and Select into session
 * calls. The constructor creates the session, subscribes and builds the controls; discovery starts
 * only in OnInitDialog, once the main window that receives the session's posted results is known.
 * From then on OnNotify drives the display, with m_connected and m_updating deciding which
 * controls are enabled and m_holdResult deciding whether connection events may replace the result
 * word. The CAN id is shared with its editor through BaseCanId, so each change made here is
 * followed by a Refresh.
 */
#include "apps/vrd/ui/main_dialog.h"

#include "apps/vrd/ui/can_address.h"
#include "apps/vrd/ui/select_vrd.h"
#include "apps/vrd/ui/startup.h"
#include "apps/vrd/ui/test_result.h"
#include "framework/app_context.h"
#include "framework/log_mgr.h"
#include "framework/msg_box.h"
#include "framework/path.h"
#include "framework/string_resource.h"
#include "framework/text.h"
#include "framework/version_info.h"
#include "tasks/format_printf.h"
#include "tasks/vrd_firmware_loader.h"
#include "tasks/window_logger/window_logger.h"
#include "ui/bars/command_bar.h"
#include "ui/bars/status_bar.h"
#include "ui/controls/button.h"
#include "ui/controls/image.h"
#include "ui/controls/progress_bar.h"
#include "ui/controls/static.h"
#include "ui/core/edit_templates.h"
#include "ui/core/panel.h"

#include <cstdio>
#include <cwchar>
#include <fmt/xchar.h>
#include <locale>
#include <mutex>

namespace VRD {

namespace {

// The asynchronous read of the firmware file's version, taken once by the dialog.
std::mutex g_versionLock;
// Filled and emptied within one construction of the dialog: the constructor starts the read and
// BindControls moves the future out.
std::future<aur::tstring> g_firmwareFileVersion;

constexpr int kKeepHiddenCells = kAurPropLayoutHidden;
constexpr int kProgressRange = 100;
// The buttons of the dialog's own row, as the dialog manager knows them.
constexpr int kUpdateButtonId = 1001;
constexpr int kSelectButtonId = 1002;

} // namespace

// The CAN-address control holds a pointer to this static from OnInitDialog on. It is 0 while no
// device is connected.
uint16_t &BaseCanId()
{
  static uint16_t value = 0;
  return value;
}

namespace {

// One unsigned 16-bit number as scanf's %hu reads it: leading white space, digits, wrapping.
bool ReadNumber(const wchar_t *&p, uint16_t &value)
{
  while (*p == L' ' || *p == L'\t' || *p == L'\n' || *p == L'\r' || *p == L'\v' || *p == L'\f')
    ++p;
  if (*p == L'+')
    ++p;
  if (*p < L'0' || *p > L'9')
    return false;
  unsigned long number = 0;
  for (; *p >= L'0' && *p <= L'9'; ++p)
    number = number * 10 + static_cast<unsigned long>(*p - L'0');
  // The cast keeps the low 16 bits, so 65546 reads as 10. A minus sign is refused above, and p
  // stays advanced past what was read.
  value = static_cast<uint16_t>(number);
  return true;
}

} // namespace

// Major takes the number before the point and the tens of the number after it, minor takes the
// units: "V1.23" gives 12 and 3. Text without a readable version gives 0 and 0, which is shown as
// "0.00".
FirmwareVersion ParseFirmwareVersion(const aur::tstring &text)
{
  const size_t v = text.find(L'V');
  if (v == aur::tstring::npos)
    return {};
  const wchar_t *p = text.c_str() + v + 1;
  uint16_t first = 0;
  uint16_t second = 0;
  // The order of the tests matters: the point is looked at only after a first number, and p steps
  // past it before the second is read.
  if (!ReadNumber(p, first) || *p++ != L'.' || !ReadNumber(p, second))
    return {};
  FirmwareVersion version;
  version.major = static_cast<uint16_t>(first * 10 + second / 10);
  version.minor = static_cast<uint16_t>(second % 10);
  return version;
}

aur::tstring FormatFirmwareVersion(const FirmwareVersion &version)
{
  // Undoes the split made by the parser: 12 and 3 give 12 / 10 = 1 and 2 * 10 + 3 = 23, so "1.23".
  return fmt::format(L"{}.{:02}", version.major / 10, (version.major % 10) * 10 + version.minor);
}

aur::tstring FormatFixed(int value, int decimals, int minimumDigits)
{
  int scale = 1;
  for (int i = 0; i < decimals; ++i)
    scale *= 10;
  // The sign is written separately because the division can lose it: -5 with one decimal has the
  // whole part 0 and must still give "-0.5".
  const wchar_t *sign = value < 0 ? L"-" : L"";
  const int whole = std::abs(value / scale);
  const int fraction = std::abs(value % scale);
  aur::tstring text = aur::FormatPrintf(L"%s%0*d", sign, minimumDigits, whole);
  if (decimals != 0) {
    const wchar_t point = std::use_facet<std::numpunct<wchar_t>>(std::locale()).decimal_point();
    const wchar_t separator[2] = {point, 0};
    text += aur::FormatPrintf(L"%s%0*d", separator, decimals, fraction);
  }
  return text;
}

// Runs on a thread of its own, started by the constructor. A failed read comes back as display
// text, so the caller needs no error path.
aur::tstring ReadFirmwareFileVersion(const aur::tstring &fileName)
{
  CVRDFirmwareLoader loader;
  aur::CPath path = aur::GetModuleDirectory();
  path.Combine(aur::CPath(fileName));
  aur::cstring version;
  if (loader.GetVersion(aur::tstring(path.c_str()), version, false))
    return aur::Utf8ToWide(version);
  return aur::UiString(13030, L"Not available");
}

CMainDialog::CMainDialog(const aur::tstring &commandLine) : Base(L"vrd_dlg_main.ui", nullptr)
{
  m_debug = IsDebugCommandLine(commandLine);
  m_session = std::make_unique<CSession>(aur::UiString(13013, L"VRD Manager"));
  {
    std::lock_guard hold(g_versionLock);
    // Started before the rest of the setup so that the file is read while the window is being
    // prepared. It must come before BindControls, which collects the result.
    g_firmwareFileVersion = std::async(std::launch::async, ReadFirmwareFileVersion, aur::tstring(L"vrd.hex"));
  }
  const CVersionInfo version;
  // FormatFixed(10, 1, 0) yields 1 and 0 around the locale's separator, for example "1.0".
  SetText(aur::FormatString2(aur::UiString(13012, L"VRD Manager V{0} ({1})"), FormatFixed(10, 1, 0),
                             version.GetFileVersion())
              .c_str());
  GetCloseButton()->GetTextResource().SetText(aur::UiString(13020, L"&Exit"));
  SetPreferredWidth(430);
  SetPreferredHeight(m_debug ? 500 : 100);
  GetIconResource().SetId(1);

  if (CreateWindowLogger(&m_logger)) {
    m_logger->SetTimePrefix(false);
    if (ILogMgr *logs = GetAppContext()->GetLogMgr())
      logs->AddLogger(m_logger);
  }
  m_session->Subscribe(this, 0xFFFFFFFF, 0);
  BindControls();
}

// The order matters: events are cut off first, then the logger leaves the log manager and the
// panel before its reference is released. The session goes last, as its destructor waits for a
// running task, and by then this dialog no longer listens to it.
CMainDialog::~CMainDialog()
{
  if (m_session)
    m_session->Unsubscribe(this, 0xFFFFFFFF);
  if (m_logger) {
    if (ILogMgr *logs = GetAppContext()->GetLogMgr())
      logs->RemoveLogger(m_logger);
    if (m_loggerInPanel)
      GetLayoutPanel()->RemoveChild(m_logger);
    m_logger->Release();
    m_logger = nullptr;
  }
  m_session.reset();
}

void CMainDialog::BindControls()
{
  m_content->SetIntProperty(kKeepHiddenCells, 0);
  GetLayoutPanel()->SetIntProperty(kKeepHiddenCells, 0);
  CUIBuilder &ui = GetBuilder();
  m_serialNumber = ui.GetControl<CAurStatic>("SerialNumber");
  m_firmwareDevice = ui.GetControl<CAurStatic>("FirmwareVersionDevice");
  m_canId = ui.GetControl<ctrl::CCANAddress>("CANId");
  if (m_canId)
    m_canId->ChangedEvent.Add(aur::MakeEventHandler(this, &CMainDialog::OnCANIdChanged));
  m_updateConfig = ui.GetControl<CAurCheckBox>("UpdateConfig");
  m_updateFirmware = ui.GetControl<CAurCheckBox>("UpdateFirmware");
  for (CAurCheckBox *box : {m_updateConfig, m_updateFirmware}) {
    if (!box)
      continue;
    box->ClickEvent.Add(aur::MakeEventHandler(this, &CMainDialog::OnUpdateOptionClicked));
    box->SetVisible(m_debug);
  }
  if (auto *file = ui.GetControl<CAurStatic>("FirmwareVersionFile")) {
    std::future<aur::tstring> pending;
    {
      std::lock_guard hold(g_versionLock);
      pending = std::move(g_firmwareFileVersion);
    }
    // get() blocks until the file has been read, so a slow read delays the dialog. A future
    // without a result must not be asked, hence valid().
    if (pending.valid())
      file->SetText(pending.get().c_str());
  }
  if (auto *logo = ui.GetControl<CAurImage>("Logo"))
    logo->LoadImageResource(aur::GetResourceInstance(), 1001);
  if (m_logger) {
    m_logger->SetVisible(m_debug);
    m_logger->SetRow(4);
    m_logger->SetHorizontalAlignment(3);
    m_logger->SetVerticalAlignment(3);
    m_logger->SetPreferredWidth(100);
    m_logger->SetPreferredHeight(100);
    m_logger->SetColumnSpan(2);
    m_logger->SetVerticalStretch(1);
    m_logger->SetFixedFont(L"Consolas");
    GetLayoutPanel()->AddChild(m_logger);
    // Tells OnEndDialog and the destructor whether the logger is still a child, so that it is
    // removed from the panel once.
    m_loggerInPanel = true;
  }
  m_panelResult = ui.GetControl<CAurPanel>("PanelResult");
  if (m_panelResult)
    m_panelResult->SetIntProperty(kAurPropSpacingSides, 48);
  m_progress = ui.GetControl<CAurProgressBar>("Progress");

  // Created even when the layout has no PanelResult, so the other methods use m_result without a
  // null test.
  m_result = new CTestResult;
  m_result->SetHorizontalAlignment(3);
  m_result->SetVerticalAlignment(3);
  m_result->SetHorizontalStretch(1);
  m_result->SetVerticalStretch(1);
  m_result->SetIntProperty(kAurPropFontHeight, -36);
  m_result->SetTextAlign(1);
  if (m_panelResult)
    m_panelResult->AddChild(m_result);

  m_update = new CAurButton;
  // An id of its own: with none (0) the dialog manager had no default to press, and Enter
  // went to the first button with IDOK, Exit.
  m_update->SetId(kUpdateButtonId);
  // Stays disabled until a Connected event goes through EnableControls.
  m_update->SetEnabled(false);
  m_update->GetTextResource().SetText(aur::UiString(13016, L"&Update"));
  m_update->ClickEvent.Add(aur::MakeEventHandler(this, &CMainDialog::OnUpdate));
  GetLeftPanel()->AddChild(m_update);
  m_select = new CAurButton;
  m_select->SetId(kSelectButtonId);
  m_select->SetColumn(1);
  m_select->SetPreferredWidth(100);
  m_select->GetTextResource().SetText(aur::UiString(13017, L"Select &VRD..."));
  m_select->ClickEvent.Add(aur::MakeEventHandler(this, &CMainDialog::OnSelectVRD));
  GetLeftPanel()->AddChild(m_select);

  m_statusBar = new CAurStatusLine(3);
  m_content->AddChild(m_statusBar);
}

bool CMainDialog::OnInitDialog()
{
  Base::OnInitDialog();
  SetDefaultButton(m_update);
  // Must precede StartDiscovery, whose results are posted to the main window.
  GetAppContext()->SetMainWindow(m_hWnd);
  if (CAurCommandBar *bar = GetAppContext()->GetMenuBar())
    if (!bar->GetHwnd())
      bar->Create(m_hWnd);
  if (m_canId)
    m_canId->Bind(&BaseCanId());
  EnableControls(false);
  m_session->StartDiscovery();
  // The dialog sets the focus itself.
  return false;
}

// The logger leaves the panel before the base class ends the dialog; the dialog's own reference to
// it lasts until the destructor.
void CMainDialog::OnEndDialog()
{
  m_session->StopDiscovery();
  if (m_logger && m_loggerInPanel) {
    GetLayoutPanel()->RemoveChild(m_logger);
    m_loggerInPanel = false;
  }
  Base::OnEndDialog();
}

// Yes only lets the closing go on. The running update is stopped later, when the destructor resets
// the session.
bool CMainDialog::ConfirmClose()
{
  if (!m_updating)
    return true;
  const int answer = aur::MsgBoxStr(m_hWnd, aur::UiString(13059, L"An update is running. Stop it and exit?"),
                                    GetText(), MB_YESNO | MB_ICONQUESTION);
  return answer == IDYES;
}

void CMainDialog::OnCancel()
{
  if (ConfirmClose())
    Base::OnCancel();
}

bool CMainDialog::OnOK()
{
  if (!ConfirmClose())
    return false;
  return Base::OnOK();
}

// An option box missing from the layout counts as checked. The CAN id can be edited only when the
// configuration will be updated too, and a running update disables all three controls whatever the
// connection.
void CMainDialog::EnableControls(bool connected)
{
  const bool config = !m_updateConfig || m_updateConfig->GetChecked();
  const bool firmware = !m_updateFirmware || m_updateFirmware->GetChecked();
  if (m_update)
    m_update->SetEnabled(!m_updating && connected && (config || firmware));
  if (m_canId)
    m_canId->SetEnabled(!m_updating && connected && config);
  if (m_select)
    m_select->SetEnabled(!m_updating);
}

void CMainDialog::OnUpdate(const CWin32Args &)
{
  // Keeps the update's result word on display when the device connects again; a disconnection or a
  // newly selected device lifts the hold.
  m_holdResult = true;
  m_updating = true;
  // Moving the focus makes the CAN id field commit its text, so BaseCanId holds the typed value
  // when it is read below. Enter can trigger Update without the field losing the focus. This also
  // has to come before the field is disabled.
  if (GetCloseButton()->GetHwnd())
    ::SetFocus(GetCloseButton()->GetHwnd());
  EnableControls(false);
  m_result->SetResult(1);
  if (m_progress && m_progress->m_hWnd) {
    m_progress->SetRange32(0, kProgressRange);
    m_progress->SetPos(0);
  }
  // Outside debug mode the option boxes are hidden and both parts are updated.
  const bool config = m_debug ? m_updateConfig->GetChecked() : true;
  const bool firmware = m_debug ? m_updateFirmware->GetChecked() : true;
  m_session->UpdateVRD(config, firmware, BaseCanId());
}

void CMainDialog::OnSelectVRD(const CWin32Args &)
{
  CSelectVRD dialog;
  if (dialog.DoModal(m_hWnd) != 1)
    return;
  // Lifts a hold left by an earlier update, so that the new device's connection states show.
  m_holdResult = false;
  m_result->SetResult(-1);
  m_session->Connect(dialog.GetChosenSerial());
}

void CMainDialog::OnUpdateOptionClicked(const CWin32Args &)
{
  // The rule with the real connection state: no update without a device.
  EnableControls(m_connected);
}

void CMainDialog::OnCANIdChanged(const CWin32Args &)
{
  // An edited id makes the last result outdated, so the word is cleared with -1, the value of
  // kNoUpdate.
  m_result->SetResult(-1);
}

void CMainDialog::SetStatus(const wchar_t *text)
{
  if (m_statusBar)
    m_statusBar->SetLine(text);
}

// One call can carry several event bits, and they are handled in the order below. If Connected and
// Disconnected arrive together, the dialog ends up disconnected.
void CMainDialog::OnNotify(ISubject *, uint32_t events)
{
  if (events & CSession::DiscoveryReady) {
    // Serial number 0 means discovery found no device, so the focus goes to Select as the user's
    // next step.
    if (m_session->GetSerialNumber() == 0 && m_select && m_select->GetHwnd())
      ::SetFocus(m_select->GetHwnd());
  }
  if ((events & CSession::Connecting) && !m_holdResult)
    m_result->SetResult(0);
  if (events & CSession::Updating)
    m_result->SetResult(1);
  if (events & CSession::Connected) {
    if (!m_holdResult) {
      SetStatus(L"");
      m_result->SetResult(-1);
    }
    const CDeviceInfo info = m_session->GetDeviceInfo();
    const FirmwareVersion version = ParseFirmwareVersion(info.NoticeText);
    // Without a valid configuration the first preset, 0x28, is offered. The field shows it only
    // after the Refresh below.
    BaseCanId() = info.ConfigValid ? info.Config.CANId : ctrl::kCanIdPresets[0];
    m_serialNumber->SetText(fmt::format(L"{}", info.SerialNumber).c_str());
    m_firmwareDevice->SetText(FormatFirmwareVersion(version).c_str());
    m_connected = true;
    m_canId->Refresh();
    EnableControls(true);
  }
  if (events & CSession::Disconnected) {
    // A lost device ends the hold even during an update, so state 3 replaces the result word.
    m_holdResult = false;
    BaseCanId() = 0;
    m_result->SetResult(3);
    m_serialNumber->SetText(L"");
    m_firmwareDevice->SetText(L"");
    m_connected = false;
    m_canId->Refresh();
    EnableControls(false);
  }
  if (events & CSession::ProgressChanged) {
    if (m_progress && m_progress->m_hWnd) {
      // The session counts bytes of the region: the bar shows their share.
      const unsigned total = CVRDFirmwareLoader::kRegionBytes;
      const unsigned done = m_session->GetProgress();
      // The count is capped at the total, so the bar cannot pass 100, and the product is taken in
      // 64 bits so that it cannot overflow. Half of the region written gives 50.
      const int position =
          total ? static_cast<int>(std::min<uint64_t>(done, total) * kProgressRange / total) : 0;
      // The bar is repainted at once instead of when the message queue next gets to painting.
      m_progress->SetPos(position);
      ::InvalidateRect(m_progress->m_hWnd, nullptr, TRUE);
      ::UpdateWindow(m_progress->m_hWnd);
    }
  }
  if (events & CSession::UpdateFinished) {
    // The update results 5, 6 and 7 share one number range with the states 0, 1 and 3 set above,
    // so they are passed on unchanged.
    m_result->SetResult(m_session->GetUpdateResult());
    if (m_progress && m_progress->m_hWnd)
      m_progress->SetPos(0);
    m_updating = false;
  }
}

// The given text goes only to the log, with null logged as an empty line; the status bar shows a
// fixed message instead.
void CMainDialog::OnStatusText(const wchar_t *text)
{
  if (ILogMgr *logs = GetAppContext()->GetLogMgr())
    logs->Log(2, text ? aur::tstring(text) : aur::tstring());
  SetStatus(aur::UiString(13038, L"Comms Error").c_str());
}

} // namespace VRD
