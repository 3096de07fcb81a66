/*
 * Converts formatted runs of text to rich text and back, and one run's format to and from a
 * LOGFONTW. Writing takes two passes over the runs: the first collects the faces and colours for
 * the tables, the second writes the text with control words only where a format changes. Reading
 * goes byte by byte: braces save and restore a group's state, control words change that state, and
 * characters go where the group's destination sends them. Fonts and colours are looked up when \f
 * and \cf are met, so the tables must precede the text that uses them.
 */
#include "rich_format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

namespace aur::platform::controls::edit {

// A negative lfHeight asks GDI for a character height rather than a cell height. The default 160
// twips at 96 pixels per inch are 10.67 pixels, which gives -11.
LOGFONTW CharFormat::Font(int pixelsPerInch) const
{
  LOGFONTW lf{};
  lf.lfHeight = -static_cast<LONG>(std::lround(twips * pixelsPerInch / 1440.0));
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = italic ? 1 : 0;
  lf.lfUnderline = underline ? 1 : 0;
  lf.lfStrikeOut = strikeOut ? 1 : 0;
  lf.lfCharSet = charSet;
  lf.lfPitchAndFamily = pitchAndFamily;
  // The last place is kept for the terminator, which the zeroed structure already holds, so a
  // longer face is cut.
  const size_t count = std::min<size_t>(face.size(), LF_FACESIZE - 1);
  face.copy(lf.lfFaceName, count);
  return lf;
}

CharFormat CharFormat::FromFont(const LOGFONTW &lf, int pixelsPerInch)
{
  // What a LOGFONTW lacks keeps its default: the colour stays automatic, and a height of 0 leaves
  // 160 twips. A height of -11 at 96 pixels per inch is 16.5 half points, which rounds to 17 and
  // gives 170 twips.
  CharFormat format;
  format.face.assign(lf.lfFaceName, wcsnlen(lf.lfFaceName, LF_FACESIZE));
  // In whole half points, as rich text keeps sizes.
  if (lf.lfHeight != 0 && pixelsPerInch > 0)
    format.twips = 10 * static_cast<LONG>(std::lround(std::abs(lf.lfHeight) * 144.0 / pixelsPerInch));
  format.bold = lf.lfWeight >= FW_SEMIBOLD;
  format.italic = lf.lfItalic != 0;
  format.underline = lf.lfUnderline != 0;
  format.strikeOut = lf.lfStrikeOut != 0;
  format.charSet = lf.lfCharSet;
  format.pitchAndFamily = lf.lfPitchAndFamily;
  return format;
}

// An id is a position in the vector. Formats are only appended, so an id stays valid, and id 0 is
// the default format the constructor put there. Adding may move the storage, so a reference from
// operator[] must not be held across this call.
uint32_t FormatTable::Id(const CharFormat &format)
{
  const auto found = std::find(m_formats.begin(), m_formats.end(), format);
  if (found != m_formats.end())
    return static_cast<uint32_t>(found - m_formats.begin());
  m_formats.push_back(format);
  return static_cast<uint32_t>(m_formats.size() - 1);
}

// --- Writing

namespace {

// The format string must hold exactly one %ld, and its result must fit in 31 characters or it is
// cut.
void Append(std::string &out, const char *format, long value)
{
  char text[32];
  snprintf(text, sizeof text, format, value);
  out += text;
}

void AppendText(std::string &out, std::wstring_view text)
{
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r' || c == L'\n') {
      // A CR LF pair is one break, so the LF is stepped over; a lone CR or LF counts as a break
      // too.
      if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
        ++i;
      out += "\\par\r\n";
    } else if (c == L'\t') {
      // The space ends the control word. Without it a following letter would be read as part of
      // the word.
      out += "\\tab ";
    } else if (c == L'\\' || c == L'{' || c == L'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c >= 0x80) {
      Append(out, "\\u%ld?", static_cast<long>(static_cast<int16_t>(c)));
    }
  }
}

