// The code-editor component's interface: the window class "Scintilla" of libSciLexer.so
// (loaded as "SciLexer.dll"), its messages, notifications and style numbers.
#pragma once

#include "windows.h"

#include <cstdint>

// Gives a program what it needs to drive the Scintilla editor window. Commands go in as SCI_
// messages, either through SendMessage or through the faster direct function, and events come back
// to the parent as WM_NOTIFY with an SCNotification. Text is held as bytes, and positions are byte
// offsets into it. The numbers are the component's binary interface, so they must match the
// library that is loaded.
typedef uintptr_t uptr_t;
typedef intptr_t sptr_t;
// On 64-bit Linux a long has 8 bytes, which makes Sci_CharacterRange 16 bytes.
typedef long Sci_PositionCR;

// The direct-call entry: (direct pointer, message, wParam, lParam).
typedef sptr_t (*SciFnDirect)(sptr_t ptr, unsigned int iMessage, uptr_t wParam, sptr_t lParam);

struct Sci_CharacterRange
{
  Sci_PositionCR cpMin;
  // In SCI_GETTEXTRANGE, -1 stands for the end of the document.
  Sci_PositionCR cpMax;
};

struct Sci_TextRange
{
  Sci_CharacterRange chrg;
  // The caller's buffer needs cpMax - cpMin bytes plus one for the NUL.
  char *lpstrText;
};

// Set-up and window.
#define SCI_GETDIRECTFUNCTION 2184
// The value to pass as SciFnDirect's first argument. It belongs to one window, and direct calls
// must be made on that window's thread.
#define SCI_GETDIRECTPOINTER 2185
#define SCI_GRABFOCUS 2400
#define SCI_USEPOPUP 2371
#define SCI_SETREADONLY 2171
#define SCI_SETPASTECONVERTENDINGS 2467
#define SCI_SETMODEVENTMASK 2359
#define SCI_SETLEXER 4001
#define SCI_SETKEYWORDS 4005
#define SCI_SETSTYLEBITS 2090
#define SCI_CALLTIPUSESTYLE 2212
#define SCI_SETCODEPAGE 2037
#define SCI_GETCODEPAGE 2137

// Styles.
#define SCI_STYLECLEARALL 2050
// Set individual styles after SCI_STYLECLEARALL, which copies STYLE_DEFAULT over the others and
// would wipe out earlier settings.
#define SCI_STYLESETFORE 2051
#define SCI_STYLESETBACK 2052
#define SCI_STYLESETBOLD 2053
#define SCI_STYLESETITALIC 2054
#define SCI_STYLESETSIZE 2055
#define SCI_STYLESETFONT 2056

// Text and lines.
#define SCI_SETTEXT 2181
#define SCI_GETTEXT 2182
#define SCI_GETLENGTH 2006
#define SCI_GETCHARAT 2007
#define SCI_INSERTTEXT 2003
#define SCI_APPENDTEXT 2282
#define SCI_REPLACESEL 2170
#define SCI_GETTEXTRANGE 2162
// Adds no terminating NUL; SCI_LINELENGTH gives the byte count to allocate, line end included.
#define SCI_GETLINE 2153
#define SCI_LINELENGTH 2350
#define SCI_GETCURLINE 2027
#define SCI_LINEFROMPOSITION 2166
#define SCI_POSITIONFROMLINE 2167
#define SCI_GETLINEENDPOSITION 2136
// Steps over a whole character, where subtracting 1 could land inside a multi-byte one.
#define SCI_POSITIONBEFORE 2417
#define SCI_POSITIONAFTER 2418
#define SCI_WORDSTARTPOSITION 2266
#define SCI_WORDENDPOSITION 2267
#define SCI_SETWORDCHARS 2077
#define SCI_GETEOLMODE 2030
#define SCI_SETEOLMODE 2031
// Rewrites existing line ends; SCI_SETEOLMODE affects only those typed afterwards.
#define SCI_CONVERTEOLS 2029
#define SCI_SETTABWIDTH 2036
#define SCI_SETCONTROLCHARSYMBOL 2388
#define SCI_GETCONTROLCHARSYMBOL 2389

