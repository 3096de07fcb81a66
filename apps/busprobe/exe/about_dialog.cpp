#include "apps/busprobe/exe/about_dialog.h"

#include "framework/string_resource.h"

namespace BP::dlg {

namespace {

constexpr UINT kCaptionId = 12071;
constexpr UINT kVersionId = 12072;
constexpr UINT kAddressId = 12018;
constexpr UINT kOkLabelId = 10;

} // namespace

CAbout::CAbout() : CAurAboutDialog(L"bp_dlg_about.ui", {kCaptionId, kVersionId, kAddressId}, IDCANCEL)
{
  m_cancelButton->SetText(aur::LoadString(kOkLabelId).c_str());
}

CAbout::~CAbout() = default;

} // namespace BP::dlg
