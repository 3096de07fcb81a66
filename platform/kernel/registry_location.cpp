#include "registry_location.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

namespace aur::platform {

namespace {

constexpr const char *kUserFile = "user.db";
constexpr const char *kMachineFile = "machine.db";

std::string FromEnvironment(const char *name)
{
  const char *value = getenv(name);
  return value && *value ? value : "";
}

std::string HomeFolder()
{
  std::string home = FromEnvironment("HOME");
  if (!home.empty())
    return home;
  if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
    return pw->pw_dir;
  return "/";
}

std::string Join(std::string folder, const char *name)
{
  if (folder.empty() || folder.back() != '/')
    folder.push_back('/');
  return folder + name;
}

} // namespace

std::string UserHivePath()
{
  if (std::string dir = FromEnvironment("AUR_REGISTRY_DIR"); !dir.empty())
    return Join(dir, kUserFile);
  std::string config = FromEnvironment("XDG_CONFIG_HOME");
  // The base directory specification ignores a relative value.
  if (config.empty() || config.front() != '/')
    config = Join(HomeFolder(), ".config");
  return Join(Join(config, "aurik"), kUserFile);
}

std::string MachineHivePath()
{
  if (std::string dir = FromEnvironment("AUR_REGISTRY_DIR"); !dir.empty())
    return Join(dir, kMachineFile);
  return Join("/var/lib/aurik", kMachineFile);
}

} // namespace aur::platform
