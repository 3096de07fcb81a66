// The character formats of a rich edit: one complete format per run of text (face, size,
// effects, colour), the table that numbers them for the text model, and the rich text form
// they are streamed in and out as.
#pragma once

#include "windows.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace aur::platform::controls::edit {

struct CharFormat
{
  std::wstring face{L"MS Shell Dlg"};
  LONG twips{160}; // the height: 20 to the point
  bool bold{false};
  bool italic{false};
  bool underline{false};
  bool strikeOut{false};
  bool autoColour{true};
  COLORREF colour{0}; // 0 while the colour is automatic
  BYTE charSet{DEFAULT_CHARSET};
  BYTE pitchAndFamily{DEFAULT_PITCH};

  bool operator==(const CharFormat &) const = default;
  // The LOGFONTW of the format at a number of pixels per inch.
  LOGFONTW Font(int pixelsPerInch) const;
  static CharFormat FromFont(const LOGFONTW &lf, int pixelsPerInch);
};

// The formats in use, numbered as the text model keeps them; a format is added once.
class FormatTable
{
public:
  FormatTable() : m_formats(1) {}
  uint32_t Id(const CharFormat &format);
  const CharFormat &operator[](uint32_t id) const { return m_formats[id < m_formats.size() ? id : 0]; }
  size_t Size() const { return m_formats.size(); }

private:
  std::vector<CharFormat> m_formats;
};

// Text with the format of each run; the run lengths add up to the text's length.
struct FormattedText
{
  std::wstring text;
  std::vector<std::pair<size_t, CharFormat>> runs;
};

// The rich text of formatted text: a font and a colour table, then the runs with the
// control words of what changes between them (\f, \fs, \b, \i, \ul, \strike, \cf), \par for
// each line break, \tab, \uN for what is past 7-bit ASCII.
std::string WriteRtf(const FormattedText &text);

// Reads rich text: groups, the font and colour tables, the character control words above and
// \plain, \par, \line, \tab, \uN, \'hh (Windows-1252), the quote and dash symbols; other
// destinations are skipped. A stream that stops early keeps what was read. False (with a
// reason) only for text that is not rich text or nests past reason.
bool ReadRtf(std::string_view rtf, const CharFormat &defaults, FormattedText &out, std::string &error);

} // namespace aur::platform::controls::edit