// Caret, selection, scrolling, geometry.
#define SCI_GETCURRENTPOS 2008
#define SCI_GETANCHOR 2009
#define SCI_SETANCHOR 2026
#define SCI_GOTOPOS 2025
#define SCI_GOTOLINE 2024
#define SCI_SETSEL 2160
#define SCI_SELECTALL 2013
#define SCI_GETSELECTIONSTART 2143
#define SCI_GETSELECTIONEND 2145
#define SCI_SCROLLCARET 2169
#define SCI_POSITIONFROMPOINT 2022
#define SCI_POINTXFROMPOSITION 2164
#define SCI_POINTYFROMPOSITION 2165
#define SCI_TEXTHEIGHT 2279
#define SCI_GETCARETPERIOD 2075
#define SCI_SETCARETPERIOD 2076
#define SCI_SETCARETSTYLE 2512
#define SCI_GETCARETSTYLE 2513
#define SCI_SETOVERTYPE 2186
#define SCI_GETOVERTYPE 2187

// Editing, undo, clipboard, keys.
#define SCI_UNDO 2176
#define SCI_REDO 2011
#define SCI_CANUNDO 2174
#define SCI_CANREDO 2016
// Groups edits into one undo step. Groups nest, so every begin needs its SCI_ENDUNDOACTION.
#define SCI_BEGINUNDOACTION 2078
#define SCI_ENDUNDOACTION 2079
#define SCI_EMPTYUNDOBUFFER 2175
#define SCI_SETSAVEPOINT 2014
#define SCI_CUT 2177
#define SCI_COPY 2178
#define SCI_PASTE 2179
#define SCI_CANPASTE 2173
#define SCI_ASSIGNCMDKEY 2070
#define SCI_CLEARCMDKEY 2071

// Search in the target.
#define SCI_SETTARGETSTART 2190
#define SCI_SETTARGETEND 2192
#define SCI_GETTARGETEND 2193
// Searches between the target's start and end, which must be set first. A match becomes the new
// target, so its end is where a next search can begin; no match gives -1. A start beyond the end
// searches backwards.
#define SCI_SEARCHINTARGET 2197
#define SCI_SETSEARCHFLAGS 2198
#define SCI_GETSEARCHFLAGS 2199

// Indicators.
#define SCI_INDICSETSTYLE 2080
#define SCI_INDICSETFORE 2082
#define SCI_INDICSETALPHA 2523
#define SCI_INDICSETOUTLINEALPHA 2558
// Selects the indicator that the fill and clear messages below act on; those take a start and a
// length, not an end.
#define SCI_SETINDICATORCURRENT 2500
#define SCI_INDICATORFILLRANGE 2504
#define SCI_INDICATORCLEARRANGE 2505
#define SCI_INDICATORVALUEAT 2507
#define SCI_INDICATORSTART 2508
#define SCI_INDICATOREND 2509

// Braces.
#define SCI_BRACEMATCH 2353
// Takes two positions; -1 for both removes the highlight.
#define SCI_BRACEHIGHLIGHT 2351
#define SCI_BRACEBADLIGHT 2352

// Margins and guides.
#define SCI_SETMARGINWIDTHN 2242
#define SCI_SETINDENTATIONGUIDES 2132

// Pop-ups.
#define SCI_AUTOCSHOW 2100
#define SCI_AUTOCSETSEPARATOR 2106
#define SCI_CALLTIPSHOW 2200
#define SCI_CALLTIPCANCEL 2201

// Notifications, as the code of WM_NOTIFY's SCNotification.
#define SCN_STYLENEEDED 2000
// Notification codes are numbered apart from messages: 2003 is both SCN_SAVEPOINTLEFT and
// SCI_INSERTTEXT.
#define SCN_CHARADDED 2001
#define SCN_SAVEPOINTREACHED 2002
#define SCN_SAVEPOINTLEFT 2003
#define SCN_UPDATEUI 2007
#define SCN_MODIFIED 2008
#define SCN_PAINTED 2013
#define SCN_USERLISTSELECTION 2014
#define SCN_CALLTIPCLICK 2021
#define SCN_AUTOCSELECTION 2022

