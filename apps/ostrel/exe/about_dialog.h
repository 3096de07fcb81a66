// ostrel's About box: the file version, the copyright of the version block and the maker's
// address, above an OK button.
#pragma once

#include "ui/core/dialogs/about_dialog.h"

namespace OT::dlg {

class CAbout : public CAurAboutDialog
{
public:
  CAbout();
  ~CAbout() override;
};

} // namespace OT::dlg