void AppendFace(std::string &out, const std::wstring &face)
{
  // Faces are written as they stand in 7-bit text; anything else as \uN.
  for (wchar_t c : face) {
    // A semicolon would end the font table entry early, and the others would be read as markup, so
    // they are left out of the name.
    if (c == L';' || c == L'\\' || c == L'{' || c == L'}')
      continue;
    if (c >= 0x20 && c < 0x7F)
      out += static_cast<char>(c);
    else if (c >= 0x80)
      Append(out, "\\u%ld?", static_cast<long>(static_cast<int16_t>(c)));
  }
}

} // namespace

std::string WriteRtf(const FormattedText &text)
{
  // A position in these vectors is the number the run refers to, so both must be complete before
  // the tables are written.
  std::vector<std::wstring> faces;
  std::vector<COLORREF> colours;
  for (const auto &[length, format] : text.runs) {
    if (std::find(faces.begin(), faces.end(), format.face) == faces.end())
      faces.push_back(format.face);
    if (!format.autoColour && std::find(colours.begin(), colours.end(), format.colour) == colours.end())
      colours.push_back(format.colour);
  }
  if (faces.empty())
    faces.push_back(CharFormat{}.face);
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
  for (size_t i = 0; i < faces.size(); ++i) {
    Append(out, "{\\f%ld\\fnil ", static_cast<long>(i));
    AppendFace(out, faces[i]);
    out += ";}";
  }
  // The lone semicolon is entry 0, the automatic colour. Real colours therefore start at 1: the
  // second one collected is \cf2.
  out += "}\r\n{\\colortbl ;";
  for (COLORREF colour : colours) {
    Append(out, "\\red%ld", GetRValue(colour));
    Append(out, "\\green%ld", GetGValue(colour));
    Append(out, "\\blue%ld;", GetBValue(colour));
  }
  out += "}\r\n\\uc1\\pard";
  bool first = true;
  CharFormat last;
  size_t at = 0;
  for (const auto &[length, format] : text.runs) {
    // Run lengths are cut to the text that is left. With 10 characters and runs of 8 and 5, the
    // second run writes 2. An empty run is passed over without touching the last format, so the
    // next comparison is with what was really written.
    const size_t count = std::min(length, text.text.size() - std::min(at, text.text.size()));
    if (count == 0)
      continue;
    const size_t before = out.size();
    if (first || format.face != last.face)
      Append(out, "\\f%ld",
             static_cast<long>(std::find(faces.begin(), faces.end(), format.face) - faces.begin()));
    // \fs counts half points of 10 twips each, so 160 twips become \fs16.
    if (first || format.twips != last.twips)
      Append(out, "\\fs%ld", std::max<long>(1, std::lround(format.twips / 10.0)));
    // The effects are off at the start of the document, so the first run names only those it turns
    // on.
    if (first ? format.bold : format.bold != last.bold)
      out += format.bold ? "\\b" : "\\b0";
    if (first ? format.italic : format.italic != last.italic)
      out += format.italic ? "\\i" : "\\i0";
    if (first ? format.underline : format.underline != last.underline)
      out += format.underline ? "\\ul" : "\\ulnone";
    if (first ? format.strikeOut : format.strikeOut != last.strikeOut)
      out += format.strikeOut ? "\\strike" : "\\strike0";
    if (first || format.autoColour != last.autoColour ||
        (!format.autoColour && format.colour != last.colour)) {
      const long index = format.autoColour
                             ? 0
                             : static_cast<long>(std::find(colours.begin(), colours.end(), format.colour) -
                                                 colours.begin()) +
                                   1;
      Append(out, "\\cf%ld", index);
    }
    // The space ends the last control word and is not text. When nothing was written it must be
    // left out, or it would show up as a character.
    if (out.size() != before)
      out += ' ';
    AppendText(out, std::wstring_view(text.text).substr(at, count));
    last = format;
    first = false;
    at += count;
  }
  out += "}";
  return out;
}

// --- Reading

