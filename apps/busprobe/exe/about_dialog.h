// busprobe's About box: the file version, the copyright of the version block and the maker's
// address, with one button that closes it.
#pragma once

#include "ui/core/dialogs/ok_cancel_dialog.h"

namespace BP::dlg {

class CAbout : public CAurLayoutDialog<CAurOkCancelDialog>
{
public:
  CAbout();
  ~CAbout() override;
};

} // namespace BP::dlg
