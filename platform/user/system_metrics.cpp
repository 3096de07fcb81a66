// System metrics and parameters of the classic, unthemed look at 96 dots per inch.
#include "screen.h"
#include "windows.h"

#include <string.h>

namespace {

using aur::platform::user::GetScreenLayout;

// Pixel sizes shared by GetSystemMetrics and FillNonClientMetrics, so that both report the same
// look. Change them here rather than in one of the functions.
constexpr int kBorder = 1;
constexpr int kFixedFrame = 3;
constexpr int kSizingFrame = 4;
constexpr int kEdge = 2;
constexpr int kCaptionButton = 18;
// One pixel more than the button: 18 + 1 = 19. GetSystemMetrics reports this sum for SM_CYCAPTION,
// while NONCLIENTMETRICSW receives the 18 without the extra pixel. The small caption and the menu
// follow the same pattern.
constexpr int kCaption = kCaptionButton + 1;
constexpr int kSmallCaptionButtonWidth = 12;
constexpr int kSmallCaptionButtonHeight = 14;
constexpr int kSmallCaption = kSmallCaptionButtonHeight + 1;
constexpr int kMenuButton = 18;
constexpr int kMenu = kMenuButton + 1;
constexpr int kScroll = 16;
constexpr UINT kDoubleClickTime = 500;

// The font faces of the classic look; the text layer maps them to the fonts it has.
LOGFONTW ClassicFont(bool bold)
{
  // Zeroed first, so the fields not set below, such as width, italic and underline, stay 0.
  LOGFONTW font{};
  // A negative height asks for the character height instead of the cell height. 11 pixels
  // correspond to 8 points at 96 dots per inch: 8 * 96 / 72 is 10.67, rounded up.
  font.lfHeight = -11;
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  wcscpy(font.lfFaceName, L"Tahoma");
  return font;
}

// Fills a complete local structure and copies only its first size bytes, so a caller with the
// shorter structure is not written past its end. The size must not exceed
// sizeof(NONCLIENTMETRICSW); SystemParametersInfoW checks that before calling.
void FillNonClientMetrics(NONCLIENTMETRICSW &metrics, UINT size)
{
  NONCLIENTMETRICSW full{};
  // The copy at the end also covers cbSize, so it has to hold the caller's own size and not the
  // full one.
  full.cbSize = size;
  full.iBorderWidth = kBorder;
  full.iScrollWidth = kScroll;
  full.iScrollHeight = kScroll;
  full.iCaptionWidth = kCaptionButton;
  full.iCaptionHeight = kCaptionButton;
  full.lfCaptionFont = ClassicFont(true);
  full.iSmCaptionWidth = kSmallCaptionButtonWidth;
  full.iSmCaptionHeight = kSmallCaptionButtonHeight;
  full.lfSmCaptionFont = ClassicFont(true);
  full.iMenuWidth = kMenuButton;
  full.iMenuHeight = kMenuButton;
  full.lfMenuFont = ClassicFont(false);
  full.lfStatusFont = ClassicFont(false);
  full.lfMessageFont = ClassicFont(false);
  full.iPaddedBorderWidth = 0;
  memcpy(&metrics, &full, size);
}

// Stores a flag for SystemParametersInfoW, or fails with ERROR_INVALID_PARAMETER when there is
// nowhere to put it. It writes a whole BOOL, so the caller's variable must be a BOOL and not a
// one-byte bool.
BOOL StoreBool(PVOID pvParam, BOOL value)
{
  if (!pvParam) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *static_cast<BOOL *>(pvParam) = value;
  return TRUE;
}

// Follows the same contract as StoreBool, for numeric settings.
BOOL StoreUint(PVOID pvParam, UINT value)
{
  if (!pvParam) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *static_cast<UINT *>(pvParam) = value;
  return TRUE;
}

} // namespace

