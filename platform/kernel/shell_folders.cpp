/*
 * Maps CSIDL numbers to the folders of this system and creates chains of folders. FolderFor picks
 * a path and its mode; SHGetFolderPathW creates the folder only when CSIDL_FLAG_CREATE is given,
 * then hands the path out as wide text. SHCreateDirectoryExW shares MakeFolders, whose failures
 * both callers read from errno.
 */
#include "errhandlingapi.h"
#include "file_errors.h"
#include "posix_path.h"
#include "shlobj.h"
#include "user_folders.h"

#include <cstdlib>
#include <cerrno>
#include <cwchar>
#include <string>
#include <sys/stat.h>

using namespace aur::platform;

namespace {

// Creates every missing folder of an absolute path with mode; errno on failure.
bool MakeFolders(const std::string &path, mode_t mode)
{
  // For "/a/b" this makes "/a", then, with slash at npos, the whole path. The search starts at 1
  // to pass over the root.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
      return false;
    if (slash == std::string::npos)
      break;
  }
  // EEXIST is also what mkdir gives for a plain file, so the last part must still prove to be a
  // folder.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

// The mode matters only if the folder is created: 0700 for the user's own folders, 0755 for shared
// ones. False means an unsupported csidl, and path is then left unset.
bool FolderFor(int csidl, std::string &path, mode_t &mode)
{
  mode = 0700;
  switch (csidl) {
  case CSIDL_APPDATA:
    path = ConfigHomeFolder();
    return true;
  case CSIDL_LOCAL_APPDATA:
    path = DataHomeFolder();
    return true;
  case CSIDL_COMMON_APPDATA:
    path = "/var/lib";
    mode = 0755;
    return true;
  case CSIDL_PERSONAL:
    path = UserDirectory("XDG_DOCUMENTS_DIR", "Documents");
    return true;
  case CSIDL_DESKTOP:
  case CSIDL_DESKTOPDIRECTORY:
    path = UserDirectory("XDG_DESKTOP_DIR", "Desktop");
    return true;
  case CSIDL_SYSTEM:
    // The folder of the system's own Windows programs: there is none here, so nothing is
    // found in it unless a test points it at a folder of its own.
    if (const char *folder = getenv("AUR_SYSTEM_DIR"); folder && *folder == '/')
      path = folder;
    else
      path = "/usr/lib/aurik/system";
    mode = 0755;
    return true;
  default:
    return false;
  }
}

} // namespace

extern "C" {

HRESULT WINAPI SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath)
{
  (void)hwnd;
  (void)hToken;
  (void)dwFlags;
  if (pszPath == nullptr)
    return E_INVALIDARG;
  // From here on a failure leaves the caller an empty string, unless the copy itself falls short.
  pszPath[0] = L'\0';
  std::string path;
  mode_t mode;
  if (!FolderFor(csidl & ~CSIDL_FLAG_MASK, path, mode))
    return E_INVALIDARG;
  if ((csidl & CSIDL_FLAG_CREATE) && !MakeFolders(path, mode))
    return HRESULT_FROM_WIN32(Win32ErrorFromFileErrno(errno));
  const std::wstring wide = WidePath(path);
  if (CopyToBuffer(wide, pszPath, MAX_PATH) != wide.size())
    return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  return S_OK;
}

BOOL WINAPI SHGetSpecialFolderPathW(HWND hwndOwner, LPWSTR lpszPath, int csidl, BOOL fCreate)
{
  return SUCCEEDED(
      SHGetFolderPathW(hwndOwner, csidl | (fCreate ? CSIDL_FLAG_CREATE : 0), nullptr, 0, lpszPath));
}

int WINAPI SHCreateDirectoryExW(HWND hwnd, LPCWSTR pszPath, const struct _SECURITY_ATTRIBUTES *psa)
{
  (void)hwnd;
  (void)psa;
  if (pszPath == nullptr || !IsAbsolutePath(pszPath))
    return ERROR_BAD_PATHNAME;
  // The terminator counts towards MAX_PATH, so 259 characters is the longest name accepted.
  if (std::wcslen(pszPath) >= MAX_PATH)
    return ERROR_FILENAME_EXCED_RANGE;
  std::string path;
  if (!NarrowPath(pszPath, path))
    return static_cast<int>(GetLastError());
  struct stat st;
  if (::stat(path.c_str(), &st) == 0)
    return S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
  // The process's umask narrows 0777. A folder that another process creates after the stat above
  // still counts as success.
  if (!MakeFolders(path, 0777))
    return static_cast<int>(Win32ErrorFromFileErrno(errno));
  return ERROR_SUCCESS;
}

} // extern "C"
