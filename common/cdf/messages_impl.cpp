#include "cdf/messages_impl.h"

#include "framework/app_context.h"
#include "ui/core/aur_dialog.h"

namespace aur::cdf {

int ShowMessageBox(HWND owner, const wchar_t *text, const wchar_t *caption, const wchar_t *detail, UINT type)
{
  if (!detail || !*detail)
    return MessageBoxW(owner, text ? text : L"", caption, type);
  const std::wstring both = std::wstring(text ? text : L"") + L"\n\n" + detail;
  return MessageBoxW(owner, both.c_str(), caption, type);
}

void AnswerMessageBoxRequest(MessageBoxRequest *request)
{
  IAppContext *context = GetAppContext();
  HWND owner = context->GetMainWindow();
  if (IAurDialog *active = context->GetActiveDialog())
    if (HWND dialog = active->GetHwnd())
      owner = dialog;
  request->result = ShowMessageBox(owner, request->text, request->caption, request->detail, request->type);
}

} // namespace aur::cdf
