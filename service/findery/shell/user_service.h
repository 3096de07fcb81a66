// findery as a service of the user's service manager: its unit in
// $XDG_CONFIG_HOME/systemd/user/ (else ~/.config/systemd/user/), and the manager told through
// systemctl, found on the PATH and called with an argument vector.
#pragma once

#include <string>
#include <windows.h>

namespace findery {

inline constexpr const char *kUnitName = "findery.service";

// The unit file's full name.
std::string UserUnitPath();
// Writes the unit from the template text (every "@FINDERY_PATH@" replaced by programPath) and
// reloads the manager; E_FAIL when the file cannot be written or systemctl fails.
HRESULT InstallUserService(const std::string &unitTemplate, const std::string &programPath);
// Stops a running unit, deletes the file and reloads; nothing to do when no unit is installed.
HRESULT RemoveUserService();

} // namespace findery
