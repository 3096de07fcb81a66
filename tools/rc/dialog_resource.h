// DIALOGEX templates in the Windows layout (platform/kernel/dialog_template.h).
#pragma once

#include "diagnostics.h"

#include <cstdint>
#include <string>
#include <vector>

namespace aur::rc {

// isOrdinal selects which of the other two members counts; the unselected one is ignored when the
// value is written.
struct NameOrOrdinal
{
  bool isOrdinal = false;
  uint16_t ordinal = 0;
  std::wstring name; // empty and not an ordinal: none
};

// extra holds the creation data, written after the title with its length in bytes. where lets an
// error about that data point at the control instead of the dialog.
struct DialogControl
{
  uint32_t helpId = 0, exStyle = 0, style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t id = 0;
  NameOrOrdinal windowClass;
  NameOrOrdinal title;
  std::vector<uint8_t> extra;
  SourcePosition where;
};

// The font members reach the output only when style contains DS_SETFONT. Controls are written in
// the order they have here.
struct DialogDefinition
{
  uint32_t helpId = 0, exStyle = 0, style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  NameOrOrdinal menu;
  NameOrOrdinal windowClass;
  std::wstring caption;
  bool hasFont = false;
  uint16_t pointSize = 0, weight = 0;
  uint8_t italic = 0, charset = 1;
  std::wstring typeface;
  std::vector<DialogControl> controls;
};

std::vector<uint8_t> DialogResource(const DialogDefinition &dialog, const SourcePosition &where);

} // namespace aur::rc
