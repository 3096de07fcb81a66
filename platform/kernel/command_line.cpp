/*
 * Splits command lines into arguments, quotes single arguments so that they split back unchanged,
 * and rebuilds the command line of the running process. The rebuilding happens once, on the first
 * call of GetCommandLineW or GetCommandLineA: the bytes of /proc/self/cmdline are cut at their
 * NULs, converted to UTF-16, quoted and joined with spaces, and the narrow form is then made from
 * the finished wide one. Both functions return pointers into the same static strings on every
 * call, so callers must not free them, and a write through one is seen by later callers of that
 * function.
 */
#include "command_line.h"

#include "processenv.h"
#include "utf.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace aur::platform {

namespace {

bool IsBlank(wchar_t c)
{
  return c == L' ' || c == L'\t';
}

// The program name takes no escapes: quoted, it runs to the next quote; bare, to the first blank.
size_t SplitProgramName(std::wstring_view line, std::wstring &name)
{
  size_t i = 0;
  if (!line.empty() && line[0] == L'"') {
    // Without a closing quote the rest of the line is the name. Otherwise the returned index is
    // just past the quote, and the caller goes on from there.
    const size_t end = line.find(L'"', 1);
    if (end == std::wstring_view::npos) {
      name.assign(line.substr(1));
      return line.size();
    }
    name.assign(line.substr(1, end - 1));
    return end + 1;
  }
  while (i < line.size() && !IsBlank(line[i]))
    ++i;
  name.assign(line.substr(0, i));
  return i;
}

} // namespace

std::vector<std::wstring> SplitCommandLine(std::wstring_view line)
{
  std::vector<std::wstring> args;
  if (line.empty())
    return args;
  std::wstring current;
  size_t i = SplitProgramName(line, current);
  args.push_back(std::move(current));
  current.clear();

  // Kept apart from whether current is empty, so that a bare pair of quotes still yields an empty
  // argument.
  bool inArgument = false;
  bool quoted = false;
  const size_t n = line.size();
  while (i < n) {
    const wchar_t c = line[i];
    if (IsBlank(c) && !quoted) {
      if (inArgument) {
        args.push_back(std::move(current));
        current.clear();
        inArgument = false;
      }
      ++i;
      continue;
    }
    inArgument = true;
    if (c == L'\\') {
      size_t backslashes = 0;
      while (i < n && line[i] == L'\\') {
        ++backslashes;
        ++i;
      }
      if (i < n && line[i] == L'"') {
        // Three backslashes and a quote give one backslash and a literal quote; two and a quote
        // give one backslash, and the quote is left for the next pass.
        current.append(backslashes / 2, L'\\');
        if (backslashes % 2 == 1) {
          current.push_back(L'"');
          ++i;
        }
        // An even count leaves the quote to toggle quoting below.
      } else {
        current.append(backslashes, L'\\');
      }
      continue;
    }
    if (c == L'"') {
      if (!quoted) {
        quoted = true;
      } else if (i + 1 < n && line[i + 1] == L'"') {
        // A doubled quote inside quotes is one literal quote, and quoting ends with it.
        current.push_back(L'"');
        // So "a""b c" splits into a"b and c: the blank is already outside quotes, and the last
        // quote opens a new quoted stretch.
        quoted = false;
        ++i;
      } else {
        quoted = false;
      }
      ++i;
      continue;
    }
    current.push_back(c);
    ++i;
  }
  // Also takes the last argument when its quote was never closed.
  if (inArgument)
    args.push_back(std::move(current));
  return args;
}

std::wstring QuoteArgument(std::wstring_view argument)
{
  // An empty argument must be quoted or it would vanish from the line. Newline and vertical tab
  // are quoted too, although SplitCommandLine does not split at them.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
    return std::wstring(argument);
  std::wstring out;
  out.reserve(argument.size() + 2);
  out.push_back(L'"');
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Doubles the pending backslashes and adds one to escape the quote: one backslash and a
      // quote become three and a quote.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  // Backslashes before the closing quote are doubled so that it still closes.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

namespace {

struct CommandLines
{
  std::wstring wide;
  std::string narrow;
};

// Reads until end of file, since the length is not known beforehand, and retries interrupted
// reads. If the file cannot be opened the result is empty, and so are both command lines.
std::string ReadProcCmdline()
{
  std::string data;
  const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return data;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      data.append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR)
      continue;
    break;
  }
  close(fd);
  return data;
}

CommandLines &ProcessCommandLines()
{
  static CommandLines lines;
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string raw = ReadProcCmdline();
    size_t start = 0;
    bool first = true;
    while (start < raw.size()) {
      // Two NULs in a row mark an empty argument, which is kept and later written as a pair of
      // quotes.
      size_t end = raw.find('\0', start);
      if (end == std::string::npos)
        end = raw.size();
      const std::wstring arg = Utf8ToUtf16(std::string_view(raw).substr(start, end - start));
      if (first) {
        // The program name is split without escapes, so it is only ever wrapped in quotes.
        const bool needsQuotes = arg.empty() || arg.find_first_of(L" \t") != std::wstring::npos;
        lines.wide = needsQuotes ? L"\"" + arg + L"\"" : arg;
        first = false;
      } else {
        lines.wide.push_back(L' ');
        lines.wide += QuoteArgument(arg);
      }
      start = end + 1;
    }
    lines.narrow = Utf16ToUtf8(lines.wide);
  });
  return lines;
}

} // namespace

} // namespace aur::platform

LPWSTR WINAPI GetCommandLineW(void)
{
  return aur::platform::ProcessCommandLines().wide.data();
}

LPSTR WINAPI GetCommandLineA(void)
{
  return aur::platform::ProcessCommandLines().narrow.data();
}
