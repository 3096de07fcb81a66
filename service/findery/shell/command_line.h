// findery's command-line switches: words after "-" or "/" anywhere on the line, compared
// without regard to case as whole words (ended by the end, a blank or a tab).
#pragma once

#include <string>

namespace findery {

enum class Switch
{
  None,
  UnregServer,
  RegServer,
  UnregServerPerUser,
  RegServerPerUser,
  Service,
};

// The first registration switch from the left decides; only without one does "Service" count.
Switch ParseSwitch(const std::wstring &commandLine);
bool HasSwitch(const std::wstring &commandLine, const wchar_t *word);

} // namespace findery
