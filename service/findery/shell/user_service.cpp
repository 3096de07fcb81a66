/*
 * Puts a program under the user's systemd manager as a unit and takes it out again. Both
 * operations derive the unit's path afresh from the environment, so they must see the same
 * XDG_CONFIG_HOME and HOME to meet at the same file. The manager is told to reload only after the
 * file has changed; if that reload fails, the result is E_FAIL but the change stays.
 */
#include "user_service.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace findery {
namespace {

// systemctl --user with the arguments; true when it ran and exited with 0.
bool Systemctl(std::vector<std::string> args)
{
  args.insert(args.begin(), {"systemctl", "--user"});
  std::vector<char *> argv;
  for (std::string &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "systemctl", nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR)
      return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

std::string UserUnitPath()
{
  const char *config = std::getenv("XDG_CONFIG_HOME");
  std::string base =
      config && *config ? config : std::string(std::getenv("HOME") ? std::getenv("HOME") : "") + "/.config";
  return base + "/systemd/user/" + kUnitName;
}

HRESULT InstallUserService(const std::string &unitTemplate, const std::string &programPath)
{
  std::string unit = unitTemplate;
  const std::string marker = "@FINDERY_PATH@";
  // The search resumes behind the inserted text, so a programPath that itself contains the marker
  // is not expanded again.
  for (size_t at = unit.find(marker); at != std::string::npos;
       at = unit.find(marker, at + programPath.size()))
    unit.replace(at, marker.size(), programPath);
  const std::filesystem::path path = UserUnitPath();
  std::error_code error;
  // The error is not looked at here: without the folder the stream below fails to open, and its
  // flush reports that.
  std::filesystem::create_directories(path.parent_path(), error);
  // Written beside the target and renamed over it, so that a half-written unit never stands under
  // the real name.
  const std::filesystem::path temporary = path.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << unit;
    if (!out.flush())
      return E_FAIL;
  }
  std::filesystem::rename(temporary, path, error);
  if (error)
    return E_FAIL;
  return Systemctl({"daemon-reload"}) ? S_OK : E_FAIL;
}

HRESULT RemoveUserService()
{
  const std::filesystem::path path = UserUnitPath();
  std::error_code error;
  if (!std::filesystem::exists(path, error))
    return S_OK;
  // A unit that is not running fails to stop; that is no failure of the removal.
  Systemctl({"stop", kUnitName});
  std::filesystem::remove(path, error);
  if (error)
    return E_FAIL;
  return Systemctl({"daemon-reload"}) ? S_OK : E_FAIL;
}

} // namespace findery
