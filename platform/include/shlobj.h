// The shell's special folders, mapped to the freedesktop ones: application data to
// $XDG_CONFIG_HOME, local application data to $XDG_DATA_HOME, common application data to
// /var/lib, documents and desktop to the user-dirs folders (XDG_DOCUMENTS_DIR, XDG_DESKTOP_DIR).
// Other folders have no counterpart here and fail with E_INVALIDARG.
#pragma once

#include "fileapi.h"
#include "minwindef.h"
#include "winnt.h"

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS CSIDL_PERSONAL
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_DRIVES 0x0011
#define CSIDL_APPDATA 0x001A
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_COMPUTERSNEARME 0x003D
#define CSIDL_FLAG_DONT_VERIFY 0x4000
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00

#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

#ifdef __cplusplus
extern "C" {
#endif

// The folder's path into a MAX_PATH buffer, without a trailing '/'. The path is given also when
// the folder does not exist yet; CSIDL_FLAG_CREATE creates it (a user folder readable by its owner
// only) with its missing parents.
HRESULT WINAPI SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath);
BOOL WINAPI SHGetSpecialFolderPathW(HWND hwndOwner, LPWSTR lpszPath, int csidl, BOOL fCreate);
// Creates an absolute folder with every missing parent: ERROR_SUCCESS, ERROR_ALREADY_EXISTS for
// an existing folder, ERROR_FILE_EXISTS for a file in the way, ERROR_BAD_PATHNAME for a relative
// path, or the error of the failed step.
int WINAPI SHCreateDirectoryExW(HWND hwnd, LPCWSTR pszPath, const struct _SECURITY_ATTRIBUTES *psa);

#ifdef __cplusplus
}
#endif
