// The shell namespace: item identifier lists, folders and their enumerators, context menus,
// and the browser faces a host of shell folders implements. Here the namespace is the real
// file system: the Desktop holds the user's home, the user-dirs folders and the file-system
// root, and every folder below is a directory (see shlobj.h for the functions).
#pragma once

#include "minwindef.h"
#include "unknwn.h"
#include "winnt.h"
#include "winuser.h"

#ifdef __cplusplus

typedef struct _SHITEMID
{
  USHORT cb; // size of the whole item, these two bytes included
  BYTE abID[1];
} SHITEMID;

// A list of items, each cb bytes long, ended by an item whose cb is 0.
typedef struct _ITEMIDLIST
{
  SHITEMID mkid;
} ITEMIDLIST, *LPITEMIDLIST;
typedef const ITEMIDLIST *LPCITEMIDLIST;
typedef ITEMIDLIST *PIDLIST_ABSOLUTE, *PIDLIST_RELATIVE, *PITEMID_CHILD;
typedef const ITEMIDLIST *PCIDLIST_ABSOLUTE, *PCUIDLIST_RELATIVE, *PCUITEMID_CHILD;
typedef const ITEMIDLIST *const *PCUITEMID_CHILD_ARRAY;

#define STRRET_WSTR 0x0000
#define STRRET_OFFSET 0x0001
#define STRRET_CSTR 0x0002

typedef struct _STRRET
{
  UINT uType;
  union {
    LPWSTR pOleStr; // from the shell allocator; the caller frees it
    UINT uOffset;
    char cStr[260];
  };
} STRRET, *LPSTRRET;

typedef ULONG SFGAOF;
#define SFGAO_CANRENAME 0x00000010L
#define SFGAO_READONLY 0x00040000L
#define SFGAO_HIDDEN 0x00080000L
#define SFGAO_STREAM 0x00400000L
#define SFGAO_FOLDER 0x20000000L
#define SFGAO_FILESYSTEM 0x40000000L
#define SFGAO_HASSUBFOLDER 0x80000000L

typedef DWORD SHCONTF;
#define SHCONTF_FOLDERS 0x0020
#define SHCONTF_NONFOLDERS 0x0040
#define SHCONTF_INCLUDEHIDDEN 0x0080

typedef DWORD SHGDNF;
#define SHGDN_NORMAL 0x0000
#define SHGDN_INFOLDER 0x0001
#define SHGDN_FOREDITING 0x1000
#define SHGDN_FORADDRESSBAR 0x4000
#define SHGDN_FORPARSING 0x8000

// CompareIDs: lParam's high 16 bits; the low 16 bits are the column.
#define SHCIDS_ALLFIELDS 0x80000000L
#define SHCIDS_CANONICALONLY 0x10000000L
#define SHCIDS_COLUMNMASK 0x0000FFFFL

// The shell's allocator (SHGetMalloc); blocks it hands out are freed through it.
struct IMalloc : IUnknown
{
  STDMETHOD_(void *, Alloc)(SIZE_T cb) = 0;
  STDMETHOD_(void *, Realloc)(void *pv, SIZE_T cb) = 0;
  STDMETHOD_(void, Free)(void *pv) = 0;
  STDMETHOD_(SIZE_T, GetSize)(void *pv) = 0;
  STDMETHOD_(int, DidAlloc)(void *pv) = 0;
  STDMETHOD_(void, HeapMinimize)() = 0;
};
typedef IMalloc *LPMALLOC;
AUR_DEFINE_IID(IMalloc, "00000002-0000-0000-C000-000000000046");
inline constexpr IID IID_IMalloc = __uuidof(IMalloc);

struct IEnumIDList : IUnknown
{
  STDMETHOD(Next)(ULONG celt, PITEMID_CHILD *rgelt, ULONG *pceltFetched) = 0;
  STDMETHOD(Skip)(ULONG celt) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumIDList **ppenum) = 0;
};
AUR_DEFINE_IID(IEnumIDList, "000214F2-0000-0000-C000-000000000046");
inline constexpr IID IID_IEnumIDList = __uuidof(IEnumIDList);