// Modification types of SCN_MODIFIED and the mod-event mask.
#define SC_MOD_INSERTTEXT 0x1
#define SC_MOD_DELETETEXT 0x2
// Combined with the kind of change: undoing an insertion deletes text and reports 0x2 | 0x20 =
// 0x22.
#define SC_PERFORMED_USER 0x10
#define SC_PERFORMED_UNDO 0x20
#define SC_PERFORMED_REDO 0x40
#define SC_MODEVENTMASKALL 0x7FFFFF

// SCN_UPDATEUI's reasons.
#define SC_UPDATE_CONTENT 0x1
#define SC_UPDATE_SELECTION 0x2

// Style numbers.
#define STYLE_DEFAULT 32
// The predefined styles sit at 32 and up, clear of the C lexer's 0 to 11 below.
#define STYLE_LINENUMBER 33
#define STYLE_BRACELIGHT 34
#define STYLE_BRACEBAD 35
#define STYLE_CONTROLCHAR 36
#define STYLE_INDENTGUIDE 37
#define STYLE_CALLTIP 38
#define STYLE_MAX 255

// The C-like lexer (SCI_SETLEXER) and its styles.
#define SCLEX_CONTAINER 0
#define SCLEX_CLIKE 200
#define SCE_C_DEFAULT 0
#define SCE_C_COMMENT 1
#define SCE_C_COMMENTLINE 2
#define SCE_C_COMMENTDOC 3
#define SCE_C_NUMBER 4
#define SCE_C_WORD 5
#define SCE_C_STRING 6
#define SCE_C_CHARACTER 7
#define SCE_C_PREPROCESSOR 9
#define SCE_C_OPERATOR 10
#define SCE_C_IDENTIFIER 11

// End-of-line modes.
#define SC_EOL_CRLF 0
#define SC_EOL_CR 1
#define SC_EOL_LF 2

// With this code page one character may span several positions: é takes two.
#define SC_CP_UTF8 65001

// Search flags.
#define SCFIND_WHOLEWORD 0x2
#define SCFIND_MATCHCASE 0x4
#define SCFIND_WORDSTART 0x00100000
#define SCFIND_REGEXP 0x00200000

// Caret styles.
#define CARETSTYLE_INVISIBLE 0
#define CARETSTYLE_LINE 1
#define CARETSTYLE_BLOCK 2

// Indicator styles used here.
#define INDIC_PLAIN 0
#define INDIC_BOX 6
#define INDIC_ROUNDBOX 7
// This and INDIC_MAX bound the indicator numbers open to the program, rather than naming a shape;
// lower numbers are left to lexers.
#define INDIC_CONTAINER 8
#define INDIC_MAX 35

// SCI_ASSIGNCMDKEY: key code | (modifiers << 16).
#define SCMOD_NORM 0
#define SCMOD_SHIFT 1
// Modifiers add up, so Ctrl+Shift is 3. Ctrl+Z is 0x5A | (2 << 16) = 0x2005A.
#define SCMOD_CTRL 2
#define SCMOD_ALT 4

// SCI_SETINDENTATIONGUIDES.
#define SC_IV_NONE 0
#define SC_IV_REAL 1

// One structure serves every notification, so only the fields that belong to the code in nmhdr
// hold meaningful values.
struct SCNotification
{
  NMHDR nmhdr;
  sptr_t position;
  int ch;
  int modifiers;
  int modificationType;
  // For SCN_MODIFIED this is not NUL-terminated: read just length bytes, and copy them if they are
  // needed after the handler returns.
  const char *text;
  sptr_t length;
  // Negative when the change removed lines.
  sptr_t linesAdded;
  int message;
  uptr_t wParam;
  sptr_t lParam;
  sptr_t line;
  int foldLevelNow;
  int foldLevelPrev;
  int margin;
  int listType;
  int x;
  int y;
  int token;
  sptr_t annotationLinesAdded;
  // Holds the SC_UPDATE_ bits for SCN_UPDATEUI, so test them with AND.
  int updated;
  int listCompletionMethod;
};
