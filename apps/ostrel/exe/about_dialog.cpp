/*
 * Supplies the shared About dialog with ostrel's layout, its three text ids and the OK button's
 * id.
 */
#include "apps/ostrel/exe/about_dialog.h"

namespace OT::dlg {

namespace {

constexpr UINT kCaptionId = 12041;
constexpr UINT kVersionId = 12042;
constexpr UINT kAddressId = 12015;

} // namespace

CAbout::CAbout() : CAurAboutDialog(L"ot_dlg_about.ui", {kCaptionId, kVersionId, kAddressId}, IDOK) {}

CAbout::~CAbout() = default;

} // namespace OT::dlg