extern "C" {

int WINAPI GetSystemMetrics(int nIndex)
{
  // Fetched on each call and not kept here, so the results follow whatever layout GetScreenLayout
  // returns at that moment.
  const auto layout = GetScreenLayout();
  // The right and bottom of a RECT lie just outside it, so the plain difference is the size: 0 to
  // 1024 is 1024 pixels.
  const int screenWidth = layout.screen.right - layout.screen.left;
  const int screenHeight = layout.screen.bottom - layout.screen.top;
  const int workWidth = layout.work.right - layout.work.left;
  const int workHeight = layout.work.bottom - layout.work.top;
  switch (nIndex) {
  // The virtual screen is reported as the one screen, which agrees with the single monitor given
  // for SM_CMONITORS.
  case SM_CXSCREEN:
  case SM_CXVIRTUALSCREEN:
    return screenWidth;
  case SM_CYSCREEN:
  case SM_CYVIRTUALSCREEN:
    return screenHeight;
  case SM_XVIRTUALSCREEN:
    return layout.screen.left;
  case SM_YVIRTUALSCREEN:
    return layout.screen.top;
  case SM_CXVSCROLL:
  case SM_CYHSCROLL:
  case SM_CYVSCROLL:
  case SM_CXHSCROLL:
  case SM_CYVTHUMB:
  case SM_CXHTHUMB:
    return kScroll;
  case SM_CYCAPTION:
    return kCaption;
  case SM_CXBORDER:
  case SM_CYBORDER:
  case SM_CXFOCUSBORDER:
  case SM_CYFOCUSBORDER:
    return kBorder;
  case SM_CXDLGFRAME:
  case SM_CYDLGFRAME:
    return kFixedFrame;
  case SM_CXFRAME:
  case SM_CYFRAME:
    return kSizingFrame;
  case SM_CXEDGE:
  case SM_CYEDGE:
    return kEdge;
  case SM_CXICON:
  case SM_CYICON:
  case SM_CXCURSOR:
  case SM_CYCURSOR:
    return 32;
  case SM_CXSMICON:
  case SM_CYSMICON:
    return 16;
  case SM_CYMENU:
    return kMenu;
  case SM_CXSIZE:
  case SM_CYSIZE:
    return kCaptionButton;
  case SM_CXSMSIZE:
    return kSmallCaptionButtonWidth;
  case SM_CYSMSIZE:
    return kSmallCaptionButtonHeight;
  case SM_CYSMCAPTION:
    return kSmallCaption;
  case SM_CXMENUSIZE:
  case SM_CYMENUSIZE:
    return kMenuButton;
  case SM_CXFULLSCREEN:
    return workWidth;
  // The client height of a maximized window without a menu: a work area 740 high leaves 740 - 19 =
  // 721.
  case SM_CYFULLSCREEN:
    return workHeight - kCaption;
  case SM_CXMIN:
  case SM_CXMINTRACK:
    return 112;
  // A caption with a sizing frame above and below it: 19 + 2 * 4 = 27.
  case SM_CYMIN:
  case SM_CYMINTRACK:
    return kCaption + 2 * kSizingFrame;
  // The limit lies beyond the screen so that the frame can hang over its sides: a width of 1024
  // gives 1024 + 8 + 4 = 1036.
  case SM_CXMAXTRACK:
    return screenWidth + 2 * kSizingFrame + 4;
  case SM_CYMAXTRACK:
    return screenHeight + 2 * kSizingFrame + 4;
  // A maximized window exceeds the work area by one sizing frame on each side, so 1024 becomes
  // 1032.
  case SM_CXMAXIMIZED:
    return workWidth + 2 * kSizingFrame;
  case SM_CYMAXIMIZED:
    return workHeight + 2 * kSizingFrame;
  case SM_CXMINIMIZED:
    return 160;
  case SM_CYMINIMIZED:
    return kCaption + 5;
  case SM_CXMINSPACING:
    return 160;
  case SM_CYMINSPACING:
    return kCaption + 5;
  case SM_CXDOUBLECLK:
  case SM_CYDOUBLECLK:
  case SM_CXDRAG:
  case SM_CYDRAG:
    return 4;
  case SM_CXICONSPACING:
  case SM_CYICONSPACING:
    return 75;
  case SM_CXMENUCHECK:
  case SM_CYMENUCHECK:
    return 13;
  case SM_ARRANGE:
    return 8;
  case SM_MOUSEPRESENT:
  case SM_MOUSEWHEELPRESENT:
  case SM_CMONITORS:
  case SM_SAMEDISPLAYFORMAT:
    return 1;
  case SM_CMOUSEBUTTONS:
    return 3;
  case SM_NETWORK:
    return 1;
  // No error is set for an unknown index, so a caller cannot tell it from a metric that really is
  // 0, such as the left of a screen that starts there.
  default:
    return 0;
  }
}

// Answers queries only. The cases are all SPI_GET actions, so a request to change a setting
// reaches the default branch and fails with ERROR_INVALID_PARAMETER, and fWinIni, which matters
// only for changes, goes unused. Each query checks its pointer before writing through it.
BOOL WINAPI SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni)
{
  (void)fWinIni;
  switch (uiAction) {
  case SPI_GETWORKAREA:
    if (!pvParam) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *static_cast<RECT *>(pvParam) = GetScreenLayout().work;
    return TRUE;
  case SPI_GETNONCLIENTMETRICS: {
    auto *metrics = static_cast<NONCLIENTMETRICSW *>(pvParam);
    // Callers for older systems leave out the last field.
    constexpr UINT kFull = sizeof(NONCLIENTMETRICSW);
    // The offset of the last field equals the size of the structure without it.
    constexpr UINT kShort = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
    // cbSize must be one of the two known sizes, because it decides how much gets written. uiParam
    // may be 0 or repeat cbSize; a uiParam of kFull with a cbSize of kShort is refused.
    if (!metrics || (metrics->cbSize != kFull && metrics->cbSize != kShort) ||
        (uiParam != 0 && uiParam != metrics->cbSize)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    FillNonClientMetrics(*metrics, metrics->cbSize);
    return TRUE;
  }
  case SPI_GETICONTITLELOGFONT:
    // LOGFONTW has no size field of its own, so uiParam is the only size there is to check, and 0
    // passes as not given.
    if (!pvParam || (uiParam != 0 && uiParam != sizeof(LOGFONTW))) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *static_cast<LOGFONTW *>(pvParam) = ClassicFont(false);
    return TRUE;
  case SPI_GETHIGHCONTRAST: {
    auto *contrast = static_cast<HIGHCONTRASTW *>(pvParam);
    if (!contrast || contrast->cbSize != sizeof(HIGHCONTRASTW)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Without HCF_HIGHCONTRASTON among the flags the caller sees high contrast as off, and there
    // is no scheme to name.
    contrast->dwFlags = 0;
    contrast->lpszDefaultScheme = nullptr;
    return TRUE;
  }
  case SPI_GETWHEELSCROLLLINES:
  case SPI_GETWHEELSCROLLCHARS:
    return StoreUint(pvParam, 3);
  // Both times are in milliseconds.
  case SPI_GETMOUSEHOVERTIME:
  case SPI_GETMENUSHOWDELAY:
    return StoreUint(pvParam, 400);
  case SPI_GETMOUSEHOVERWIDTH:
  case SPI_GETMOUSEHOVERHEIGHT:
    return StoreUint(pvParam, 4);
  case SPI_GETCARETWIDTH:
  case SPI_GETFOCUSBORDERWIDTH:
  case SPI_GETFOCUSBORDERHEIGHT:
  case SPI_GETBORDER:
    return StoreUint(pvParam, 1);
  case SPI_GETKEYBOARDDELAY:
    return StoreUint(pvParam, 1);
  case SPI_GETKEYBOARDSPEED:
    return StoreUint(pvParam, 31);
  case SPI_GETMOUSESPEED:
    return StoreUint(pvParam, 10);
  case SPI_GETMESSAGEDURATION:
    return StoreUint(pvParam, 5);
  case SPI_GETFOREGROUNDLOCKTIMEOUT:
    return StoreUint(pvParam, 0);
  case SPI_GETBEEP:
  case SPI_GETDRAGFULLWINDOWS:
  case SPI_GETKEYBOARDCUES:
  case SPI_GETFONTSMOOTHING:
    return StoreBool(pvParam, TRUE);
  // These succeed and store FALSE, unlike an unknown action, which fails and leaves the caller's
  // variable untouched.
  case SPI_GETSCREENSAVEACTIVE:
  case SPI_GETMENUDROPALIGNMENT:
  case SPI_GETSHOWSOUNDS:
  case SPI_GETSCREENREADER:
  case SPI_GETSNAPTODEFBUTTON:
  case SPI_GETACTIVEWINDOWTRACKING:
  case SPI_GETMENUANIMATION:
  case SPI_GETCOMBOBOXANIMATION:
  case SPI_GETLISTBOXSMOOTHSCROLLING:
  case SPI_GETGRADIENTCAPTIONS:
  case SPI_GETHOTTRACKING:
  case SPI_GETMENUFADE:
  case SPI_GETSELECTIONFADE:
  case SPI_GETTOOLTIPANIMATION:
  case SPI_GETTOOLTIPFADE:
  case SPI_GETCURSORSHADOW:
  case SPI_GETFLATMENU:
  case SPI_GETDROPSHADOW:
  case SPI_GETUIEFFECTS:
  case SPI_GETCLIENTAREAANIMATION:
    return StoreBool(pvParam, FALSE);
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
}

// Looks the colour up by position, so the table must keep the order of the COLOR_ indexes. Slot 25
// has no name but has to stay: without it COLOR_HOTLIGHT, index 26, and the entries after it would
// each move down by one.
DWORD WINAPI GetSysColor(int nIndex)
{
  // The "Windows Standard" scheme of the classic look.
  static const COLORREF kColours[] = {
      RGB(212, 208, 200), // COLOR_SCROLLBAR
      RGB(58, 110, 165),  // COLOR_BACKGROUND
      RGB(10, 36, 106),   // COLOR_ACTIVECAPTION
      RGB(128, 128, 128), // COLOR_INACTIVECAPTION
      RGB(212, 208, 200), // COLOR_MENU
      RGB(255, 255, 255), // COLOR_WINDOW
      RGB(0, 0, 0),       // COLOR_WINDOWFRAME
      RGB(0, 0, 0),       // COLOR_MENUTEXT
      RGB(0, 0, 0),       // COLOR_WINDOWTEXT
      RGB(255, 255, 255), // COLOR_CAPTIONTEXT
      RGB(212, 208, 200), // COLOR_ACTIVEBORDER
      RGB(212, 208, 200), // COLOR_INACTIVEBORDER
      RGB(128, 128, 128), // COLOR_APPWORKSPACE
      RGB(10, 36, 106),   // COLOR_HIGHLIGHT
      RGB(255, 255, 255), // COLOR_HIGHLIGHTTEXT
      RGB(212, 208, 200), // COLOR_BTNFACE
      RGB(128, 128, 128), // COLOR_BTNSHADOW
      RGB(128, 128, 128), // COLOR_GRAYTEXT
      RGB(0, 0, 0),       // COLOR_BTNTEXT
      RGB(212, 208, 200), // COLOR_INACTIVECAPTIONTEXT
      RGB(255, 255, 255), // COLOR_BTNHIGHLIGHT
      RGB(64, 64, 64),    // COLOR_3DDKSHADOW
      RGB(212, 208, 200), // COLOR_3DLIGHT
      RGB(0, 0, 0),       // COLOR_INFOTEXT
      RGB(255, 255, 225), // COLOR_INFOBK
      RGB(181, 181, 181), // 25, unused
      RGB(0, 0, 128),     // COLOR_HOTLIGHT
      RGB(166, 202, 240), // COLOR_GRADIENTACTIVECAPTION
      RGB(192, 192, 192), // COLOR_GRADIENTINACTIVECAPTION
      RGB(10, 36, 106),   // COLOR_MENUHILIGHT
      RGB(212, 208, 200), // COLOR_MENUBAR
  };
  // The 31 entries allow indexes 0 to 30. The cast keeps the comparison signed. The 0 returned
  // outside that range is also the value of black, so it does not by itself signal an error.
  if (nIndex < 0 || nIndex >= static_cast<int>(sizeof(kColours) / sizeof(kColours[0])))
    return 0;
  return kColours[nIndex];
}

UINT WINAPI GetDoubleClickTime(void)
{
  return kDoubleClickTime;
}

// Accepts any type and reports success without making a sound.
BOOL WINAPI MessageBeep(UINT uType)
{
  (void)uType;
  return TRUE;
}

} // extern "C"
