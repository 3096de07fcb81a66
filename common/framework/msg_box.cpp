/*
 * Sends each box to the installed handler or, without one, to MessageBoxW. The choice is made
 * afresh on every call.
 */
#include "framework/msg_box.h"

#include "framework/string_resource.h"

#include <atomic>

namespace aur {

namespace {

std::atomic<MsgBoxHandler> g_handler{nullptr};

} // namespace

// A null handler brings back the system box.
void SetMsgBoxHandler(MsgBoxHandler handler)
{
  g_handler.store(handler);
}

int MsgBoxIds(HWND owner, UINT textId, UINT captionId, UINT style, UINT extraFlags)
{
  return MsgBoxStr(owner, LoadString(textId), LoadString(captionId), style, extraFlags);
}

int MsgBoxStr(HWND owner, const tstring &text, const tstring &caption, UINT style, UINT extraFlags)
{
  // The null detail marks a box without one; the system box below has no use for extraFlags.
  if (MsgBoxHandler handler = g_handler.load())
    return handler(owner, text.c_str(), caption.c_str(), nullptr, style, extraFlags);
  return MessageBoxW(owner, text.c_str(), caption.c_str(), style);
}

int MsgBoxDetailStr(HWND owner, const tstring &text, const tstring &detail, const tstring &caption,
                    UINT style, UINT extraFlags)
{
  if (MsgBoxHandler handler = g_handler.load())
    return handler(owner, text.c_str(), caption.c_str(), detail.c_str(), style, extraFlags);
  // "A" with detail "B" becomes "A", a blank line, then "B".
  const tstring both = detail.empty() ? text : tstring(text + L"\n\n" + detail);
  return MessageBoxW(owner, both.c_str(), caption.c_str(), style);
}

} // namespace aur
