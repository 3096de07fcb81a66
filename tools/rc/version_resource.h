// The tree of a VERSIONINFO resource and its layout (platform/kernel/resource_directory.h).
#pragma once

#include "diagnostics.h"

#include <cstdint>
#include <string>
#include <vector>

namespace aur::rc {

struct VersionNode
{
  std::wstring key;
  bool block = false; // BLOCK: children and no value
  bool text = true;   // a text value; false for binary values
  std::wstring textValue;
  std::vector<uint8_t> binary; // binary value
  std::vector<VersionNode> children;
  SourcePosition where;
};

struct FixedVersion
{
  uint32_t fileMS = 0, fileLS = 0, productMS = 0, productLS = 0;
  uint32_t flagsMask = 0, flags = 0, os = 0, type = 0, subtype = 0;
};

std::vector<uint8_t> VersionResource(const FixedVersion &fixed, const std::vector<VersionNode> &children,
                                     const SourcePosition &where);

} // namespace aur::rc
