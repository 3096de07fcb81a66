/*
 * Implements splitting and trimming once as templates, which the narrow and wide overloads call.
 */
#include "framework/split.h"

namespace aur {

namespace {

// Scans left to right without overlap: "a,,b" split at "," gives "a", "" and "b", and "aaa" split
// at "aa" gives "" and "a".
template <class String>
size_t SplitAt(const String &text, const String &separator, std::vector<String> &pieces)
{
  pieces.clear();
  if (text.empty())
    return 0;
  if (separator.empty()) {
    pieces.push_back(text);
    return 1;
  }
  size_t start = 0;
  for (size_t found = text.find(separator); found != String::npos; found = text.find(separator, start)) {
    pieces.push_back(text.substr(start, found - start));
    start = found + separator.size();
  }
  pieces.push_back(text.substr(start));
  return pieces.size();
}

template <class String, class Char> void TrimEnds(String &text, Char character)
{
  const size_t first = text.find_first_not_of(character);
  // The text is empty or consists of the character alone, so nothing remains.
  if (first == String::npos) {
    text.clear();
    return;
  }
  // The tail goes first, as that leaves the index in first valid for the second erase.
  text.erase(text.find_last_not_of(character) + 1);
  text.erase(0, first);
}

} // namespace

size_t Split(const std::string &text, const std::string &separator, std::vector<std::string> &pieces)
{
  return SplitAt(text, separator, pieces);
}

size_t Split(const std::wstring &text, const std::wstring &separator, std::vector<std::wstring> &pieces)
{
  return SplitAt(text, separator, pieces);
}

void Trim(std::string &text, char character)
{
  TrimEnds(text, character);
}

void Trim(std::wstring &text, wchar_t character)
{
  TrimEnds(text, character);
}

} // namespace aur
