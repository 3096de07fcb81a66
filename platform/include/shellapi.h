// Shell file operations, the command-line splitter and notification-area icons.
#pragma once

#include "guiddef.h"
#include "minwindef.h"
#include "winnt.h"

#define FO_MOVE 0x0001
#define FO_COPY 0x0002
#define FO_DELETE 0x0003
#define FO_RENAME 0x0004

#define FOF_MULTIDESTFILES 0x0001
#define FOF_CONFIRMMOUSE 0x0002
#define FOF_SILENT 0x0004
#define FOF_RENAMEONCOLLISION 0x0008
#define FOF_NOCONFIRMATION 0x0010
#define FOF_WANTMAPPINGHANDLE 0x0020
#define FOF_ALLOWUNDO 0x0040
#define FOF_FILESONLY 0x0080
#define FOF_SIMPLEPROGRESS 0x0100
#define FOF_NOCONFIRMMKDIR 0x0200
#define FOF_NOERRORUI 0x0400
#define FOF_NOCOPYSECURITYATTRIBS 0x0800
#define FOF_NORECURSION 0x1000
#define FOF_NO_CONNECTED_ELEMENTS 0x2000
#define FOF_WANTNUKEWARNING 0x4000
#define FOF_NORECURSEREPARSE 0x8000

typedef WORD FILEOP_FLAGS;
typedef const WCHAR *PCZZWSTR;

typedef struct _SHFILEOPSTRUCTW
{
  HWND hwnd;
  UINT wFunc;
  PCZZWSTR pFrom;
  PCZZWSTR pTo;
  FILEOP_FLAGS fFlags;
  BOOL fAnyOperationsAborted;
  LPVOID hNameMappings;
  PCWSTR lpszProgressTitle;
} SHFILEOPSTRUCTW, *LPSHFILEOPSTRUCTW;

// ShellExecuteW's answers up to 32 are errors.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

#ifdef __cplusplus
extern "C" {
#endif

// FO_DELETE of the NUL-separated, double-NUL-ended list pFrom (relative paths are taken from the
// current folder, wildcards are not expanded). With FOF_ALLOWUNDO the items go to the freedesktop
// trash, else folders are deleted with their content (links are removed, never followed). Every
// item must exist, or nothing is done. No dialog is ever shown. 0 on success, else a Win32 error
// code; the other operations answer ERROR_CALL_NOT_IMPLEMENTED.
int WINAPI SHFileOperationW(LPSHFILEOPSTRUCTW lpFileOp);

// Splits a command line by the rules of the Windows C runtime; an empty line gives the program's
// own path. One block, released with LocalFree.
LPWSTR *WINAPI CommandLineToArgvW(LPCWSTR lpCmdLine, int *pNumArgs);

// "open" (or null) hands a document, folder or URL to xdg-open and starts a program with
// lpParameters; "explore" opens a folder; other verbs have no association here. An argument
// vector is used, never a shell. Returns a value above 32 once the child is started.
HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                               LPCWSTR lpDirectory, INT nShowCmd);
#define ShellExecute ShellExecuteW

// A list of files as the clipboard's CF_HDROP carries it: a DROPFILES header, then the names,
// each ended by a NUL, the list by a second NUL (WCHAR text when fWide is set, else UTF-8).
typedef struct HDROP__ *HDROP;
typedef struct _DROPFILES
{
  DWORD pFiles; // offset of the list from the start of the block
  POINT pt;
  BOOL fNC;
  BOOL fWide;
} DROPFILES, *LPDROPFILES;

// iFile 0xFFFFFFFF: the number of files. Else the length of name iFile in characters without
// its NUL when lpszFile is null, or the name copied (cut to cch - 1 characters and ended by a
// NUL) and the characters copied. 0 for a name that is not there or a block that is no list.
UINT WINAPI DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch);
#define DragQueryFile DragQueryFileW

#ifdef __cplusplus
}
#endif

// SHGetFileInfoW: names and icons of shell items. The system image lists hold the layer's
// folder, home, desktop, drive and document images (16x16 small, 32x32 large); they belong to
// the shell and are never destroyed by callers.
#define SHGFI_LARGEICON 0x000000000
#define SHGFI_SMALLICON 0x000000001
#define SHGFI_OPENICON 0x000000002
#define SHGFI_PIDL 0x000000008
#define SHGFI_USEFILEATTRIBUTES 0x000000010
#define SHGFI_ADDOVERLAYS 0x000000020
#define SHGFI_ICON 0x000000100
#define SHGFI_DISPLAYNAME 0x000000200
#define SHGFI_TYPENAME 0x000000400
#define SHGFI_ATTRIBUTES 0x000000800
#define SHGFI_SYSICONINDEX 0x000004000
#define SHGFI_LINKOVERLAY 0x000008000

typedef struct _SHFILEINFOW
{
  HICON hIcon;
  int iIcon;
  DWORD dwAttributes;
  WCHAR szDisplayName[MAX_PATH];
  WCHAR szTypeName[80];
} SHFILEINFOW;

#ifdef __cplusplus
extern "C" {
#endif

// pszPath is a path, or with SHGFI_PIDL an absolute id list. With SHGFI_SYSICONINDEX the answer
// is the system image list (as a DWORD_PTR) and iIcon the item's image; otherwise non-zero on
// success. 0 when the item does not exist or cbFileInfo is too small.
DWORD_PTR WINAPI SHGetFileInfoW(LPCWSTR pszPath, DWORD dwFileAttributes, SHFILEINFOW *psfi, UINT cbFileInfo,
                                UINT uFlags);

#ifdef __cplusplus
}
#endif

// Notification-area icons: docked into the X11 system tray. Clicks on an icon are posted to
// its window as uCallbackMessage with wParam uID and the mouse message (WM_LBUTTONDOWN,
// WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONDOWN, WM_MBUTTONUP,
// WM_MOUSEMOVE) in lParam, as version 0 of the interface does; the cursor position is where
// the click was. Balloons are not shown.
#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002
#define NIM_SETFOCUS 0x00000003
#define NIM_SETVERSION 0x00000004

#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004
#define NIF_STATE 0x00000008
#define NIF_INFO 0x00000010
#define NIF_GUID 0x00000020

#define NIS_HIDDEN 0x00000001
#define NIS_SHAREDICON 0x00000002

typedef struct _NOTIFYICONDATAW
{
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  WCHAR szInfo[256];
  union {
    UINT uTimeout;
    UINT uVersion;
  };
  WCHAR szInfoTitle[64];
  DWORD dwInfoFlags;
  GUID guidItem;
  HICON hBalloonIcon;
} NOTIFYICONDATAW, *PNOTIFYICONDATAW;
typedef NOTIFYICONDATAW NOTIFYICONDATA;

#ifdef __cplusplus
extern "C" {
#endif

// NIM_ADD of an (hWnd, uID) already added, NIM_MODIFY or NIM_DELETE of one not added, a window
// that does not exist, a structure smaller than the fields up to szTip, or a version other than
// 0 answer FALSE. NIM_ADD and NIM_MODIFY answer FALSE too when no tray is there to show the
// icon: it is kept and docks when a tray appears. NIS_HIDDEN keeps it out of the tray.
BOOL WINAPI Shell_NotifyIconW(DWORD dwMessage, PNOTIFYICONDATAW lpData);
#define Shell_NotifyIcon Shell_NotifyIconW

#ifdef __cplusplus
}
#endif
