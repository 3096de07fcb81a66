// Where the two registry stores live: the user's under $XDG_CONFIG_HOME/aurik (by default
// ~/.config/aurik), the machine's under /var/lib/aurik; $AUR_REGISTRY_DIR holds both. Read
// at every use, so that a test may move the stores to a fresh folder of its own.
#pragma once

#include <string>

namespace aur::platform {

std::string UserHivePath();
std::string MachineHivePath();

} // namespace aur::platform
