// The common controls.
#pragma once

#include "windows.h"

#include "commctrl_common.h"
#include "commctrl_listview.h"
#include "commctrl_updown.h"
#include "commctrl_bars.h"
#include "commctrl_treeview.h"
#include "commctrl_statusbar.h"
#include "commctrl_toolbar.h"
#include "commctrl_rebar.h"
#include "commctrl_datetime.h"

// --- Image lists

#ifndef CLR_NONE
#define CLR_NONE 0xFFFFFFFFL
#endif
#ifndef CLR_DEFAULT
// Both special colours have a non-zero top byte, which an RGB COLORREF (0x00bbggrr) leaves at
// zero, so neither can be mistaken for a real colour. Compare the whole value before taking it
// apart into red, green and blue.
#define CLR_DEFAULT 0xFF000000L
#endif

// Left incomplete, so users of this header can hold and pass the pointer but cannot look inside or
// take the size of the list.
struct _IMAGELIST;
typedef struct _IMAGELIST *HIMAGELIST;

#define ILC_MASK 0x00000001
// The colour format is a number within the mask 0xFE (ILC_COLORDDB), not a set of separate bits.
// ILC_COLOR24 is 0x18, which also contains the bits of ILC_COLOR16 (0x10) and ILC_COLOR8 (0x08),
// so mask first and then compare for equality.
#define ILC_COLOR 0x00000000
#define ILC_COLORDDB 0x000000FE
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
#define ILC_COLOR32 0x00000020
#define ILC_PALETTE 0x00000800
#define ILC_MIRROR 0x00002000
#define ILC_PERITEMMIRROR 0x00008000
#define ILC_ORIGINALSIZE 0x00010000
#define ILC_HIGHQUALITYSCALE 0x00020000

#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001
#define ILD_MASK 0x00000010
#define ILD_IMAGE 0x00000020
#define ILD_ROP 0x00000040
#define ILD_BLEND25 0x00000002
#define ILD_BLEND50 0x00000004
#define ILD_OVERLAYMASK 0x00000F00
// Places an overlay number in the four bits of ILD_OVERLAYMASK: 3 becomes 0x300. The number must
// stay within 0 to 15, since 16 would give 0x1000, which is ILD_PRESERVEALPHA.
#define INDEXTOOVERLAYMASK(i) ((i) << 8)
#define ILD_PRESERVEALPHA 0x00001000
#define ILD_SCALE 0x00002000
#define ILD_DPISCALE 0x00004000
#define ILD_ASYNC 0x00008000
#define ILD_SELECTED ILD_BLEND50
#define ILD_FOCUS ILD_BLEND25
#define ILD_BLEND ILD_BLEND50
// Shares its value with CLR_DEFAULT, so code that receives the colour cannot tell which of the two
// names the caller wrote.
#define CLR_HILIGHT CLR_DEFAULT

#define ILS_NORMAL 0x00000000
#define ILS_GLOW 0x00000001
#define ILS_SHADOW 0x00000002
#define ILS_SATURATE 0x00000004
#define ILS_ALPHA 0x00000008

#define ILCF_MOVE 0x00000000
#define ILCF_SWAP 0x00000001

typedef struct _IMAGELISTDRAWPARAMS
{
  // The caller stores the size of the record here before the call. The size tells the callee which
  // members are present.
  DWORD cbSize;
  HIMAGELIST himl;
  int i;
  HDC hdcDst;
  int x;
  int y;
  // Zero for cx and cy means the full extent of the image; xBitmap and yBitmap move the starting
  // point within the image.
  int cx;
  int cy;
  int xBitmap;
  int yBitmap;
  COLORREF rgbBk;
  COLORREF rgbFg;
  UINT fStyle;
  // Read only when fStyle has ILD_ROP.
  DWORD dwRop;
  DWORD fState;
  // Holds the alpha value when fState has ILS_ALPHA.
  DWORD Frame;
  COLORREF crEffect;
} IMAGELISTDRAWPARAMS, *LPIMAGELISTDRAWPARAMS;

