#include "apps/busprobe/exe/about_dialog.h"

#include "framework/string_resource.h"
#include "ui/controls/hyperlink.h"
#include "ui/core/dialogs/msg_box.h"

#include <shellapi.h>

namespace BP::dlg {

namespace {

constexpr UINT kCaptionId = 12071;
constexpr UINT kVersionId = 12072;
constexpr UINT kAddressId = 12018;
constexpr UINT kOkLabelId = 10;
constexpr UINT kNoBrowserId = 12019;

} // namespace

CAbout::CAbout() : CAurAboutDialog(L"bp_dlg_about.ui", {kCaptionId, kVersionId, kAddressId}, IDCANCEL)
{
  m_cancelButton->SetText(aur::LoadString(kOkLabelId).c_str());
  // Opened here rather than by the link itself, so that a desktop without a browser is told
  // instead of a click that does nothing.
  if (auto *link = GetBuilder().GetControl<CAurHyperLink>("AurURL"))
    link->ClickEvent.Add(aur::MakeEventHandler(this, &CAbout::OnLinkClicked));
}

void CAbout::OnLinkClicked(const CEventArgs &)
{
  const auto *link = GetBuilder().GetControl<CAurHyperLink>("AurURL");
  if (!link)
    return;
  const aur::tstring url = link->GetUrl();
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(m_hWnd, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32)
    aur::MsgBox(m_hWnd, aur::FormatResource(kNoBrowserId, url).c_str(), aur::LoadString(kCaptionId).c_str(),
                MB_ICONWARNING);
}

CAbout::~CAbout() = default;

} // namespace BP::dlg