namespace {

// Limits how far the stack of saved states can grow on input that only opens groups.
constexpr int kDeepest = 256;

// Windows-1252 for 0x80..0x9F; the rest is Latin-1.
wchar_t FromCodePage(unsigned char byte)
{
  static const wchar_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                    0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : static_cast<wchar_t>(byte);
}

enum class Destination
{
  Text,
  FontTable,
  ColourTable,
  Skip,
};

// What a group inherits and gives back: it is copied at an opening brace and restored at the
// closing one, so a change made inside a group ends with it.
struct GroupState
{
  CharFormat format;
  int unicodeSkip{1};
  Destination destination{Destination::Text};
};

// Reads one stream into the caller's text. Read splits the input, ControlWord and Symbol decode
// what follows a backslash, Word applies it, and Character receives every resulting character. The
// defaults and the output are held by reference and must outlive the reader.
class RtfReader
{
public:
  RtfReader(std::string_view rtf, const CharFormat &defaults, FormattedText &out)
      : m_rtf(rtf), m_defaults(defaults), m_out(out)
  {
    m_state.format = defaults;
  }

  bool Read(std::string &error)
  {
    size_t start = m_rtf.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || m_rtf.substr(start, 5) != "{\\rtf") {
      error = "not rich text";
      return false;
    }
    // The opening brace is left for the loop, so the document itself is the first group on the
    // stack and closing it ends the reading.
    m_at = start;
    while (m_at < m_rtf.size()) {
      const char c = m_rtf[m_at++];
      if (c == '{') {
        if (m_stack.size() >= kDeepest) {
          error = "groups nested too deep";
          return false;
        }
        m_stack.push_back(m_state);
        m_groupStart = true;
        continue;
      }
      if (c == '}') {
        // A font entry may end at its brace without a semicolon. It has to be stored before the
        // state is restored, while the destination is still that of the closing group.
        EndEntry();
        if (m_stack.empty())
          break; // the closing brace of the document
        m_state = m_stack.back();
        m_stack.pop_back();
        m_groupStart = false;
        if (m_stack.empty())
          break;
        continue;
      }
      if (c == '\\') {
        ControlWord();
        m_groupStart = false;
        continue;
      }
      m_groupStart = false;
      // Line breaks in the source are only layout; breaks in the text come from control words.
      if (c == '\r' || c == '\n')
        continue;
      Character(static_cast<wchar_t>(static_cast<unsigned char>(c)), true);
    }
    return true;
  }

private:
  // Joins a character to the last run when the format is the same, so neighbouring runs differ and
  // the lengths add up to the text's length.
  void Emit(wchar_t c)
  {
    m_out.text += c;
    if (!m_out.runs.empty() && m_out.runs.back().second == m_state.format)
      ++m_out.runs.back().first;
    else
      m_out.runs.emplace_back(1, m_state.format);
  }

  // A character of the document: text, or part of a table entry. Raw bytes are Windows-1252.
  void Character(wchar_t c, bool raw)
  {
    if (m_pendingSkip > 0) {
      --m_pendingSkip;
      return;
    }
    if (raw)
      c = FromCodePage(static_cast<unsigned char>(c));
    switch (m_state.destination) {
    case Destination::Text:
      Emit(c);
      break;
    case Destination::FontTable:
      if (c == L';')
        EndEntry();
      else
        m_fontName += c;
      break;
    case Destination::ColourTable:
      if (c == L';') {
        // An entry without any component is stored as CLR_INVALID, so it keeps its number but
        // later selects the automatic colour.
        m_colours.push_back(m_colourSet ? RGB(m_red, m_green, m_blue) : CLR_INVALID);
        m_red = m_green = m_blue = 0;
        m_colourSet = false;
      }
      break;
    case Destination::Skip:
      break;
    }
  }

