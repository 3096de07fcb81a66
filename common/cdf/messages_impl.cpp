/*
 * Shows the message boxes that sessions ask the main window for and stores the button pressed in
 * the request, where the waiting sender reads it.
 */
#include "cdf/messages_impl.h"

#include "framework/app_context.h"
#include "framework/msg_box.h"
#include "ui/core/aur_dialog.h"

namespace aur::cdf {

int ShowMessageBox(HWND owner, const wchar_t *text, const wchar_t *caption, const wchar_t *detail, UINT type)
{
  const tstring shown(text ? text : L"");
  const tstring title(caption ? caption : L"");
  if (!detail || !*detail)
    return MsgBoxStr(owner, shown, title, type);
  return MsgBoxDetailStr(owner, shown, tstring(detail), title, type);
}

void AnswerMessageBoxRequest(MessageBoxRequest *request)
{
  IAppContext *context = GetAppContext();
  HWND owner = context->GetMainWindow();
  // An active dialog that has no window handle leaves the main window as owner.
  if (IAurDialog *active = context->GetActiveDialog())
    if (HWND dialog = active->GetHwnd())
      owner = dialog;
  request->result = ShowMessageBox(owner, request->text, request->caption, request->detail, request->type);
}

} // namespace aur::cdf
