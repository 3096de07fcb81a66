#include "discovery/engine_host.h"

#include "windows.h"
#include "winsock2.h"

#include <avahi-common/malloc.h>

namespace aur::discovery::engine {

namespace {

constexpr DWORD kTextSize = 8192;

} // namespace

const char *ErrorText(unsigned long code)
{
  thread_local char text[kTextSize];
  text[0] = '\0';
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, kTextSize,
                 nullptr);
  return text;
}

const char *SocketErrorText()
{
  return ErrorText(static_cast<unsigned long>(WSAGetLastError()));
}

char *Utf16ToUtf8(const wchar_t *text)
{
  if (text == nullptr)
    return nullptr;
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size < 1)
    return nullptr;
  char *out = static_cast<char *>(avahi_malloc(static_cast<size_t>(size)));
  if (out == nullptr)
    return nullptr;
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, out, size, nullptr, nullptr) < 1 || out[0] == '\0') {
    avahi_free(out);
    return nullptr;
  }
  return out;
}

wchar_t *Utf8ToUtf16(const char *text)
{
  if (text == nullptr)
    return nullptr;
  const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (size < 1)
    return nullptr;
  auto *out = static_cast<wchar_t *>(avahi_malloc(static_cast<size_t>(size) * sizeof(wchar_t)));
  if (out == nullptr)
    return nullptr;
  if (MultiByteToWideChar(CP_UTF8, 0, text, -1, out, size) < 1 || out[0] == L'\0') {
    avahi_free(out);
    return nullptr;
  }
  return out;
}

bool IsVistaOrLater()
{
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExW(&info) && info.dwMajorVersion >= 6;
}

} // namespace aur::discovery::engine
