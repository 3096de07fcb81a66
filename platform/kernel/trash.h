// The freedesktop trash: a trashed file or folder moves to Trash/files and a record of where it
// came from and when goes to Trash/info, so that a file manager can restore it.
#pragma once

#include "minwindef.h"

#include <string>

namespace aur::platform {

// Moves the file, folder or link at path (absolute, UTF-8) to the trash of the user's data folder,
// or, on another file system, to that file system's .Trash-<uid>. Nothing is deleted: when the
// move fails the item stays where it was. Returns a Win32 error code, ERROR_SUCCESS on success.
DWORD MoveToTrash(const std::string &path);

} // namespace aur::platform
