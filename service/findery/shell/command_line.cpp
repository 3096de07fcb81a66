/*
 * Finds known switch words by scanning the raw command line position by position instead of
 * splitting it into arguments, first for the registration words together and then for the service
 * word alone.
 */
#include "command_line.h"

#include <cwctype>

namespace findery {
namespace {

bool EndsWord(wchar_t c)
{
  return c == L'\0' || c == L' ' || c == L'\t';
}

bool SameWord(const std::wstring &line, size_t at, const wchar_t *word)
{
  size_t i = 0;
  for (; word[i]; ++i)
    if (at + i >= line.size() || std::towlower(line[at + i]) != std::towlower(word[i]))
      return false;
  // Requiring a word end here keeps "UnregServer" from matching the start of "UnregServerPerUser",
  // so the order of the words in a table does not matter.
  return at + i == line.size() || EndsWord(line[at + i]);
}

// The switch among words found first from the left, or -1.
int FirstOf(const std::wstring &line, const wchar_t *const *words, int count)
{
  for (size_t at = 0; at < line.size(); ++at) {
    if (line[at] != L'-' && line[at] != L'/')
      continue;
    for (int w = 0; w < count; ++w)
      if (SameWord(line, at + 1, words[w]))
        return w;
  }
  return -1;
}

} // namespace

bool HasSwitch(const std::wstring &commandLine, const wchar_t *word)
{
  return FirstOf(commandLine, &word, 1) == 0;
}

Switch ParseSwitch(const std::wstring &commandLine)
{
  static const wchar_t *const kRegistration[] = {L"UnregServer", L"RegServer", L"UnregServerPerUser",
                                                 L"RegServerPerUser"};
  // Runs parallel to kRegistration: the index found there picks the result here.
  static const Switch kResults[] = {Switch::UnregServer, Switch::RegServer, Switch::UnregServerPerUser,
                                    Switch::RegServerPerUser};
  if (const int found = FirstOf(commandLine, kRegistration, 4); found >= 0)
    return kResults[found];
  return HasSwitch(commandLine, L"Service") ? Switch::Service : Switch::None;
}

} // namespace findery
