// Where the drawing layer joins the dialog manager: making the font a dialog template names
// and measuring its base units. The window system draws no text itself; the drawing layer
// installs these when the program starts. Without them dialogs get no font and the classic
// base units of 6 x 13 pixels.
#pragma once

#include "windows.h"

namespace aur::platform::user {

struct DialogFontSupport
{
  HFONT (*createFont)(const LOGFONTW &font){nullptr};
  void (*deleteFont)(HFONT font){nullptr};
  // The dialog base units of a font: the average width of the 52 Latin letters, rounded as
  // Windows does, and the height of the font (tmHeight).
  bool (*baseUnits)(HFONT font, SIZE &units){nullptr};
  // Pixels per logical inch of the screen (point sizes to pixels).
  int (*pixelsPerInch)(){nullptr};
};

void SetDialogFontSupport(const DialogFontSupport &support);

} // namespace aur::platform::user