  // Reached from a semicolon, a closing brace or the next \f. The font number of -1 makes a
  // repeated call do nothing, and an empty name is not stored.
  void EndEntry()
  {
    if (m_state.destination == Destination::FontTable && m_fontNumber >= 0) {
      std::wstring name = m_fontName;
      while (!name.empty() && name.back() == L' ')
        name.pop_back();
      while (!name.empty() && name.front() == L' ')
        name.erase(0, 1);
      if (!name.empty())
        m_fonts[m_fontNumber] = name;
      m_fontNumber = -1;
      m_fontName.clear();
    }
  }

  void Symbol(char c)
  {
    switch (c) {
    case '\\':
    case '{':
    case '}':
      Character(static_cast<wchar_t>(c), false);
      break;
    case '~':
      Character(0xA0, false);
      break;
    case '_':
      Character(0x2011, false);
      break;
    case '*':
      m_state.destination = Destination::Skip;
      break;
    case '\'': {
      if (m_at + 2 > m_rtf.size())
        return;
      const auto hex = [](char h) {
        return h >= '0' && h <= '9'   ? h - '0'
               : h >= 'a' && h <= 'f' ? h - 'a' + 10
               : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                      : -1;
      };
      // \'e9 gives 14 * 16 + 9 = 233, still a code page byte. A pair with a bad digit is consumed
      // and yields nothing.
      const int hi = hex(m_rtf[m_at]), lo = hex(m_rtf[m_at + 1]);
      m_at += 2;
      if (hi >= 0 && lo >= 0)
        Character(static_cast<wchar_t>(hi * 16 + lo), true);
      break;
    }
    case '\r':
    case '\n':
      Character(L'\r', false);
      Character(L'\n', false);
      break;
    default:
      break; // \- (an optional hyphen) and others show nothing
    }
  }

  void ControlWord()
  {
    if (m_at >= m_rtf.size())
      return;
    if (!std::isalpha(static_cast<unsigned char>(m_rtf[m_at]))) {
      Symbol(m_rtf[m_at++]);
      return;
    }
    const size_t begin = m_at;
    while (m_at < m_rtf.size() && std::isalpha(static_cast<unsigned char>(m_rtf[m_at])) && m_at - begin < 32)
      ++m_at;
    const std::string word(m_rtf.substr(begin, m_at - begin));
    bool hasValue = false;
    long long value = 0;
    bool negative = false;
    if (m_at < m_rtf.size() && m_rtf[m_at] == '-') {
      negative = true;
      ++m_at;
    }
    // Digits past the tenth are consumed but not added, so the value cannot overflow before it is
    // clamped to an int below.
    for (int digits = 0; m_at < m_rtf.size() && std::isdigit(static_cast<unsigned char>(m_rtf[m_at]));
         ++m_at, ++digits) {
      hasValue = true;
      if (digits < 10)
        value = value * 10 + (m_rtf[m_at] - '0');
    }
    if (negative)
      value = -value;
    // Just one space belongs to the control word; a second one is text.
    if (m_at < m_rtf.size() && m_rtf[m_at] == ' ')
      ++m_at;
    const int n = static_cast<int>(std::clamp<long long>(value, -2147483647LL, 2147483647LL));
    Word(word, hasValue, n);
  }

