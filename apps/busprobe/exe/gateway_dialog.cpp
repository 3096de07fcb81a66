/*
 * Lets the user confirm or change the gateway, bus and bit rate before a capture. The constructor
 * builds the controls, loads the stored choice into static members and shows it; a new selection
 * overwrites the statics, stores them and refreshes the text and the OK button. The caller reads
 * the choice from the statics after the dialog has ended with IDOK.
 */
#include "apps/busprobe/exe/gateway_dialog.h"

#include "cdf/bit_rate_names.h"
#include "cdf/dlg/select_gw.h"
#include "discovery/device_identity.h"
#include "framework/app_context.h"
#include "framework/prefs_mgr.h"
#include "framework/string_resource.h"
#include "framework/text.h"
#include "ui/controls/image.h"
#include "ui/core/async_lambda.h"
#include "ui/core/panel.h"

namespace BP::dlg {

namespace {

constexpr UINT kTitleId = 12077;
constexpr UINT kGatewayButtonId = 12078;
constexpr UINT kSelectId = 12079;
constexpr UINT kConfirmId = 12080;
constexpr int32_t kCurrentUser = 1;
const char kGatewayPref[] = "Aurik.BP.Gateway";
const char kBusPref[] = "Aurik.BP.CANBus";
const char kRatePref[] = "Aurik.BP.CANBusRate";

IPrefsMgr *Prefs()
{
  return ::GetAppContext()->GetPrefsMgr();
}

} // namespace

// Shared by all instances and alive after the dialog is gone. LoadPrefs leaves a member as it was
// when its stored value is missing or rejected.
std::string CGateway::s_Gateway;
uint8_t CGateway::s_CANBus = 0;
uint8_t CGateway::s_CANBusRate = 0;

CGateway::CGateway()
{
  SetPreferredWidth(380);
  SetPreferredHeight(19);
  SetText(aur::LoadString(kTitleId).c_str());
  // The controls come first because UpdateText and UpdateButtons use them, and the preferences
  // next because both show what was loaded.
  InitialiseComponents();
  LoadPrefs();
  UpdateText();
  UpdateButtons();
}

CGateway::~CGateway() = default;

void CGateway::InitialiseComponents()
{
  m_content->SetMargin(0);
  m_content->SetPaddingSize(0);
  auto *row = new CAurPanel;
  row->SetHorizontalAlignment(3);
  row->SetVerticalAlignment(3);
  row->SetMargin(8);
  row->SetBackgroundColor(RGB(255, 255, 255));
  auto *icon = new CAurImage;
  icon->SetVerticalAlignment(0);
  icon->SetPreferredWidth(::GetSystemMetrics(SM_CXICON));
  icon->SetPreferredHeight(::GetSystemMetrics(SM_CYICON));
  icon->GetIconResource().SetHandle(::LoadIconW(nullptr, IDI_QUESTION));
  row->AddChild(icon);
  m_message = new CAurStatic;
  m_message->SetColumn(1);
  m_message->SetHorizontalAlignment(3);
  m_message->SetHorizontalStretch(1);
  row->AddChild(m_message);
  m_content->AddChild(row);
  m_buttonRow->SetMargin(8);
  m_gatewayButton = new CAurButton;
  m_gatewayButton->SetText(aur::LoadString(kGatewayButtonId).c_str());
  m_gatewayButton->ClickEvent.Add(aur::MakeEventHandler(this, &CGateway::OnGateway));
  m_leftPanel->AddChild(m_gatewayButton);
}

void CGateway::LoadPrefs()
{
  IPrefsMgr *prefs = Prefs();
  if (!prefs)
    return;
  IAurString *text = nullptr;
  if (prefs->GetString(kGatewayPref, &text) && text) {
    s_Gateway = aur::WideToUtf8String(text->GetText());
    // The text has been copied into s_Gateway, so the reference GetString handed out can go.
    text->Release();
  }
  const int32_t rate = prefs->GetIntValue(kRatePref, 0);
  // The rate is an index into the bit rate names, so kBitRateCount itself is already out of range.
  // A bad value is deleted for the current user, so that it is not met again at the next start.
  if (rate >= 0 && rate < aur::cdf::kBitRateCount)
    s_CANBusRate = static_cast<uint8_t>(rate);
  else
    prefs->DeleteValue(kRatePref, kCurrentUser);
  const int32_t bus = prefs->GetIntValue(kBusPref, 0);
  if (bus >= 0)
    s_CANBus = static_cast<uint8_t>(bus);
  else
    prefs->DeleteValue(kBusPref, kCurrentUser);
}

void CGateway::SavePrefs()
{
  IPrefsMgr *prefs = Prefs();
  if (!prefs)
    return;
  prefs->SetString(kGatewayPref, aur::Utf8ToWideString(s_Gateway));
  prefs->SaveValue(kGatewayPref, kCurrentUser);
  prefs->SetInt(kBusPref, s_CANBus);
  prefs->SaveValue(kBusPref, kCurrentUser);
  prefs->SetInt(kRatePref, s_CANBusRate);
  prefs->SaveValue(kRatePref, kCurrentUser);
}

// The bus is held from zero and shown from one: s_CANBus 0 reads as bus 1. Without a gateway the
// text asks for a selection instead.
void CGateway::UpdateText()
{
  aur::tstring text;
  if (s_Gateway.empty())
    text = aur::LoadString(kSelectId);
  else
    text = aur::FormatResource(kConfirmId, aur::Utf8ToWideString(aur::FormatDeviceName(s_Gateway)),
                               std::to_wstring(s_CANBus + 1), aur::cdf::BitRateName(s_CANBusRate));
  m_message->SetText(text.c_str());
  InvalidateLayout();
}

void CGateway::UpdateButtons()
{
  m_okButton->SetEnabled(!s_Gateway.empty());
}

bool CGateway::OnInitDialog()
{
  CAurOkCancelDialog::OnInitDialog();
  // Posted so that the selection opens after initialisation has returned, not inside it. With no
  // gateway known, this dialog ends with the selection's answer and the user need not confirm
  // twice.
  aur::PostAsyncLambda(m_hWnd, [this] {
    if (s_Gateway.empty()) {
      const bool chosen = SelectGateway();
      EndModal(chosen ? IDOK : IDCANCEL);
      return;
    }
    SetDefaultButton(m_okButton);
    m_okButton->SetFocus();
  });
  return true;
}

// Cancelling the selection leaves statics, store and text unchanged. An accepted one is stored at
// once, so cancelling this dialog afterwards does not take it back.
bool CGateway::SelectGateway()
{
  aur::cdf::CSelectGW select(aur::tstring(), 0, aur::cdf::kBitRateCount, false);
  if (select.DoModal(m_hWnd) != IDOK)
    return false;
  s_Gateway = select.GetSelectedGateway();
  s_CANBus = select.GetCanBusIndex();
  s_CANBusRate = select.GetBitRateIndex();
  SavePrefs();
  UpdateText();
  UpdateButtons();
  return true;
}

void CGateway::OnGateway(const CWin32Args &)
{
  SelectGateway();
}

} // namespace BP::dlg
