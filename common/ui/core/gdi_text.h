// Font descriptions as text, point sizes on the screen, a font's display text, mnemonic
// tests and the clean-up of the clipboard's text. UI thread only.
#pragma once

#include "framework/tstring.h"

#include <windows.h>

// "height,width,escapement,orientation,weight,italic,underline,strikeOut,charSet,outPrecision,
// clipPrecision,quality,pitchAndFamily,faceName": signed decimals, bytes 0 to 255, the face name
// as it stands. This form is stored by callers, so it never changes.
aur::tstring LogFontToString(const LOGFONTW &logFont);
// Reads the form above into logFont; true when all fourteen fields were read. The face name
// runs to the first double quote or the end of the text and is cut to the field's 31
// characters; an empty face name counts as read. Fields read before a failure keep their new
// values.
bool StringToLogFont(const wchar_t *text, LOGFONTW &logFont);

// The font's character height in points on the screen; 0 without a screen DC.
int LogFontToPointSize(const LOGFONTW &logFont);
// |height| in tenths of a point on the screen; 0 without a screen DC.
int FontHeightToDecipoints(int height);

class CFontDescription
{
public:
  // "Face, points, style": for instance "Arial, 10, Bold Italic".
  static aur::tstring GetDisplayText(const LOGFONTW &logFont);
};

// Whether the text marks key as its mnemonic with '&', regardless of case ("&&" is a plain '&').
bool HasMnemonic(const wchar_t *text, wchar_t key);

// Replaces the clipboard's CF_TEXT by a copy in which every byte of 0x80 or more is a blank;
// CF_TEXT is then the only format set. Does nothing when the clipboard cannot be opened or
// holds no text.
void StripClipboardTextToAscii();
