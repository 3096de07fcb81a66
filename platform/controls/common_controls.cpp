// InitCommonControls and InitCommonControlsEx. The classes register themselves when the window
// system first looks one up, so these only make sure of it and say whether every class of the
// groups asked for exists here: FALSE names a group with a class this layer does not have yet,
// and creating that class then fails with ERROR_CANNOT_FIND_WND_CLASS.
#include "commctrl.h"
#include "control_classes.h"
#include "platform/user/window_class.h"

namespace aur::platform::controls {

namespace {

struct ClassGroup
{
  DWORD flag;
  const wchar_t *classes[6];
};

constexpr ClassGroup kGroups[] = {
    {ICC_LISTVIEW_CLASSES, {L"SysListView32", L"SysHeader32"}},
    {ICC_TREEVIEW_CLASSES, {L"SysTreeView32", L"tooltips_class32"}},
    {ICC_BAR_CLASSES, {L"ToolbarWindow32", L"msctls_statusbar32", L"msctls_trackbar32", L"tooltips_class32"}},
    {ICC_TAB_CLASSES, {L"SysTabControl32", L"tooltips_class32"}},
    {ICC_UPDOWN_CLASS, {L"msctls_updown32"}},
    {ICC_PROGRESS_CLASS, {L"msctls_progress32"}},
    {ICC_HOTKEY_CLASS, {L"msctls_hotkey32"}},
    {ICC_ANIMATE_CLASS, {L"SysAnimate32"}},
    {ICC_DATE_CLASSES, {L"SysDateTimePick32", L"SysMonthCal32"}},
    {ICC_USEREX_CLASSES, {L"ComboBoxEx32"}},
    {ICC_COOL_CLASSES, {L"ReBarWindow32"}},
    {ICC_INTERNET_CLASSES, {L"SysIPAddress32"}},
    {ICC_PAGESCROLLER_CLASS, {L"SysPager"}},
    {ICC_NATIVEFNTCTL_CLASS, {L"NativeFontCtl"}},
    {ICC_STANDARD_CLASSES, {L"Button", L"Static", L"Edit", L"ListBox", L"ComboBox", L"ScrollBar"}},
    {ICC_LINK_CLASS, {L"SysLink"}},
};

bool ClassExists(const wchar_t *name)
{
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  return GetClassInfoExW(nullptr, name, &wc) != 0;
}

} // namespace

} // namespace aur::platform::controls

using namespace aur::platform::controls;

extern "C" {

void WINAPI InitCommonControls(void)
{
  aur::platform::user::EnsureSystemClasses();
}

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX *picce)
{
  if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  aur::platform::user::EnsureSystemClasses();
  bool all = true;
  for (const ClassGroup &group : kGroups) {
    if (!(picce->dwICC & group.flag))
      continue;
    for (const wchar_t *name : group.classes)
      if (name && !ClassExists(name))
        all = false;
  }
  return all ? TRUE : FALSE;
}

} // extern "C"
