// Reads a device image file whole before anything is sent from it. The file is opened without
// blocking and must be a regular file: a FIFO or a device given as the image would otherwise
// hold the reading thread (and with it Cancel) for as long as nothing writes to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace aur::tasks {

enum class ImageRead
{
  Read,
  CannotOpen,    // absent, unreadable, or no regular file
  TooLarge,      // more than maxBytes
  CannotReadAll, // a read failed, or the file changed size while it was read
};

// The whole file at path into bytes (empty on failure).
ImageRead ReadImageFile(const wchar_t *path, size_t maxBytes, std::vector<uint8_t> &bytes);

} // namespace aur::tasks
