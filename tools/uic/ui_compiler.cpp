/*
 * Translates the text description line by line into a stream of tagged byte records. Run hands
 * each line to Statement, which appends records to m_bytes and keeps track of whether a control is
 * open and how deep the children lists nest. A step that fails stores its message through Error
 * and returns false up to Run, where Fail adds the line number and empties the output. The
 * caller's buffer receives the bytes only after the whole source has passed. The state belongs to
 * one run, so Compile builds a fresh Compiler for each call.
 */
#include "ui_compiler.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace uic {

namespace {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing beyond U+10FFFF.
bool IsUtf8(const std::string &text)
{
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      // Leads start at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms of ASCII; this
      // is also why two-byte codes need no range check below.
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      // Stray continuation bytes and leads above 0xF4 end up here.
      return false;
    }
    if (text.size() - i < length)
      return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80)
        return false;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      code = code << 6 | (next & 0x3F);
    }
    // The lead byte alone cannot rule these out: ED A0 80 is well formed bit by bit but decodes to
    // the surrogate 0xD800.
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
      return false;
    i += length;
  }
  return true;
}

const std::map<std::string, int32_t> &KeyNames()
{
  static const std::map<std::string, int32_t> names = {
      {"halign", 2},       {"valign", 3},      {"autovscroll", 8}, {"autosize", 9},     {"margin", 13},
      {"spacing", 20},     {"checked", 22},    {"width", 30},      {"height", 31},      {"enabled", 34},
      {"bold", 35},        {"fontheight", 37}, {"hmargin", 53},    {"vmargin", 54},     {"text", 59},
      {"linkcolumns", 65}, {"linkrows", 66},   {"multiline", 69},  {"readonly", 75},    {"colspan", 86},
      {"hstretch", 88},    {"vstretch", 89},   {"tabstop", 95},    {"wantreturn", 108}, {"column", 109},
      {"row", 110},        {"autohscroll", 7},
  };
  return names;
}

class Compiler
{
public:
  bool Run(const std::string &source, std::vector<uint8_t> &output, Diagnostic &error)
  {
    std::istringstream lines(source);
    std::string line;
    while (std::getline(lines, line)) {
      // Counted before the line is parsed, so numbers start at 1 and the checks after the loop
      // report the last line.
      ++m_line;
      if (!Statement(line))
        return Fail(error, output);
    }
    // Checked before the nesting depth, so a control left open inside a children list is the error
    // that gets reported.
    if (m_inControl)
      return Fail(error, output, "control \"" + m_controlName + "\" has no end");
    if (m_depth > 0)
      return Fail(error, output, "children without endchildren");
    m_bytes.push_back('q');
    output.swap(m_bytes);
    return true;
  }

private:
  // An empty message keeps the one Error stored; the checks at the end of Run pass their own.
  bool Fail(Diagnostic &error, std::vector<uint8_t> &output, std::string message = {})
  {
    if (!message.empty())
      m_message = std::move(message);
    error.line = m_line;
    error.message = m_message;
    output.clear();
    return false;
  }
  bool Error(std::string message)
  {
    m_message = std::move(message);
    return false;
  }

  // '\r' counts as space so that files with CRLF line ends parse the same.
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

  // Stops at '=' without consuming it, so "1=0x10" yields "1" with pos on the sign. Returns an
  // empty word at the end of the line or when '=' comes next.
  static std::string Word(const std::string &line, size_t &pos)
  {
    while (pos < line.size() && IsSpace(line[pos]))
      ++pos;
    const size_t start = pos;
    while (pos < line.size() && !IsSpace(line[pos]) && line[pos] != '=')
      ++pos;
    return line.substr(start, pos - start);
  }

  // Takes pos by value, so a caller can look ahead without losing its place. A trailing comment
  // counts as empty.
  static bool RestIsEmpty(const std::string &line, size_t pos)
  {
    while (pos < line.size() && IsSpace(line[pos]))
      ++pos;
    return pos >= line.size() || line[pos] == '#';
  }

  // Writes the low byte first on any host; going through uint32_t keeps the shifts of negative
  // values well defined.
  void Int(int32_t value)
  {
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
      m_bytes.push_back(static_cast<uint8_t>(bits >> shift));
  }
  // No length is stored, so the text must not hold a NUL itself; Statement checks that before
  // calling.
  void Text(const std::string &text)
  {
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    m_bytes.push_back(0);
  }

  // Names are tried first, then numbers, so "text" and "59" give the same key.
  bool ParseKey(const std::string &word, int32_t &key)
  {
    auto named = KeyNames().find(word);
    if (named != KeyNames().end()) {
      key = named->second;
      return true;
    }
    return ParseInt(word, key) || Error("unknown property key \"" + word + "\"");
  }

