// Splitting a text at a separator, and trimming one character from its ends.
#pragma once

#include <string>
#include <vector>

namespace aur {

// Empties pieces, then fills it with the texts between the occurrences of the whole separator,
// in order, empty pieces kept (also before a leading and after a trailing separator); the
// number of pieces. An empty text gives none; an empty separator gives the text whole.
size_t Split(const std::string &text, const std::string &separator, std::vector<std::string> &pieces);
size_t Split(const std::wstring &text, const std::wstring &separator, std::vector<std::wstring> &pieces);
inline size_t SplitText(const std::string &text, const std::string &separator,
                        std::vector<std::string> &pieces)
{
  return Split(text, separator, pieces);
}

// Removes every leading and trailing occurrence of the character, in place.
void Trim(std::string &text, char character);
void Trim(std::wstring &text, wchar_t character);

} // namespace aur
