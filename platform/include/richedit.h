// The rich edit control ("RICHEDIT50W", and "RichEdit20W" as the WTL wrapper names it): the
// edit control's messages plus character formats, streams, find and links.
#pragma once

#include "windows.h"

// Defines the messages, flags and structures by which a program drives the rich edit control. The
// program sends an EM_ message, often with a pointer to one of these structures in lParam, and the
// control reads or fills it. Events come back to the parent window as EN_ codes, for the most part
// only after their ENM_ bit has been set. Masks and sizes in the structures tell the control which
// fields to trust.
#define MSFTEDIT_CLASS L"RICHEDIT50W"
#define RICHEDIT_CLASSW L"RichEdit20W"
#define RICHEDIT_CLASS RICHEDIT_CLASSW

#define ES_SAVESEL 0x00008000
#define ES_SUNKEN 0x00004000
#define ES_DISABLENOSCROLL 0x00002000
#define ES_SELECTIONBAR 0x01000000
#define ES_NOOLEDRAGDROP 0x00000008

// These numbers count from WM_USER (0x0400), so this one is 1074; they have meaning only for a
// window of this class.
#define EM_CANPASTE (WM_USER + 50)
#define EM_DISPLAYBAND (WM_USER + 51)
#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXLIMITTEXT (WM_USER + 53)
#define EM_EXLINEFROMCHAR (WM_USER + 54)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_FINDTEXT (WM_USER + 56)
#define EM_GETCHARFORMAT (WM_USER + 58)
#define EM_GETEVENTMASK (WM_USER + 59)
#define EM_GETSELTEXT (WM_USER + 62)
#define EM_HIDESELECTION (WM_USER + 63)
#define EM_SETBKGNDCOLOR (WM_USER + 67)
#define EM_SETCHARFORMAT (WM_USER + 68)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_STREAMIN (WM_USER + 73)
#define EM_STREAMOUT (WM_USER + 74)
#define EM_GETTEXTRANGE (WM_USER + 75)
#define EM_FINDTEXTEX (WM_USER + 79)
#define EM_AUTOURLDETECT (WM_USER + 91)
#define EM_GETAUTOURLDETECT (WM_USER + 92)
#define EM_GETTEXTLENGTHEX (WM_USER + 95)
#define EM_SETTEXTEX (WM_USER + 97)
#define EM_FINDTEXTW (WM_USER + 123)
#define EM_FINDTEXTEXW (WM_USER + 124)

// Event mask
#define ENM_NONE 0x00000000
// EM_SETEVENTMASK replaces the whole mask, so to add one bit, read the old mask with
// EM_GETEVENTMASK and OR the bit in.
#define ENM_CHANGE 0x00000001
#define ENM_UPDATE 0x00000002
#define ENM_SCROLL 0x00000004
#define ENM_KEYEVENTS 0x00010000
#define ENM_MOUSEEVENTS 0x00020000
#define ENM_SELCHANGE 0x00080000
#define ENM_LINK 0x04000000

// Notifications
#define EN_MSGFILTER 0x0700
#define EN_REQUESTRESIZE 0x0701
#define EN_SELCHANGE 0x0702
#define EN_LINK 0x070B

// Character formats
#define CFM_BOLD 0x00000001
#define CFM_ITALIC 0x00000002
#define CFM_UNDERLINE 0x00000004
#define CFM_STRIKEOUT 0x00000008
#define CFM_PROTECTED 0x00000010
#define CFM_LINK 0x00000020
// This bit and the face, offset and character set bits mark a structure field as valid, rather
// than an on/off effect in dwEffects.
#define CFM_SIZE 0x80000000
#define CFM_COLOR 0x40000000
#define CFM_FACE 0x20000000
#define CFM_OFFSET 0x10000000
#define CFM_CHARSET 0x08000000
#define CFM_BACKCOLOR 0x04000000
#define CFM_WEIGHT 0x00400000
// CFE_PROTECTED is defined further down, which works because macros expand where they are used; it
// has the same value as CFM_PROTECTED. The result is 0x4000003F.
#define CFM_EFFECTS                                                                                          \
  (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_STRIKEOUT | CFE_PROTECTED | CFM_LINK)
#define CFM_ALL (CFM_EFFECTS | CFM_SIZE | CFM_FACE | CFM_OFFSET | CFM_CHARSET)

#define CFE_BOLD 0x00000001
#define CFE_ITALIC 0x00000002
#define CFE_UNDERLINE 0x00000004
#define CFE_STRIKEOUT 0x00000008
#define CFE_PROTECTED 0x00000010
#define CFE_LINK 0x00000020
// Shares its bit with CFM_COLOR: with that bit in dwMask too, the text takes the system colour and
// crTextColor is ignored.
#define CFE_AUTOCOLOR 0x40000000
#define CFE_AUTOBACKCOLOR CFM_BACKCOLOR

