#include "ui/core/dialogs/about_dialog.h"

#include "framework/string_resource.h"
#include "framework/version_info.h"
#include "ui/controls/hyperlink.h"
#include "ui/controls/static.h"

CAurAboutDialog::CAurAboutDialog(const wchar_t *uiFile, const Texts &texts, int button)
    : CAurLayoutDialog<CAurOkCancelDialog>(uiFile, nullptr)
{
  SetText(aur::LoadString(texts.caption).c_str());
  const aur::tstring address = aur::LoadString(texts.address);
  if (auto *link = GetBuilder().GetControl<CAurHyperLink>("AurURL")) {
    link->SetText(address.c_str());
    link->SetUrl(address);
  }
  const CVersionInfo version;
  if (auto *line = GetBuilder().GetControl<CAurStatic>("StaticProductVersion"))
    line->SetText(aur::FormatResource(texts.versionLine, version.GetFileVersion()).c_str());
  if (auto *copyright = GetBuilder().GetControl<CAurStatic>("StaticCopyright"))
    copyright->SetText(version.GetLegalCopyright().c_str());
  (button == IDOK ? m_cancelButton : m_okButton)->SetVisible(false);
}

CAurAboutDialog::~CAurAboutDialog() = default;
