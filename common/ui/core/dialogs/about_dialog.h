// A program's About box, laid out by its UI file ("StaticProductVersion", "StaticCopyright"
// and the "AurURL" link): the caption, the version line and the maker's address come from the
// string table, the file version and the copyright from the version block. One of the two
// buttons shows; it ends the box with its own code.
#pragma once

#include "ui/core/dialogs/ok_cancel_dialog.h"

class CAurAboutDialog : public CAurLayoutDialog<CAurOkCancelDialog>
{
public:
  struct Texts
  {
    UINT caption;
    // Its "{0}" takes the file version.
    UINT versionLine;
    // Both the link's label and its target.
    UINT address;
  };

  // button is IDOK or IDCANCEL: the one that shows.
  CAurAboutDialog(const wchar_t *uiFile, const Texts &texts, int button);
  ~CAurAboutDialog() override;
  // The focus starts on the button, so that Enter closes the box rather than opening the link.
  bool OnInitDialog() override;

private:
  int m_button;
};
