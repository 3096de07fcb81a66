/*
 * Keeps the last common dialog error in thread-local storage, starting at 0, so threads don't
 * overwrite each other's code.
 */
#include "platform/gdi/common_dialog_error.h"

#include "commdlg.h"

namespace aur::platform::gdi {

namespace {

thread_local DWORD t_commDlgError = 0;

} // namespace

void SetCommDlgError(DWORD code)
{
  t_commDlgError = code;
}

} // namespace aur::platform::gdi

extern "C" DWORD WINAPI CommDlgExtendedError(void)
{
  return aur::platform::gdi::t_commDlgError;
}
