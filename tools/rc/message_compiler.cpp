/*
 * Compiles message source text into one binary message table per language. A first pass over the
 * lines files each text under its language and id in sorted maps, moving the current id with
 * MessageId= and reading texts whole up to their "." line. A second pass turns each language's map
 * into bytes: a block count, the table of id ranges, then the entries in id order, with each
 * range's offset filled in once its first entry is placed. Input it cannot accept throws
 * CompileError with its line.
 */
#include "message_compiler.h"

#include "byte_writer.h"
#include "platform/kernel/utf.h"

#include <cctype>

namespace aur::rc {

namespace {

std::string Trim(const std::string &text)
{
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::string Upper(std::string text)
{
  for (char &c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Reads digits only, with no sign or suffix, and writes value only on success. The limit is tested
// after each digit, so result cannot wrap its 64 bits. A leading 0 does not mean octal here: 010
// is 10, where the script lexer reads 8.
bool ParseNumber(const std::string &text, uint64_t most, uint32_t &value)
{
  if (text.empty())
    return false;
  size_t at = 0;
  unsigned base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    at = 2;
  }
  uint64_t result = 0;
  for (; at < text.size(); ++at) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
    unsigned digit = 99;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    if (digit >= base)
      return false;
    result = result * base + digit;
    if (result > most)
      return false;
  }
  value = static_cast<uint32_t>(result);
  return true;
}

} // namespace

std::map<uint16_t, std::vector<uint8_t>> CompileMessageTable(const std::string &file, const std::string &text,
                                                             uint16_t defaultLanguage)
{
  std::map<std::string, uint16_t> languageNames = {
      {"NEUTRAL", 0x0000}, {"ENGLISH", 0x0409}, {"GERMAN", 0x0407}, {"FRENCH", 0x040C}};
  struct Message
  {
    std::wstring text;
    int line;
  };
  std::map<uint16_t, std::map<uint32_t, Message>> tables;

  std::vector<std::string> lines;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }

  bool haveId = false;
  bool awaitingText = false; // after MessageId=, before its first text
  uint32_t id = 0;
  for (size_t n = 0; n < lines.size(); ++n) {
    const int lineNumber = static_cast<int>(n + 1);
    auto fail = [&](const std::string &message) { throw CompileError({file, lineNumber}, message); };
    const std::string line = Trim(lines[n]);
    if (line.empty() || line[0] == ';')
      continue;
    const size_t equals = line.find('=');
    const std::string keyword =
        equals == std::string::npos ? std::string() : Upper(Trim(line.substr(0, equals)));
    const std::string value = equals == std::string::npos ? std::string() : Trim(line.substr(equals + 1));

    // Reads the text from line `first` to the "." line and files it under id.
    auto readText = [&](uint16_t language, size_t first) {
      // Lines are taken untrimmed and are not checked for keywords or ';', so a text may contain
      // both.
      std::wstring message;
      size_t m = first;
      for (; m < lines.size(); ++m) {
        if (Trim(lines[m]) == ".")
          break;
        std::wstring units;
        if (!platform::Utf8ToUtf16(lines[m], units, true))
          throw CompileError({file, static_cast<int>(m + 1)}, "message text is not UTF-8");
        message += units + L"\r\n";
      }
      if (m >= lines.size())
        fail("message text without a closing \".\" line");
      // The same id may appear once in each language, so the duplicate test looks in this
      // language's table only.
      auto &table = tables[language];
      if (table.count(id))
        fail("message " + std::to_string(id) + " is defined twice in language " + std::to_string(language));
      table[id] = Message{message, lineNumber};
      // Leaves n on the "." line, and the outer loop's ++n then goes on with the line after it.
      n = m;
      awaitingText = false;
    };

    if (keyword == "MESSAGEID") {
      if (value.empty()) {
        if (!haveId)
          fail("the first MessageId needs a value");
        if (id == 0xFFFFFFFFu)
          fail("MessageId overflows");
        ++id;
      } else if (!ParseNumber(value, 0xFFFFFFFFu, id)) {
        fail("MessageId '" + value + "' is not a number");
      }
      haveId = true;
      // Cleared by the first text read for this id. More Language= lines may still follow, but a
      // bare line after that is an error.
      awaitingText = true;
      continue;
    }
    if (keyword == "SEVERITY" || keyword == "FACILITY")
      fail("Severity and Facility are not supported: give the full MessageId");
    if (keyword == "SYMBOLICNAME" || keyword == "MESSAGEIDTYPEDEF" || keyword == "SEVERITYNAMES" ||
        keyword == "FACILITYNAMES" || keyword == "OUTPUTBASE")
      continue;
    if (keyword == "LANGUAGE") {
      if (!haveId)
        fail("Language= before any MessageId");
      uint32_t language = 0;
      auto named = languageNames.find(Upper(value));
      if (named != languageNames.end())
        language = named->second;
      else if (!ParseNumber(value, 0xFFFF, language))
        fail("unknown language '" + value + "'");
      readText(static_cast<uint16_t>(language), n + 1);
      continue;
    }
    if (keyword == "LANGUAGENAMES") {
      // (Name=0x0407:file Name2=0x040C:file2)
      std::string list = value;
      if (list.size() < 2 || list.front() != '(' || list.back() != ')')
        fail("LanguageNames expects (Name=number:file ...)");
      list = list.substr(1, list.size() - 2);
      size_t start = 0;
      while (start < list.size()) {
        size_t end = list.find_first_of(" \t", start);
        if (end == std::string::npos)
          end = list.size();
        const std::string item = list.substr(start, end - start);
        start = end + 1;
        if (item.empty())
          continue;
        const size_t eq = item.find('=');
        uint32_t number = 0;
        // In German=0x0407:MSG00407 the '=' is at 6 and the ':' at 13, so 6 characters are taken,
        // 0x0407. Without a ':' the count is huge and substr takes the rest. The file part is not
        // used.
        if (eq == std::string::npos ||
            !ParseNumber(item.substr(eq + 1, item.find(':', eq) - eq - 1), 0xFFFF, number))
          fail("bad language name '" + item + "'");
        languageNames[Upper(item.substr(0, eq))] = static_cast<uint16_t>(number);
      }
      continue;
    }
    if (awaitingText) {
      // No Language= line: the text starts here, in the statement's language.
      readText(defaultLanguage, n);
      continue;
    }
    fail("unexpected line '" + line + "' (MessageId=, Language= or a comment expected)");
  }