#ifdef __cplusplus
extern "C" {
#endif

// cInitial only reserves room: a new list still counts zero images. cGrow is the number of images
// to make room for when the list has to be enlarged.
HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
BOOL WINAPI ImageList_Destroy(HIMAGELIST himl);
HIMAGELIST WINAPI ImageList_Duplicate(HIMAGELIST himl);
int WINAPI ImageList_GetImageCount(HIMAGELIST himl);
BOOL WINAPI ImageList_SetImageCount(HIMAGELIST himl, UINT uNewCount);
// Answers the index of the first image added, or -1 on failure. One bitmap can hold several images
// side by side, split by the list's image width.
int WINAPI ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
int WINAPI ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);
int WINAPI ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon);
BOOL WINAPI ImageList_Replace(HIMAGELIST himl, int i, HBITMAP hbmImage, HBITMAP hbmMask);
BOOL WINAPI ImageList_Remove(HIMAGELIST himl, int i);
BOOL WINAPI ImageList_Copy(HIMAGELIST himlDst, int iDst, HIMAGELIST himlSrc, int iSrc, UINT uFlags);
COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk);
COLORREF WINAPI ImageList_GetBkColor(HIMAGELIST himl);
// Ties an image to an overlay number counted from 1; drawing then selects it with
// INDEXTOOVERLAYMASK of that same number.
BOOL WINAPI ImageList_SetOverlayImage(HIMAGELIST himl, int iImage, int iOverlay);
BOOL WINAPI ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle);
BOOL WINAPI ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx, int dy, COLORREF rgbBk,
                             COLORREF rgbFg, UINT fStyle);
BOOL WINAPI ImageList_DrawIndirect(IMAGELISTDRAWPARAMS *pimldp);
// Makes a new icon, which the caller owns and must free with DestroyIcon.
HICON WINAPI ImageList_GetIcon(HIMAGELIST himl, int i, UINT flags);
BOOL WINAPI ImageList_GetIconSize(HIMAGELIST himl, int *cx, int *cy);
// Removes all images from the list, as they were stored at the old size.
BOOL WINAPI ImageList_SetIconSize(HIMAGELIST himl, int cx, int cy);
// A drag runs in a fixed order: BeginDrag, DragEnter, DragMove for each mouse move, DragLeave,
// EndDrag. DragEnter and DragLeave must be paired on the same window, because it is locked against
// updates in between.
BOOL WINAPI ImageList_BeginDrag(HIMAGELIST himlTrack, int iTrack, int dxHotspot, int dyHotspot);
BOOL WINAPI ImageList_DragEnter(HWND hwndLock, int x, int y);
BOOL WINAPI ImageList_DragMove(int x, int y);
BOOL WINAPI ImageList_DragShowNolock(BOOL fShow);
BOOL WINAPI ImageList_DragLeave(HWND hwndLock);
void WINAPI ImageList_EndDrag(void);
HIMAGELIST WINAPI ImageList_GetDragImage(POINT *ppt, POINT *pptHotspot);

#ifdef __cplusplus
}
#endif

// Index -1 means "append" to ImageList_ReplaceIcon but "every image" to ImageList_Remove, so an
// unchecked -1 from a failed search would empty the list.
#define ImageList_AddIcon(himl, hicon) ImageList_ReplaceIcon(himl, -1, hicon)
#define ImageList_RemoveAll(himl) ImageList_Remove(himl, -1)
#define ImageList_ExtractIcon(hi, himl, i) ImageList_GetIcon(himl, i, 0)

// --- Tool bars: the class, its styles and the standard image sets
#ifndef TB_LOADIMAGES
#define TOOLBARCLASSNAMEW L"ToolbarWindow32"
// The whole group depends on TB_LOADIMAGES alone: when a header included above has defined it,
// none of these lines is read.
#define CCS_NORESIZE 0x00000004L
#define CCS_NOPARENTALIGN 0x00000008L
#define CCS_NODIVIDER 0x00000040L
#define TBSTYLE_TOOLTIPS 0x0100
#define TBSTYLE_FLAT 0x0800
#define TB_GETIMAGELIST (WM_USER + 49)
#define TB_LOADIMAGES (WM_USER + 50)
// A marker, not a loaded module: with it, the IDB_ numbers below choose one of the control's
// built-in image sets.
#define HINST_COMMCTRL ((HINSTANCE)-1)
#define IDB_STD_SMALL_COLOR 0
#define IDB_STD_LARGE_COLOR 1
#define IDB_VIEW_SMALL_COLOR 4
#define IDB_VIEW_LARGE_COLOR 5
#define IDB_HIST_SMALL_COLOR 8
#define IDB_HIST_LARGE_COLOR 9
#endif

// --- Common-control initialisation