  void Word(const std::string &word, bool hasValue, int n)
  {
    // Destinations start a group.
    static const char *const kSkipped[] = {"stylesheet",   "info",      "pict",
                                           "object",       "header",    "headerl",
                                           "headerr",      "headerf",   "footer",
                                           "footerl",      "footerr",   "footerf",
                                           "footnote",     "listtable", "listoverridetable",
                                           "rsidtbl",      "generator", "themedata",
                                           "latentstyles", "datastore", "colorschememapping",
                                           "xmlnstbl",     "fldinst",   "pntext",
                                           "pntxtb",       "pntxta"};
    // A table is recognised as the first word of a group, or after \* has already moved the group
    // out of the text.
    if (m_groupStart || m_state.destination != Destination::Text) {
      if (word == "fonttbl") {
        m_state.destination = Destination::FontTable;
        return;
      }
      if (word == "colortbl") {
        m_state.destination = Destination::ColourTable;
        return;
      }
    }
    for (const char *skipped : kSkipped)
      if (word == skipped) {
        m_state.destination = Destination::Skip;
        return;
      }
    if (m_state.destination == Destination::Skip)
      return;
    if (m_state.destination == Destination::FontTable) {
      if (word == "f") {
        EndEntry();
        m_fontNumber = n;
      } else if (word == "u") {
        Character(static_cast<wchar_t>(n < 0 ? n + 65536 : n), false);
        // Set after the character is passed on, because Character would otherwise count that
        // character as its own fallback.
        m_pendingSkip = m_state.unicodeSkip;
      }
      return;
    }
    if (m_state.destination == Destination::ColourTable) {
      if (word == "red" || word == "green" || word == "blue") {
        const int v = std::clamp(n, 0, 255);
        (word == "red" ? m_red : word == "green" ? m_green : m_blue) = v;
        m_colourSet = true;
      }
      return;
    }
    CharFormat &f = m_state.format;
    // A bare \b turns the effect on, and \b0 turns it off.
    const bool on = !hasValue || n != 0;
    if (word == "par" || word == "line") {
      Character(L'\r', false);
      Character(L'\n', false);
    } else if (word == "tab") {
      Character(L'\t', false);
    } else if (word == "b") {
      f.bold = on;
    } else if (word == "i") {
      f.italic = on;
    } else if (word == "ul") {
      f.underline = on;
    } else if (word == "ulnone") {
      f.underline = false;
    } else if (word == "strike") {
      f.strikeOut = on;
    } else if (word == "plain") {
      const std::wstring face = f.face;
      f = m_defaults;
      f.face = face;
    } else if (word == "f") {
      if (const auto found = m_fonts.find(n); found != m_fonts.end())
        f.face = found->second;
    } else if (word == "fs") {
      if (hasValue && n > 0)
        f.twips = std::min(n, 3276) * 10;
    } else if (word == "cf") {
      // Entry 0 is normally the empty one, the automatic colour.
      const size_t index = static_cast<size_t>(std::max(0, n));
      // An unknown index falls back to automatic. The colour is zeroed as well, so that all
      // automatic formats compare equal and their runs can join.
      if (index >= m_colours.size() || m_colours[index] == CLR_INVALID) {
        f.autoColour = true;
        f.colour = 0;
      } else {
        f.autoColour = false;
        f.colour = m_colours[index];
      }
    } else if (word == "uc") {
      m_state.unicodeSkip = std::clamp(n, 0, 8);
    } else if (word == "u") {
      Character(static_cast<wchar_t>(n < 0 ? n + 65536 : n), false);
      m_pendingSkip = m_state.unicodeSkip;
    } else if (word == "lquote") {
      Character(0x2018, false);
    } else if (word == "rquote") {
      Character(0x2019, false);
    } else if (word == "ldblquote") {
      Character(0x201C, false);
    } else if (word == "rdblquote") {
      Character(0x201D, false);
    } else if (word == "bullet") {
      Character(0x2022, false);
    } else if (word == "endash") {
      Character(0x2013, false);
    } else if (word == "emdash") {
      Character(0x2014, false);
    }
  }

  std::string_view m_rtf;
  const CharFormat &m_defaults;
  FormattedText &m_out;
  size_t m_at{0};
  GroupState m_state;
  std::vector<GroupState> m_stack;
  bool m_groupStart{false};
  int m_pendingSkip{0};
  std::map<int, std::wstring> m_fonts;
  int m_fontNumber{-1};
  std::wstring m_fontName;
  std::vector<COLORREF> m_colours;
  int m_red{0}, m_green{0}, m_blue{0};
  bool m_colourSet{false};
};

} // namespace

bool ReadRtf(std::string_view rtf, const CharFormat &defaults, FormattedText &out, std::string &error)
{
  // Earlier content is dropped first. When nesting fails, the text read up to that point stays in
  // the output.
  out = {};
  RtfReader reader(rtf, defaults, out);
  return reader.Read(error);
}

} // namespace aur::platform::controls::edit
