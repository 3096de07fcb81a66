// Bytes of a whole file, loaded and saved in one go.
#pragma once

#include "framework/tstring.h"

#include <cstdint>
#include <fileapi.h>
#include <vector>

namespace aur {

class CByteBuffer : public std::vector<uint8_t>
{
public:
  using std::vector<uint8_t>::vector;

  // At most maxBytes bytes (0: all of them). A file that cannot be opened or sized leaves the
  // buffer as it was; a short read fails with the buffer's content not meaningful.
  bool Load(const tstring &path, uint64_t maxBytes, DWORD shareMode);
  // Reads from the handle's current position; the handle stays open.
  bool Load(HANDLE file, uint64_t maxBytes);
  // The file holds exactly the buffer's bytes afterwards, or the result is false: a write that
  // falls short fails, and a partly written file is removed rather than left looking complete.
  bool Save(const tstring &path) const;
};

} // namespace aur
