// What the main and advanced dialogs share: their controls looked up by name, and about a
// switched-output mode and its ID, the text a mode shows in the mode lists, the largest ID a
// mode takes, and the one check of a chosen mode with the ID text typed.
#pragma once

#include "framework/tstring.h"
#include "ui/core/ui_builder.h"

#include <string>
#include <windows.h>

class CAurComboBox;
class CAurIntEdit;
class CAurWindow;

namespace KT6::dlg {

inline constexpr int kModeCount = 16;

// The control of that name; a missing one is a fault of the UI file, not of the user's input,
// and ends the program with a box that says so.
template <class T> T *Mandatory(CUIBuilder &ui, const char *name)
{
  return ui.Require<T>(name);
}

// 0 to 13 in decimal; 14 and 15 with their suffix (texts 13022, 13023).
aur::tstring ModeText(int mode);
// 31 for modes 14 and 15, else 99.
int LargestId(int mode);
// Fills the list with modes 0 to 15, each item's value its mode.
void AddModes(CAurComboBox &combo);

// The string-table id of the first failure (13056 no mode, 13057 no ID, 13058 an ID outside
// 0 to LargestId), 0 when both are good; id holds the ID then.
UINT CheckModeAndId(int mode, CAurIntEdit &edit, int &id);
// For a failure of CheckModeAndId: the warning box over owner (caption 13013), then the focus
// to the mode list for 13056, to the edit otherwise.
void ShowModeIdFailure(HWND owner, UINT failure, int mode, CAurWindow &combo, CAurWindow &edit);

} // namespace KT6::dlg
