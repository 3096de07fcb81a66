// Drawing and measuring a run of text in a DC's font.
#pragma once

#include "device_context.h"

#include <string_view>
#include <vector>

namespace aur::platform::gdi {

// The advance of each unit of the text in the DC (its font and character extra), in logical
// units; pixels since the mapping is one to one.
void TextAdvances(DeviceContext &dc, std::wstring_view text, std::vector<int> &advances);
int TextWidth(DeviceContext &dc, std::wstring_view text);

// ExtTextOutW for a DC that has been looked up; dx may be null.
bool DrawTextRun(DeviceContext &dc, int x, int y, UINT options, const RECT *rect, std::wstring_view text,
                 const INT *dx);

// A one-pixel-high underline under part of a run drawn at (x, y) with TA_TOP: from the start
// of unit `first` to the end of unit `last`. Used for mnemonic underlines.
void DrawRunUnderline(DeviceContext &dc, int x, int y, std::wstring_view text, size_t first, size_t last,
                      const RECT *clip);

} // namespace aur::platform::gdi