typedef struct tagINITCOMMONCONTROLSEX
{
  DWORD dwSize;
  DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;

#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_HOTKEY_CLASS 0x00000040
#define ICC_ANIMATE_CLASS 0x00000080
// The union of the eight bits above, 0x01 to 0x80; the later classes must be asked for by their
// own bits.
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_DATE_CLASSES 0x00000100
#define ICC_USEREX_CLASSES 0x00000200
#define ICC_COOL_CLASSES 0x00000400
#define ICC_INTERNET_CLASSES 0x00000800
#define ICC_PAGESCROLLER_CLASS 0x00001000
#define ICC_NATIVEFNTCTL_CLASS 0x00002000
#define ICC_STANDARD_CLASSES 0x00004000
#define ICC_LINK_CLASS 0x00008000

// --- Tooltips

#define TOOLTIPS_CLASSW L"tooltips_class32"
#ifdef UNICODE
#define TOOLTIPS_CLASS TOOLTIPS_CLASSW
#endif

// A marker in place of a text pointer, to be compared before any dereference. The control then
// asks for the text with TTN_GETDISPINFOW when it needs it.
#define LPSTR_TEXTCALLBACKW ((LPWSTR)-1L)

#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02
#define TTS_NOANIMATE 0x10
#define TTS_NOFADE 0x20
#define TTS_BALLOON 0x40
#define TTS_CLOSE 0x80

#define TTF_IDISHWND 0x0001
#define TTF_CENTERTIP 0x0002
#define TTF_RTLREADING 0x0004
#define TTF_SUBCLASS 0x0010
#define TTF_TRACK 0x0020
#define TTF_ABSOLUTE 0x0080
#define TTF_TRANSPARENT 0x0100
#define TTF_PARSELINKS 0x1000
#define TTF_DI_SETITEM 0x8000

#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3

// Messages from WM_USER up belong to the window class: WM_USER + 50 is TTM_ADDTOOLW here but
// TB_LOADIMAGES to a tool bar, so the target window must be a tooltip.
#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_WINDOWFROMPOINT (WM_USER + 16)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_POP (WM_USER + 28)
#define TTM_UPDATE (WM_USER + 29)
#define TTM_POPUP (WM_USER + 34)
#define TTM_ADDTOOLW (WM_USER + 50)
#define TTM_DELTOOLW (WM_USER + 51)
#define TTM_NEWTOOLRECTW (WM_USER + 52)
#define TTM_GETTOOLINFOW (WM_USER + 53)
#define TTM_SETTOOLINFOW (WM_USER + 54)
#define TTM_HITTESTW (WM_USER + 55)
#define TTM_GETTEXTW (WM_USER + 56)
#define TTM_UPDATETIPTEXTW (WM_USER + 57)
#define TTM_ENUMTOOLSW (WM_USER + 58)
#define TTM_GETCURRENTTOOLW (WM_USER + 59)
#define TTM_TRACKACTIVATE (WM_USER + 17)
#define TTM_TRACKPOSITION (WM_USER + 18)
#define TTM_SETTITLEW (WM_USER + 33)
#define TTM_GETTITLE (WM_USER + 35)
#ifdef UNICODE
#define TTM_ADDTOOL TTM_ADDTOOLW
#define TTM_DELTOOL TTM_DELTOOLW
#define TTM_NEWTOOLRECT TTM_NEWTOOLRECTW
#define TTM_GETTOOLINFO TTM_GETTOOLINFOW
#define TTM_SETTOOLINFO TTM_SETTOOLINFOW
#define TTM_GETTEXT TTM_GETTEXTW
#define TTM_UPDATETIPTEXT TTM_UPDATETIPTEXTW
#define TTM_SETTITLE TTM_SETTITLEW
#endif

// Notification codes are negative numbers held as unsigned and count downwards: TTN_GETDISPINFOW
// is 0U - 530U, or 0xFFFFFDEE. TTN_FIRST is therefore the largest value of the range and TTN_LAST
// the smallest.
#define TTN_FIRST (0U - 520U)
#define TTN_LAST (0U - 549U)
#define TTN_GETDISPINFOW (TTN_FIRST - 10)
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
#define TTN_NEEDTEXTW TTN_GETDISPINFOW
#ifdef UNICODE
#define TTN_GETDISPINFO TTN_GETDISPINFOW
#define TTN_NEEDTEXT TTN_NEEDTEXTW
#endif

typedef struct tagTOOLINFOW
{
  UINT cbSize;
  UINT uFlags;
  // hwnd and uId together identify a tool; with TTF_IDISHWND, uId is itself a window handle and
  // rect is not used.
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPWSTR lpszText;
  LPARAM lParam;
  void *lpReserved;
} TTTOOLINFOW, *PTOOLINFOW, *LPTTTOOLINFOW;

typedef struct tagNMTTDISPINFOW
{
  // Must stay first: WM_NOTIFY passes an NMHDR pointer, which the receiver casts to this record.
  NMHDR hdr;
  LPWSTR lpszText;
  // Room for 79 characters and the terminator. A longer text goes through lpszText and must
  // outlive the notification.
  WCHAR szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
} NMTTDISPINFOW, *LPNMTTDISPINFOW;

// The icons of a tip's title (TTM_SETTITLEW's wParam, EDITBALLOONTIP's ttiIcon).
#define TTI_NONE 0
#define TTI_INFO 1
#define TTI_WARNING 2
#define TTI_ERROR 3

typedef struct _TTGETTITLE
{
  DWORD dwSize;
  UINT uTitleBitmap;
  // The capacity of pszTitle in characters, set by the caller, who also owns that buffer.
  UINT cch;
  WCHAR *pszTitle;
} TTGETTITLE, *PTTGETTITLE;

// The edit's messages of version 6.
#define ECM_FIRST 0x1500
#define EM_SETCUEBANNER (ECM_FIRST + 1)
#define EM_GETCUEBANNER (ECM_FIRST + 2)
#define EM_SHOWBALLOONTIP (ECM_FIRST + 3)
#define EM_HIDEBALLOONTIP (ECM_FIRST + 4)

typedef struct _tagEDITBALLOONTIP
{
  DWORD cbStruct;
  LPCWSTR pszTitle;
  LPCWSTR pszText;
  INT ttiIcon;
} EDITBALLOONTIP, *PEDITBALLOONTIP;

// Passes 0 as wParam, so the cue disappears once the edit has the focus; a cue that should stay
// until text is typed needs the message sent directly with TRUE.
#define Edit_SetCueBannerText(hwnd, lpcwText)                                                                \
  (BOOL) SendMessageW((hwnd), EM_SETCUEBANNER, 0, (LPARAM)(lpcwText))
#define Edit_ShowBalloonTip(hwnd, peditballoontip)                                                           \
  (BOOL) SendMessageW((hwnd), EM_SHOWBALLOONTIP, 0, (LPARAM)(peditballoontip))
#define Edit_HideBalloonTip(hwnd) (BOOL) SendMessageW((hwnd), EM_HIDEBALLOONTIP, 0, 0)

#ifdef UNICODE
#define TTTOOLINFO TTTOOLINFOW
#define NMTTDISPINFO NMTTDISPINFOW
#endif

#ifdef __cplusplus
extern "C" {
#endif

void WINAPI InitCommonControls(void);
BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX *picce);

#ifdef __cplusplus
}
#endif