#define SCF_DEFAULT 0x0000
#define SCF_SELECTION 0x0001
#define SCF_WORD 0x0002
#define SCF_ALL 0x0004

typedef struct _charformatw
{
  // Must be the size of the structure really passed, as it is how the control tells CHARFORMATW
  // from CHARFORMAT2W.
  UINT cbSize;
  // Only attributes whose CFM_ bit is set here are applied. Bold in dwMask but not in dwEffects
  // turns bold off; absent from both, it stays as it was.
  DWORD dwMask;
  DWORD dwEffects;
  // One point is 20 twips, so 12-point text is 240.
  LONG yHeight; // twips
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  WCHAR szFaceName[LF_FACESIZE];
} CHARFORMATW;

// Starts with the same fields in the same order as CHARFORMATW; the extension begins at wWeight.
typedef struct _charformat2w
{
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  WCHAR szFaceName[LF_FACESIZE];
  WORD wWeight;
  SHORT sSpacing;
  COLORREF crBackColor;
  LCID lcid;
  DWORD dwReserved;
  SHORT sStyle;
  WORD wKerning;
  BYTE bUnderlineType;
  BYTE bAnimation;
  BYTE bRevAuthor;
  BYTE bUnderlineColor;
} CHARFORMAT2W;

#define CHARFORMAT CHARFORMATW
#define CHARFORMAT2 CHARFORMAT2W

typedef struct _charrange
{
  // The range runs from cpMin up to but not including cpMax; 0 and -1 together mean the whole
  // text.
  LONG cpMin;
  LONG cpMax;
} CHARRANGE;

typedef struct _textrangew
{
  CHARRANGE chrg;
  // The caller supplies room for cpMax - cpMin characters plus the terminator.
  LPWSTR lpstrText;
} TEXTRANGEW;
#define TEXTRANGE TEXTRANGEW

typedef struct _findtextw
{
  CHARRANGE chrg;
  LPCWSTR lpstrText;
} FINDTEXTW;

typedef struct _findtextexw
{
  CHARRANGE chrg;
  LPCWSTR lpstrText;
  // Receives the range of the match, while chrg is the range to search.
  CHARRANGE chrgText;
} FINDTEXTEXW;
#define FINDTEXTEX FINDTEXTEXW

#ifndef FR_DOWN
#define FR_DOWN 0x00000001
#define FR_WHOLEWORD 0x00000002
#define FR_MATCHCASE 0x00000004
#endif

// Streams
typedef DWORD(CALLBACK *EDITSTREAMCALLBACK)(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG *pcb);

typedef struct _editstream
{
  // Passed unchanged to each call of pfnCallback, which can use it to find its file or buffer.
  DWORD_PTR dwCookie;
  DWORD dwError;
  EDITSTREAMCALLBACK pfnCallback;
} EDITSTREAM;

#define SF_TEXT 0x0001
#define SF_RTF 0x0002
// Equals SF_TEXT | SF_RTF, so testing the SF_TEXT bit alone also matches this format.
#define SF_RTFNOOBJS 0x0003
#define SF_TEXTIZED 0x0004
#define SF_UNICODE 0x0010
#define SF_USECODEPAGE 0x0020
#define SFF_PLAINRTF 0x4000
#define SFF_SELECTION 0x8000

#define ST_DEFAULT 0
#define ST_KEEPUNDO 1
#define ST_SELECTION 2
#define ST_NEWCHARS 4

typedef struct _settextex
{
  DWORD flags;
  UINT codepage;
} SETTEXTEX;

#define GTL_DEFAULT 0
#define GTL_USECRLF 1
#define GTL_PRECISE 2
#define GTL_CLOSE 4
#define GTL_NUMCHARS 8
#define GTL_NUMBYTES 16

typedef struct _gettextlengthex
{
  DWORD flags;
  UINT codepage;
} GETTEXTLENGTHEX;

#define AURL_ENABLEURL 1

typedef struct _selchange
{
  // Comes first so that WM_NOTIFY's lParam can be read as an NMHDR, and cast to this type once the
  // code is known.
  NMHDR nmhdr;
  CHARRANGE chrg;
  WORD seltyp;
} SELCHANGE;

#define SEL_EMPTY 0x0000
#define SEL_TEXT 0x0001
#define SEL_MULTICHAR 0x0004

typedef struct _enlink
{
  NMHDR nmhdr;
  // The mouse or other message that arrived over the link, with its own parameters below; chrg is
  // the link's text range.
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  CHARRANGE chrg;
} ENLINK;
