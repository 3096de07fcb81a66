// The dialog manager's own state of each dialog, and the pieces its files share: dialog
// templates made into windows (dialog_create.cpp), the dialog class and DefDlgProcW
// (dialog_proc.cpp), keyboard navigation and the default button (dialog_navigation.cpp).
#pragma once

#include "windows.h"

#include <memory>
#include <vector>

namespace aur::platform::user {

struct DialogInfo
{
  HFONT font{nullptr};
  bool ownsFont{false};
  SIZE baseUnits{6, 13};
  // DM_SETDEFID's id, and the push button that shows the default look now.
  int defId{0};
  HWND lookDefault{nullptr};
  // The control that had the focus when the dialog was last deactivated.
  HWND savedFocus{nullptr};
  bool modal{false};
  // The owner the modal loop disabled, enabled again when the dialog ends.
  HWND disabledOwner{nullptr};
  bool ended{false};
  INT_PTR result{0};
};

// The state of a dialog made by the dialog manager (or a "#32770" window, made on first use
// with create set); null for other windows.
std::shared_ptr<DialogInfo> FindDialogInfo(HWND hwnd, bool create = false);
void ForgetDialogInfo(HWND hwnd);

// The nearest dialog above a control (its parent, or a parent of a nested control parent).
HWND DialogOfControl(HWND control);

// Focus moved in the window system: the default look follows it between push buttons.
void DialogFocusMoved(HWND previous, HWND focus);

// Moves the focus to a control of the dialog as keyboard navigation does: the text of an
// edit is selected and the default look follows.
void SetDialogFocus(HWND dialog, HWND control);

// DM_SETDEFID: the id becomes the default, and its push button takes the default look unless
// another push button has the focus.
void SetDefaultId(HWND dialog, DialogInfo &info, int id);

// The control Tab goes to: the next tab stop, a group of radio buttons counting as one stop at
// its checked button.
HWND NextDialogTabStop(HWND dialog, HWND from, bool back);

// The controls of a WS_GROUP group, in z-order: the control's siblings from the group's first
// control (WS_GROUP) up to the next group. Shared with the buttons, whose automatic radios
// uncheck the rest of their group.
std::vector<HWND> DialogGroupOf(HWND control);

// A modeless dialog from template bytes of a known size (what CreateDialogIndirectParamW does
// with a template whose size it cannot know); null with the last error set when the bytes are
// no template or a control cannot be made.
HWND CreateDialogFromBytes(HINSTANCE instance, const void *bytes, size_t size, HWND parent, DLGPROC proc,
                           LPARAM param);

// The base units of the system's dialog font (GetDialogBaseUnits).
SIZE SystemDialogBaseUnits();

// Frees the dialog's font when the dialog manager made it.
void ReleaseDialogFont(DialogInfo &info);

// The letter after '&' in a control text, upper case, or 0.
wchar_t MnemonicOf(const wchar_t *text);

} // namespace aur::platform::user
