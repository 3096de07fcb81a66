#include "apps/busprobe/exe/about_dialog.h"

#include "framework/string_resource.h"

namespace BP::dlg {

CAbout::CAbout() : CAurAboutDialog(L"bp_dlg_about.ui", {12071, 12072, 12018}, IDCANCEL)
{
  m_cancelButton->SetText(aur::LoadString(10).c_str());
}

CAbout::~CAbout() = default;

} // namespace BP::dlg
