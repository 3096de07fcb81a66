/*
 * Builds the paths of the two store files from a folder and a fixed name, letting one environment
 * variable replace both default folders.
 */
#include "registry_location.h"

#include "user_folders.h"

#include <stdlib.h>

namespace aur::platform {

namespace {

constexpr const char *kUserFile = "user.db";
constexpr const char *kMachineFile = "machine.db";

// Unset and set-but-empty variables both come back as an empty string, so callers need only one
// test.
std::string FromEnvironment(const char *name)
{
  const char *value = getenv(name);
  return value && *value ? value : "";
}

// A slash is added only where missing: "/a" and "/a/" both lead to "/a/user.db".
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
  return Join(Join(ConfigHomeFolder(), "aurik"), kUserFile);
}

std::string MachineHivePath()
{
  if (std::string dir = FromEnvironment("AUR_REGISTRY_DIR"); !dir.empty())
    return Join(dir, kMachineFile);
  return Join("/var/lib/aurik", kMachineFile);
}

} // namespace aur::platform
