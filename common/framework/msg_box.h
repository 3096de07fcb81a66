// The framework's message boxes: texts from the program's string table (or given). The UI
// core installs the toolkit's box (centred on its owner, with a detail dialog) as the one
// mechanism behind them; without it they fall back to the window system's box.
#pragma once

#include "framework/tstring.h"

#include <windows.h>

namespace aur {

// The id of the button pressed, or 0 when no box could be shown.
int MsgBoxIds(HWND owner, UINT textId, UINT captionId, UINT style, UINT extraFlags = 0);
int MsgBoxStr(HWND owner, const tstring &text, const tstring &caption, UINT style, UINT extraFlags = 0);
// A main text with a detail text below it (an empty detail still counts as one).
int MsgBoxDetailStr(HWND owner, const tstring &text, const tstring &detail, const tstring &caption,
                    UINT style, UINT extraFlags = 0);

// Shows a box; detail is null for a box without one.
typedef int (*MsgBoxHandler)(HWND owner, const wchar_t *text, const wchar_t *caption, const wchar_t *detail,
                             UINT style, UINT extraFlags);
void SetMsgBoxHandler(MsgBoxHandler handler);

} // namespace aur
