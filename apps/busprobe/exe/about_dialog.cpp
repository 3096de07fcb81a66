#include "apps/busprobe/exe/about_dialog.h"

#include "framework/string_resource.h"
#include "framework/version_info.h"
#include "ui/controls/hyperlink.h"
#include "ui/controls/static.h"

namespace BP::dlg {

CAbout::CAbout() : CAurLayoutDialog<CAurOkCancelDialog>(L"bp_dlg_about.ui", nullptr)
{
  SetText(aur::LoadString(12071).c_str());
  const aur::tstring address = aur::LoadString(12018);
  if (auto *link = GetBuilder().GetControl<CAurHyperLink>("AurURL")) {
    link->SetText(address.c_str());
    link->SetUrl(address);
  }
  const CVersionInfo version;
  if (auto *line = GetBuilder().GetControl<CAurStatic>("StaticProductVersion"))
    line->SetText(aur::FormatResource(12072, version.GetFileVersion()).c_str());
  if (auto *copyright = GetBuilder().GetControl<CAurStatic>("StaticCopyright"))
    copyright->SetText(version.GetLegalCopyright().c_str());
  m_okButton->SetVisible(false);
  m_cancelButton->SetText(aur::LoadString(10).c_str());
}

CAbout::~CAbout() = default;

} // namespace BP::dlg
