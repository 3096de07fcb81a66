// The framework's message boxes: texts from the program's string table (or given), shown
// centred on the owner by the window system's box. The UI core's own box takes these over.
#pragma once

#include "framework/tstring.h"

#include <windows.h>

namespace aur {

// The id of the button pressed, or 0 when no box could be shown.
int MsgBoxIds(HWND owner, UINT textId, UINT captionId, UINT style, UINT extraFlags = 0);
int MsgBoxStr(HWND owner, const tstring &text, const tstring &caption, UINT style, UINT extraFlags = 0);
// A main text with a detail text below it.
int MsgBoxDetailStr(HWND owner, const tstring &text, const tstring &detail, const tstring &caption,
                    UINT style, UINT extraFlags = 0);

} // namespace aur
