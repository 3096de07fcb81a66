// busprobe's About box: the file version, the copyright of the version block and the maker's
// address, with one button, labelled OK, that ends it with the Cancel code.
#pragma once

#include "ui/core/dialogs/about_dialog.h"

namespace BP::dlg {

class CAbout : public CAurAboutDialog
{
public:
  CAbout();
  ~CAbout() override;

  void OnLinkClicked(const CEventArgs &);
};

} // namespace BP::dlg
