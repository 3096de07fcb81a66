// The message box: a modal "#32770" window on the calling thread with the text, the standard
// icon and one push button ("Button", id = the IDxxx value) per answer, sized to its text and
// centred on its owner. It runs its own message loop, with the owner disabled, until a
// button, Enter, Esc (when there is a Cancel button) or the close box ends it.
#pragma once

#include "platform/user/message_box.h"

namespace aur::platform::gdi {

// The id of the button that closed the box, or 0 when it could not be shown.
int ShowMessageBox(const aur::platform::user::MessageBoxRequest &request);

} // namespace aur::platform::gdi
