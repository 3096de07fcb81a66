// The user's folders as the freedesktop base-directory and user-dirs conventions define them,
// as UTF-8 absolute paths without a trailing '/'.
#pragma once

#include <string>

namespace aur::platform {

// $HOME when it is an absolute path, else the home folder of the user's account.
std::string HomeFolder();
// $XDG_CONFIG_HOME when absolute, else ~/.config.
std::string ConfigHomeFolder();
// $XDG_DATA_HOME when absolute, else ~/.local/share.
std::string DataHomeFolder();
// $XDG_CACHE_HOME when absolute, else ~/.cache.
std::string CacheHomeFolder();
// The entry of user-dirs.dirs in the config folder ("XDG_DOCUMENTS_DIR" ...), else ~/fallback.
std::string UserDirectory(const char *key, const char *fallback);

// The value of one line of user-dirs.dirs for key: KEY="$HOME/rest" or KEY="/absolute", in
// double quotes with backslash escapes. False when the line is not an entry for key.
bool ParseUserDirsLine(const std::string &line, const char *key, const std::string &home, std::string &value);

} // namespace aur::platform
