// The "Edit" window class: its state and the pieces its window procedure (edit_control.cpp)
// is made of: the view (edit_view.cpp: layout, scrolling, painting, the caret) and the
// services it uses (edit_services.cpp: clipboard, balloon tip, window scroll bars).
#pragma once

#include "edit_lines.h"
#include "edit_text.h"
#include "platform/controls/control_base.h"

#include <string>
#include <vector>

namespace aur::platform::controls::edit {

struct EditControl : ControlCommon
{
  HWND hwnd{nullptr};
  EditText model;
  // Only what the user types is limited; 32767 until EM_LIMITTEXT.
  size_t limit{0x7FFF};
  wchar_t passwordChar{0};
  int leftMargin{1};
  int rightMargin{1};
  bool customRect{false};
  RECT formatRect{};
  size_t firstLine{0};
  int xOffset{0};
  bool focused{false};
  bool tracking{false};
  bool overwrite{false};
  bool modified{false};
  std::wstring cue;
  bool cueWhenFocused{false};
  HWND balloon{nullptr};
  // Set once the dialog manager asked WM_GETDLGCODE with a message: a multi-line control then
  // passes Tab on to the dialog, and keeps Ctrl+Tab for a tab character.
  bool inDialog{false};
  bool swallowTab{false};

  // The laid-out lines of what is shown; rebuilt when the text, the size or the font change.
  std::vector<EditLine> lines;
  bool layoutValid{false};
  int lineHeight{0};
  int averageWidth{0};

  DWORD Style() const { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }
  bool MultiLine() const { return (Style() & ES_MULTILINE) != 0; }
  bool ReadOnly() const { return (Style() & ES_READONLY) != 0; }

  // --- edit_view.cpp
  void Measure();
  RECT FormatArea() const;
  std::wstring Shown() const;
  const std::vector<EditLine> &Lines();
  void Relayout() { layoutValid = false; }
  int VisibleLines();
  int LineLeft(const EditLine &line);
  POINT PositionOf(size_t index);
  size_t IndexAt(POINT client);
  // Scrolls so that the caret is in view; true when the view moved.
  bool ScrollToCaret();
  void ScrollLines(long delta);
  void ScrollHorizontally(int delta);
  void PlaceCaret();
  void UpdateScrollBar();
  void Paint(HDC hdc);
  // True when the text would fit the control's room (for controls that do not scroll).
  bool Fits(const std::wstring &text);

  // --- edit_services.cpp
  void Copy();
  bool ClipboardText(std::wstring &text);
  void ShowBalloon(const std::wstring &title, const std::wstring &text, int icon);
  void HideBalloon();
};

// A window scroll bar of a control with WS_VSCROLL or WS_HSCROLL.
void SetWindowScrollBar(HWND hwnd, bool vertical, int maximum, UINT page, int position);

} // namespace aur::platform::controls::edit

#ifndef SB_LINEUP
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#endif