struct IBindCtx;

struct IShellFolder : IUnknown
{
  STDMETHOD(ParseDisplayName)
  (HWND hwnd, IBindCtx *pbc, LPWSTR pszDisplayName, ULONG *pchEaten, PIDLIST_RELATIVE *ppidl,
   ULONG *pdwAttributes) = 0;
  STDMETHOD(EnumObjects)(HWND hwnd, SHCONTF grfFlags, IEnumIDList **ppenumIDList) = 0;
  STDMETHOD(BindToObject)(PCUIDLIST_RELATIVE pidl, IBindCtx *pbc, REFIID riid, void **ppv) = 0;
  STDMETHOD(BindToStorage)(PCUIDLIST_RELATIVE pidl, IBindCtx *pbc, REFIID riid, void **ppv) = 0;
  // The code part (HRESULT_CODE, as a signed short) orders the two: negative, 0 or positive.
  STDMETHOD(CompareIDs)(LPARAM lParam, PCUIDLIST_RELATIVE pidl1, PCUIDLIST_RELATIVE pidl2) = 0;
  STDMETHOD(CreateViewObject)(HWND hwndOwner, REFIID riid, void **ppv) = 0;
  STDMETHOD(GetAttributesOf)(UINT cidl, PCUITEMID_CHILD_ARRAY apidl, SFGAOF *rgfInOut) = 0;
  STDMETHOD(GetUIObjectOf)
  (HWND hwndOwner, UINT cidl, PCUITEMID_CHILD_ARRAY apidl, REFIID riid, UINT *rgfReserved, void **ppv) = 0;
  STDMETHOD(GetDisplayNameOf)(PCUITEMID_CHILD pidl, SHGDNF uFlags, STRRET *pName) = 0;
  STDMETHOD(SetNameOf)
  (HWND hwnd, PCUITEMID_CHILD pidl, LPCWSTR pszName, SHGDNF uFlags, PITEMID_CHILD *ppidlOut) = 0;
};
typedef IShellFolder *LPSHELLFOLDER;
AUR_DEFINE_IID(IShellFolder, "000214E6-0000-0000-C000-000000000046");
inline constexpr IID IID_IShellFolder = __uuidof(IShellFolder);

#define CMF_NORMAL 0x00000000
#define CMF_DEFAULTONLY 0x00000001
#define CMF_VERBSONLY 0x00000002
#define CMF_EXPLORE 0x00000004
#define CMF_CANRENAME 0x00000010

#define GCS_VERBA 0x00000000
#define GCS_HELPTEXTA 0x00000001
#define GCS_VERBW 0x00000004

#define CMIC_MASK_UNICODE 0x00004000

typedef struct _CMINVOKECOMMANDINFO
{
  DWORD cbSize;
  DWORD fMask;
  HWND hwnd;
  LPCSTR lpVerb; // a verb, or a command offset in its low word (MAKEINTRESOURCEA)
  LPCSTR lpParameters;
  LPCSTR lpDirectory;
  int nShow;
  DWORD dwHotKey;
  HANDLE hIcon;
} CMINVOKECOMMANDINFO, *LPCMINVOKECOMMANDINFO;

struct IContextMenu : IUnknown
{
  // Adds the object's commands to the menu at the index with ids from idCmdFirst on; the
  // success code's code part is the largest offset used plus one.
  STDMETHOD(QueryContextMenu)(HMENU hmenu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast, UINT uFlags) = 0;
  STDMETHOD(InvokeCommand)(CMINVOKECOMMANDINFO *pici) = 0;
  STDMETHOD(GetCommandString)(UINT_PTR idCmd, UINT uType, UINT *pReserved, LPSTR pszName, UINT cchMax) = 0;
};
typedef IContextMenu *LPCONTEXTMENU;
AUR_DEFINE_IID(IContextMenu, "000214E4-0000-0000-C000-000000000046");
inline constexpr IID IID_IContextMenu = __uuidof(IContextMenu);

