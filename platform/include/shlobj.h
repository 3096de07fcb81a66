// The shell's special folders, mapped to the freedesktop ones: application data to
// $XDG_CONFIG_HOME, local application data to $XDG_DATA_HOME, common application data to
// /var/lib, documents and desktop to the user-dirs folders (XDG_DOCUMENTS_DIR, XDG_DESKTOP_DIR).
// Other folders have no counterpart here and fail with E_INVALIDARG.
#pragma once

#include "fileapi.h"
#include "minwindef.h"
#include "winnt.h"
#include "shobjidl.h"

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

// The shell namespace (shobjidl.h). The Desktop is the root: an empty id list. Its items are
// the user's home, the user-dirs folders that exist (desktop, documents, downloads, music,
// pictures, videos ...) and the file-system root, which stands for the computer folder
// (CSIDL_DRIVES); there is no network folder (CSIDL_COMPUTERSNEARME fails with E_FAIL). Each
// folder below is a directory, its items named by their file names.
#ifdef __cplusplus
extern "C" {
#endif

HRESULT WINAPI SHGetDesktopFolder(IShellFolder **ppshf);
HRESULT WINAPI SHGetMalloc(IMalloc **ppMalloc);
// An absolute id list from the shell allocator, or E_INVALIDARG for a folder without one here.
HRESULT WINAPI SHGetSpecialFolderLocation(HWND hwnd, int csidl, PIDLIST_ABSOLUTE *ppidl);
// The file-system path of an absolute id list (the Desktop's is the desktop folder); FALSE
// when the list names no file-system object or the path does not fit MAX_PATH.
BOOL WINAPI SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR pszPath);

UINT WINAPI ILGetSize(PCUIDLIST_RELATIVE pidl);
PIDLIST_RELATIVE WINAPI ILClone(PCUIDLIST_RELATIVE pidl);
PIDLIST_ABSOLUTE WINAPI ILCombine(PCIDLIST_ABSOLUTE pidl1, PCUIDLIST_RELATIVE pidl2);
void WINAPI ILFree(PIDLIST_RELATIVE pidl);

#ifdef __cplusplus
}
#endif