  std::map<uint16_t, std::vector<uint8_t>> result;
  for (const auto &[language, messages] : tables) {
    // Runs of consecutive ids become blocks.
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    for (const auto &[messageId, message] : messages) {
      // The ids come sorted from the map: 1, 2, 3 and 7 give the blocks 1-3 and 7-7. The test for
      // the highest id keeps + 1 from wrapping to 0.
      if (!blocks.empty() && blocks.back().second != 0xFFFFFFFFu && blocks.back().second + 1 == messageId)
        blocks.back().second = messageId;
      else
        blocks.emplace_back(messageId, messageId);
    }
    CByteWriter out;
    out.U32(static_cast<uint32_t>(blocks.size()));
    const size_t blockTable = out.Size();
    for (size_t i = 0; i < blocks.size(); ++i) {
      out.U32(blocks[i].first);
      out.U32(blocks[i].second);
      out.U32(0);
    }
    size_t block = 0;
    for (const auto &[messageId, message] : messages) {
      // A block record is 12 bytes with its offset at byte 8. With two blocks the table starts at
      // 4 and the entries at 28, so the first block's offset field, at 12, gets 28.
      if (messageId == blocks[block].first)
        out.PatchU32(blockTable + block * 12 + 8, static_cast<uint32_t>(out.Size()));
      // The entry's length covers its text, terminator and padding to 4 bytes.
      const size_t length = (4 + (message.text.size() + 1) * 2 + 3) & ~size_t(3);
      // "Hi" with CR LF is 4 units: 4 + 5 * 2 = 14, rounded up to 16. The field has 16 bits and
      // lengths are multiples of 4, so 0xFFFC is the highest that fits. The writes below must add
      // up to exactly this length, as a reader steps from entry to entry by it.
      if (length > 0xFFFF)
        throw CompileError({file, message.line}, "message " + std::to_string(messageId) + " is too long");
      out.U16(static_cast<uint16_t>(length));
      out.U16(1); // UTF-16 text
      out.Text(message.text);
      out.Align(4);
      // After the last id of a range the next message begins the following block, whose offset is
      // patched on the next turn.
      if (messageId == blocks[block].second)
        ++block;
    }
    result[language] = out.Take();
  }
  return result;
}

} // namespace aur::rc
