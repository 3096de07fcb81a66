// A program that links only part of the window system still runs, but it must not fail
// silently: the first time a missing part is needed, one line on stderr says what is missing
// and how to link it. Quiet when AUR_HEADLESS is set (tests and headless runs).
#pragma once

namespace aur::platform::user {

enum class WindowSystemPiece
{
  Painting,   // aur_gdi: the default painting, message boxes and dialog fonts
  Controls,   // aur_controls: "Button", "Static" and the other standard classes
  Display,    // aur_display: X11 windows and input
};

void ReportMissingPiece(WindowSystemPiece piece);

// The class names that only the controls library provides.
bool IsStandardControlClass(const wchar_t *name);

} // namespace aur::platform::user
