#include "apps/ostrel/exe/about_dialog.h"

#include "framework/string_resource.h"
#include "framework/version_info.h"
#include "ui/controls/hyperlink.h"
#include "ui/controls/static.h"

namespace OT::dlg {

namespace {

constexpr UINT kAddressId = 12015;
constexpr UINT kCaptionId = 12041;
constexpr UINT kVersionId = 12042;

} // namespace

CAbout::CAbout() : CAurLayoutDialog<CAurOkCancelDialog>(L"ot_dlg_about.ui", nullptr)
{
  SetText(aur::LoadString(kCaptionId).c_str());
  const aur::tstring address = aur::LoadString(kAddressId);
  auto *link = GetBuilder().GetControl<CAurHyperLink>("AurURL");
  link->SetText(address.c_str());
  link->SetUrl(address);
  const CVersionInfo version;
  GetBuilder()
      .GetControl<CAurStatic>("StaticProductVersion")
      ->SetText(aur::FormatResource(kVersionId, version.GetFileVersion()).c_str());
  GetBuilder().GetControl<CAurStatic>("StaticCopyright")->SetText(version.GetLegalCopyright().c_str());
  m_cancelButton->SetVisible(false);
}

CAbout::~CAbout() = default;

} // namespace OT::dlg
