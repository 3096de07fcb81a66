// Command lines as Windows spells them: one string, split into arguments by the rules of the
// Windows C runtime and CommandLineToArgvW, and built from arguments so that it splits back
// into exactly those arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace aur::platform {

// Splits a command line by CommandLineToArgvW's rules: the first argument (the program) ends at
// the first space or tab outside quotes and takes backslashes literally; in the others 2n
// backslashes before a quote give n backslashes and a quote mark toggling quoting, 2n+1 give n
// backslashes and a literal quote, and a doubled quote inside quotes gives one literal quote.
// An empty line gives no arguments.
std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine);

// One argument, quoted where needed so that SplitCommandLine gives it back unchanged. An
// argument without spaces, tabs or quotes is returned as it stands; an empty one becomes "".
std::wstring QuoteArgument(std::wstring_view argument);

} // namespace aur::platform
