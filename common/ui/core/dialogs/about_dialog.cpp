#include "ui/core/dialogs/about_dialog.h"

#include "framework/string_resource.h"
#include "framework/version_info.h"
#include "ui/controls/hyperlink.h"
#include "ui/controls/static.h"

CAurAboutDialog::CAurAboutDialog(const wchar_t *uiFile, const Texts &texts, int button)
    : CAurLayoutDialog<CAurOkCancelDialog>(uiFile, nullptr), m_button(button)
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
  // The hidden button leaves no gap: the one that shows stands at the row's right end.
  m_rightPanel->SetLayoutHidden(false);
}

CAurAboutDialog::~CAurAboutDialog() = default;

bool CAurAboutDialog::OnInitDialog()
{
  CAurLayoutDialog<CAurOkCancelDialog>::OnInitDialog();
  HWND shown = (m_button == IDOK ? m_okButton : m_cancelButton)->GetHwnd();
  if (!shown)
    return false;
  // True: the focus is set here, the dialog does not move it to its first control.
  ::SetFocus(shown);
  return true;
}
