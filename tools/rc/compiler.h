// The whole compilation of one script into the bytes of a resource section.
#pragma once

#include "file_source.h"

#include <cstdint>
#include <string>
#include <vector>

namespace aur::rc {

struct CompileResult
{
  std::vector<uint8_t> section;
  std::vector<std::string> inputs; // the script, its includes and its data files
};

// Throws CompileError for a fault in the script or its files.
CompileResult CompileScript(IFileSource &files, const std::string &script,
                            const std::vector<std::string> &includeFolders);

} // namespace aur::rc