// --- Buttons (the messages and notifications of the common-controls button)

#define WC_BUTTONW L"Button"
#define WC_STATICW L"Static"
#ifdef UNICODE
#define WC_BUTTON WC_BUTTONW
#define WC_STATIC WC_STATICW
#endif

#define BCM_FIRST 0x1600
#define BCM_GETIDEALSIZE (BCM_FIRST + 0x0001)
#define BCM_SETTEXTMARGIN (BCM_FIRST + 0x0004)
#define BCM_GETTEXTMARGIN (BCM_FIRST + 0x0005)
#define BCM_SETDROPDOWNSTATE (BCM_FIRST + 0x0006)
#define BCM_SETNOTE (BCM_FIRST + 0x0009)
#define BCM_GETNOTE (BCM_FIRST + 0x000A)
#define BCM_GETNOTELENGTH (BCM_FIRST + 0x000B)
#define BCN_FIRST (0U - 1250U)
// Unlike the tooltip codes, these count upwards from their base: BCN_DROPDOWN is 0U - 1248U.
#define BCN_HOTITEMCHANGE (BCN_FIRST + 0x0001)
#define BCN_DROPDOWN (BCN_FIRST + 0x0002)

typedef struct tagNMBCDROPDOWN
{
  NMHDR hdr;
  RECT rcButton;
} NMBCDROPDOWN, *LPNMBCDROPDOWN;