struct IContextMenu2 : IContextMenu
{
  STDMETHOD(HandleMenuMsg)(UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;
};
AUR_DEFINE_IID(IContextMenu2, "000214F4-0000-0000-C000-000000000046");
inline constexpr IID IID_IContextMenu2 = __uuidof(IContextMenu2);

struct IOleWindow : IUnknown
{
  STDMETHOD(GetWindow)(HWND *phwnd) = 0;
  STDMETHOD(ContextSensitiveHelp)(BOOL fEnterMode) = 0;
};
AUR_DEFINE_IID(IOleWindow, "00000114-0000-0000-C000-000000000046");
inline constexpr IID IID_IOleWindow = __uuidof(IOleWindow);

// A view of a folder's contents. No view is made here; hosts only hold and release one.
struct IShellView : IOleWindow
{
  STDMETHOD(TranslateAccelerator)(MSG *pmsg) = 0;
  STDMETHOD(EnableModeless)(BOOL fEnable) = 0;
  STDMETHOD(UIActivate)(UINT uState) = 0;
  STDMETHOD(Refresh)() = 0;
};
AUR_DEFINE_IID(IShellView, "000214E3-0000-0000-C000-000000000046");
inline constexpr IID IID_IShellView = __uuidof(IShellView);

struct IStream;
struct _TBBUTTON;
typedef struct tagOleMenuGroupWidths
{
  LONG width[6];
} OLEMENUGROUPWIDTHS, *LPOLEMENUGROUPWIDTHS;

// What a host of shell views offers them.
struct IShellBrowser : IOleWindow
{
  STDMETHOD(InsertMenusSB)(HMENU hmenuShared, LPOLEMENUGROUPWIDTHS lpMenuWidths) = 0;
  STDMETHOD(SetMenuSB)(HMENU hmenuShared, HANDLE holemenuRes, HWND hwndActiveObject) = 0;
  STDMETHOD(RemoveMenusSB)(HMENU hmenuShared) = 0;
  STDMETHOD(SetStatusTextSB)(LPCWSTR pszStatusText) = 0;
  STDMETHOD(EnableModelessSB)(BOOL fEnable) = 0;
  STDMETHOD(TranslateAcceleratorSB)(MSG *pmsg, WORD wID) = 0;
  STDMETHOD(BrowseObject)(PCUIDLIST_RELATIVE pidl, UINT wFlags) = 0;
  STDMETHOD(GetViewStateStream)(DWORD grfMode, IStream **ppStrm) = 0;
  STDMETHOD(GetControlWindow)(UINT id, HWND *phwnd) = 0;
  STDMETHOD(SendControlMsg)(UINT id, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT *pret) = 0;
  STDMETHOD(QueryActiveShellView)(IShellView **ppshv) = 0;
  STDMETHOD(OnViewWindowActive)(IShellView *pshv) = 0;
  STDMETHOD(SetToolbarItems)(_TBBUTTON *lpButtons, UINT nButtons, UINT uFlags) = 0;
};
AUR_DEFINE_IID(IShellBrowser, "000214E2-0000-0000-C000-000000000046");
inline constexpr IID IID_IShellBrowser = __uuidof(IShellBrowser);

// What a host of a common dialog's view answers it.
struct ICommDlgBrowser : IUnknown
{
  STDMETHOD(OnDefaultCommand)(IShellView *ppshv) = 0;
  STDMETHOD(OnStateChange)(IShellView *ppshv, ULONG uChange) = 0;
  STDMETHOD(IncludeObject)(IShellView *ppshv, PCUITEMID_CHILD pidl) = 0;
};
AUR_DEFINE_IID(ICommDlgBrowser, "000214F1-0000-0000-C000-000000000046");
inline constexpr IID IID_ICommDlgBrowser = __uuidof(ICommDlgBrowser);

#endif
