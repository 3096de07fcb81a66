// The status bar class ("msctls_statusbar32"): parts, simple mode, texts, icons and tips.
#pragma once

#include "commctrl_common.h"
#include "windows.h"

#define STATUSCLASSNAMEW L"msctls_statusbar32"

#ifndef CCS_TOP
// CCS_BOTTOM (3) is CCS_TOP and CCS_NOMOVEY together, so the position must be compared under the
// mask 3, not tested bit by bit.
#define CCS_TOP 0x00000001L
#define CCS_NOMOVEY 0x00000002L
#define CCS_BOTTOM 0x00000003L
#endif
#ifndef CCM_SETBKCOLOR
#define CCM_FIRST 0x2000
#define CCM_SETBKCOLOR (CCM_FIRST + 1)
#endif

#define SBARS_SIZEGRIP 0x0100
#define SBARS_TOOLTIPS 0x0800
#define SBT_TOOLTIPS 0x0800

#define SB_SETTEXTW (WM_USER + 11)
#define SB_GETTEXTW (WM_USER + 13)
#define SB_GETTEXTLENGTHW (WM_USER + 12)
#define SB_SETPARTS (WM_USER + 4)
#define SB_GETPARTS (WM_USER + 6)
#define SB_GETBORDERS (WM_USER + 7)
#define SB_SETMINHEIGHT (WM_USER + 8)
#define SB_SIMPLE (WM_USER + 9)
#define SB_GETRECT (WM_USER + 10)
#define SB_ISSIMPLE (WM_USER + 14)
#define SB_SETICON (WM_USER + 15)
#define SB_SETTIPTEXTW (WM_USER + 17)
#define SB_GETTIPTEXTW (WM_USER + 19)
#define SB_GETICON (WM_USER + 20)
#define SB_SETBKCOLOR CCM_SETBKCOLOR

// These share SB_SETTEXTW's wParam with the part number in the low byte: part 2 with SBT_POPOUT is
// 0x0202.
#define SBT_OWNERDRAW 0x1000
#define SBT_NOBORDERS 0x0100
#define SBT_POPOUT 0x0200
#define SBT_RTLREADING 0x0400
#define SBT_NOTABPARSING 0x0800
// Fills the low byte and stands for the simple-mode text, so it cannot serve as an ordinary part
// number.
#define SB_SIMPLEID 0x00ff


#ifdef UNICODE
#define STATUSCLASSNAME STATUSCLASSNAMEW
#define SB_SETTEXT SB_SETTEXTW
#define SB_GETTEXT SB_GETTEXTW
#define SB_GETTEXTLENGTH SB_GETTEXTLENGTHW
#define SB_SETTIPTEXT SB_SETTIPTEXTW
#define SB_GETTIPTEXT SB_GETTIPTEXTW
#endif
