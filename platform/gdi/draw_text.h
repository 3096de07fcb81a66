// DrawText's layout: lines broken at line ends and, with DT_WORDBREAK, between words;
// ellipses; mnemonic prefixes; tabs; alignment in the rectangle. Laid out first, then drawn
// or measured, so that DT_CALCRECT and drawing always agree.
#pragma once

#include "windows.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace aur::platform::gdi {

struct TextLayoutLine
{
  std::wstring text;
  // Advance of each unit, tabs expanded.
  std::vector<int> advances;
  int width{0};
  int x{0};
  int y{0};
  // The unit a mnemonic prefix underlines, or npos.
  size_t underline{std::wstring::npos};
};

struct TextLayoutInput
{
  std::wstring_view text;
  UINT format{0};
  RECT rect{};
  int lineHeight{0};
  int averageCharWidth{0};
  int tabLength{8};
  int leftMargin{0};
  int rightMargin{0};
  // Advances of each unit of a text (no tabs expanded).
  std::function<void(std::wstring_view, std::vector<int> &)> measure;
};

struct TextLayout
{
  std::vector<TextLayoutLine> lines;
  int width{0};  // of the widest line
  int height{0}; // of all lines
  // The text as shown when an ellipsis changed a single line (DT_MODIFYSTRING).
  bool modified{false};
  std::wstring modifiedText;
};

TextLayout LayOutText(const TextLayoutInput &input);

} // namespace aur::platform::gdi