  static bool ParseInt(const std::string &word, int32_t &value)
  {
    if (word.empty())
      return false;
    // strtoll sets errno only on failure, so an older value has to be cleared first.
    errno = 0;
    char *end = nullptr;
    // Base 0 accepts 0x for hex and a leading 0 for octal, so "010" is 8. The range check then
    // refuses 99999999999, and also 0xFFFFFFFF, which has to be written as -1.
    const long long parsed = std::strtoll(word.c_str(), &end, 0);
    if (errno != 0 || *end != 0 || parsed < INT32_MIN || parsed > INT32_MAX)
      return false;
    value = static_cast<int32_t>(parsed);
    return true;
  }

  // Expects pos on the opening quote and leaves it just past the closing one. A '#' in between is
  // ordinary text.
  bool ParseString(const std::string &line, size_t &pos, std::string &text)
  {
    ++pos; // the opening quote
    while (pos < line.size()) {
      char c = line[pos++];
      if (c == '"')
        return true;
      if (c == '\\') {
        // A backslash at the end of the line has nothing to escape and is reported as a missing
        // closing quote.
        if (pos >= line.size())
          break;
        const char escaped = line[pos++];
        switch (escaped) {
        case 'n':
          c = '\n';
          break;
        case 't':
          c = '\t';
          break;
        case '"':
        case '\\':
          c = escaped;
          break;
        default:
          return Error(std::string("unknown escape \\") + escaped);
        }
      }
      text.push_back(c);
    }
    return Error("text without its closing quote");
  }

  bool Statement(const std::string &line)
  {
    size_t pos = 0;
    const std::string word = Word(line, pos);
    if (word.empty() && RestIsEmpty(line, pos))
      return true;
    // Word came back empty although something follows, which means the line begins with '='.
    if (word.empty())
      return Error("expected a statement or a property key");
    if (word[0] == '#')
      return true;
    // Tells a property from a one-word statement: "end # done" is alone, while "end x" is read as
    // a property and fails on its key.
    const bool alone = RestIsEmpty(line, pos);
    if (word == "control") {
      if (m_inControl)
        return Error("control \"" + m_controlName + "\" has no end before the next control");
      const std::string name = Word(line, pos);
      const std::string className = Word(line, pos);
      if (name.empty() || className.empty())
        return Error("control needs a name and a class");
      if (!RestIsEmpty(line, pos))
        return Error("unexpected text after the class name");
      // A NUL would end the name early and leave the rest to be read as records.
      if (name.find('\0') != std::string::npos || className.find('\0') != std::string::npos)
        return Error("a control's name or class holds a NUL character");
      m_bytes.push_back('[');
      Text(name);
      Text(className);
      m_inControl = true;
      m_controlName = name;
      return true;
    }
    if (!alone) {
      // A property: <key> = value.
      int32_t key = 0;
      if (!ParseKey(word, key))
        return false;
      while (pos < line.size() && IsSpace(line[pos]))
        ++pos;
      if (pos >= line.size() || line[pos] != '=')
        return Error("expected \"=\" after the key");
      ++pos;
      while (pos < line.size() && IsSpace(line[pos]))
        ++pos;
      if (!m_inControl)
        return Error("property outside a control");
      if (pos < line.size() && line[pos] == '"') {
        std::string text;
        if (!ParseString(line, pos, text))
          return false;
        if (!RestIsEmpty(line, pos))
          return Error("unexpected text after the closing quote");
        // Needs its own check, since IsUtf8 accepts NUL as a one-byte character.
        if (text.find('\0') != std::string::npos)
          return Error("text holds a NUL character");
        if (!IsUtf8(text))
          return Error("text is not UTF-8");
        m_bytes.push_back('s');
        Int(key);
        Text(text);
        return true;
      }
      // With nothing after the '=' the word is empty, which ParseInt refuses.
      const std::string number = Word(line, pos);
      int32_t value = 0;
      if (!ParseInt(number, value))
        return Error("\"" + number + "\" is not a 32-bit integer");
      if (!RestIsEmpty(line, pos))
        return Error("unexpected text after the value");
      m_bytes.push_back('i');
      Int(key);
      Int(value);
      return true;
    }
    if (word == "end") {
      if (!m_inControl)
        return Error("end without a control");
      m_bytes.push_back(']');
      m_inControl = false;
      m_hasCompleted = true;
      return true;
    }
    if (word == "children") {
      if (m_inControl)
        return Error("children inside a control: end it first");
      if (!m_hasCompleted)
        return Error("children without a control before them");
      m_bytes.push_back('p');
      ++m_depth;
      return true;
    }
    if (word == "endchildren") {
      if (m_inControl)
        return Error("endchildren inside a control: end it first");
      // Keeps the depth from going negative; Run refuses a depth still above zero at the end.
      if (m_depth == 0)
        return Error("endchildren without children");
      m_bytes.push_back('o');
      --m_depth;
      return true;
    }
    return Error("unknown statement \"" + word + "\"");
  }

  std::vector<uint8_t> m_bytes;
  std::string m_message;
  std::string m_controlName;
  int m_line = 0;
  int m_depth = 0;
  bool m_inControl = false;
  bool m_hasCompleted = false;
};

} // namespace

bool Compile(const std::string &source, std::vector<uint8_t> &output, Diagnostic &error)
{
  return Compiler().Run(source, output, error);
}

} // namespace uic
