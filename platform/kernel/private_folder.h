// The user's private folder: where named mutexes, the local servers' class sockets and the
// temporary folder live. It is always a folder the user owns that nobody else may enter, so
// that another local user can neither read what is put there nor take a name in it first.
#pragma once

#include <string>

namespace aur::platform {

// Opens the private folder, made when missing: $XDG_RUNTIME_DIR/aurik when the runtime folder
// is the user's own, else /tmp/aurik-<uid>, else (that name taken by someone else) a folder
// under the user's cache folder, else the first free /tmp/aurik-<uid>.<n>. Every process of
// the user comes to the same one. Its descriptor (close it), its path in path; -1 with errno
// set only when none of them can be had.
int OpenPrivateFolder(std::string *path = nullptr);

// Opens name inside the folder at parent (made when missing, 0700) when it is a real folder,
// not a link, owned by the user and closed to everyone else; -1 with errno set otherwise.
int OpenPrivateSubfolder(int parent, const std::string &name);

// True when the open folder is the user's and closed to everyone else.
bool IsPrivateFolder(int fd);

} // namespace aur::platform
