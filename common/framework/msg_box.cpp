#include "framework/msg_box.h"

#include "framework/string_resource.h"

namespace aur {

int MsgBoxIds(HWND owner, UINT textId, UINT captionId, UINT style, UINT extraFlags)
{
  return MsgBoxStr(owner, LoadString(textId), LoadString(captionId), style, extraFlags);
}

int MsgBoxStr(HWND owner, const tstring &text, const tstring &caption, UINT style, UINT)
{
  return MessageBoxW(owner, text.c_str(), caption.c_str(), style);
}

int MsgBoxDetailStr(HWND owner, const tstring &text, const tstring &detail, const tstring &caption,
                    UINT style, UINT extraFlags)
{
  return MsgBoxStr(owner, detail.empty() ? text : tstring(text + L"\n\n" + detail), caption, style,
                   extraFlags);
}

} // namespace aur
