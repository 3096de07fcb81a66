// Lays resources out as the module's resource section (platform/kernel/resource_directory.h)
// and writes it as a C++ source that defines it.
#pragma once

#include "resource_set.h"

#include <cstdint>
#include <string>
#include <vector>

namespace aur::rc {

// Resources sorted as CResourceSet::Finish leaves them.
std::vector<uint8_t> BuildSection(const std::vector<Resource> &resources);

// The C++ source defining the section under its symbol, in its ELF section.
std::string SectionSource(const std::vector<uint8_t> &section, const std::string &script);

} // namespace aur::rc
