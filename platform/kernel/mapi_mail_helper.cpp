// "MAPI32.dll" over the desktop's mail helper. MAPISendMail turns the message into xdg-email's
// arguments and starts it from an argument vector (never a shell), so no text of the message
// can change what runs; the recipient goes in as a mailto address with everything but plain
// address characters percent-encoded, so a name cannot add headers or attachments of its own.
#include "builtin_modules.h"
#include "mapi.h"

#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace aur::platform {
namespace {

constexpr const char kHelper[] = "xdg-email";

bool FindOnPath(const char *program, std::string &found)
{
  const char *path = getenv("PATH");
  if (!path)
    return false;
  std::string folders = path;
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos)
      end = folders.size();
    // An empty entry would mean the current folder: never searched.
    if (end > start) {
      std::string candidate = folders.substr(start, end - start) + "/" + program;
      struct stat status
      {
      };
      if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
          access(candidate.c_str(), X_OK) == 0) {
        found = candidate;
        return true;
      }
    }
    start = end + 1;
  }
  return false;
}

bool HelperPresent()
{
  std::string found;
  return FindOnPath(kHelper, found);
}

std::string MailtoAddress(const char *address)
{
  std::string text = address;
  if (text.size() > 5 && (text.compare(0, 5, "SMTP:") == 0 || text.compare(0, 5, "smtp:") == 0))
    text.erase(0, 5);
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "mailto:";
  for (unsigned char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '@' || c == '.' || c == '-' || c == '_' || c == '+' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

// xdg-email's documented exit statuses as Simple MAPI results.
ULONG ResultOfExitStatus(int status)
{
  switch (status) {
  case 0:
    return SUCCESS_SUCCESS;
  case 2: // a file named on the command line does not exist
    return MAPI_E_ATTACHMENT_NOT_FOUND;
  case 3: // no mail client or tool to hand over to
    return MAPI_E_LOGON_FAILURE;
  case 5: // a file could not be read
    return MAPI_E_ATTACHMENT_OPEN_FAILURE;
  default: // 1 syntax error, 4 the client failed, or anything else
    return MAPI_E_FAILURE;
  }
}

bool BuildArguments(const MapiMessage &message, std::vector<std::string> &arguments, ULONG &error)
{
  arguments = {kHelper};
  if (GetACP() == CP_UTF8)
    arguments.push_back("--utf8");
  if (message.lpszSubject && *message.lpszSubject)
    arguments.insert(arguments.end(), {"--subject", message.lpszSubject});
  if (message.lpszNoteText && *message.lpszNoteText)
    arguments.insert(arguments.end(), {"--body", message.lpszNoteText});
  if (message.nFileCount && !message.lpFiles) {
    error = MAPI_E_INVALID_MESSAGE;
    return false;
  }
  for (ULONG i = 0; i < message.nFileCount; ++i) {
    const MapiFileDesc &file = message.lpFiles[i];
    if (!file.lpszPathName || !*file.lpszPathName) {
      error = MAPI_E_ATTACHMENT_NOT_FOUND;
      return false;
    }
    arguments.insert(arguments.end(), {"--attach", file.lpszPathName});
  }
  if (message.nRecipCount && !message.lpRecips) {
    error = MAPI_E_INVALID_RECIPS;
    return false;
  }
  std::vector<std::string> to;
  for (ULONG i = 0; i < message.nRecipCount; ++i) {
    const MapiRecipDesc &recipient = message.lpRecips[i];
    const char *address =
        recipient.lpszAddress && *recipient.lpszAddress ? recipient.lpszAddress : recipient.lpszName;
    if (!address || !*address) {
      error = MAPI_E_INVALID_RECIPS;
      return false;
    }
    switch (recipient.ulRecipClass) {
    case MAPI_TO:
      to.push_back(MailtoAddress(address));
      break;
    case MAPI_CC:
      arguments.insert(arguments.end(), {"--cc", MailtoAddress(address).substr(7)});
      break;
    case MAPI_BCC:
      arguments.insert(arguments.end(), {"--bcc", MailtoAddress(address).substr(7)});
      break;
    default:
      error = MAPI_E_BAD_RECIPTYPE;
      return false;
    }
  }
  arguments.insert(arguments.end(), to.begin(), to.end());
  return true;
}

} // namespace
} // namespace aur::platform

using namespace aur::platform;

extern "C" ULONG WINAPI MAPILogon(ULONG_PTR, LPSTR, LPSTR, FLAGS, ULONG, LPLHANDLE lplhSession)
{
  // The helper needs no session; hand out a token that MAPILogoff takes back.
  if (!lplhSession)
    return MAPI_E_FAILURE;
  *lplhSession = 1;
  return SUCCESS_SUCCESS;
}

extern "C" ULONG WINAPI MAPILogoff(LHANDLE, ULONG_PTR, FLAGS, ULONG)
{
  return SUCCESS_SUCCESS;
}

extern "C" ULONG WINAPI MAPISendMail(LHANDLE, ULONG_PTR, lpMapiMessage lpMessage, FLAGS, ULONG)
{
  if (!lpMessage)
    return MAPI_E_INVALID_MESSAGE;
  std::vector<std::string> arguments;
  ULONG error = MAPI_E_FAILURE;
  if (!BuildArguments(*lpMessage, arguments, error))
    return error;
  std::string program;
  if (!FindOnPath(kHelper, program))
    return MAPI_E_LOGON_FAILURE;
  std::vector<char *> argv;
  for (std::string &argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return MAPI_E_FAILURE;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return MAPI_E_FAILURE;
  }
  return WIFEXITED(status) ? ResultOfExitStatus(WEXITSTATUS(status)) : MAPI_E_FAILURE;
}

extern "C" ULONG WINAPI MAPIResolveName(LHANDLE, ULONG_PTR, LPSTR, FLAGS, ULONG, lpMapiRecipDesc *lppRecip)
{
  // The helper has no address book; the mail client resolves names itself.
  if (lppRecip)
    *lppRecip = nullptr;
  return MAPI_E_NOT_SUPPORTED;
}

extern "C" ULONG WINAPI MAPIFreeBuffer(LPVOID)
{
  return SUCCESS_SUCCESS;
}

AUR_BUILTIN_EXPORTS_IF(mapi32, "MAPI32.dll", HelperPresent, AUR_EXPORT(MAPILogon), AUR_EXPORT(MAPILogoff),
                       AUR_EXPORT(MAPISendMail), AUR_EXPORT(MAPIResolveName), AUR_EXPORT(MAPIFreeBuffer))
