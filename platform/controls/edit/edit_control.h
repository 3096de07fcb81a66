// The "Edit" window class: its state and the pieces its window procedure (edit_control.cpp)
// is made of: the view (edit_view.cpp: layout, scrolling, painting, the caret) and the
// services it uses (edit_services.cpp: clipboard, balloon tip, window scroll bars).
#pragma once

#include "edit_lines.h"
#include "edit_text.h"
#include "platform/controls/control_base.h"
#include "rich_format.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace aur::platform::controls::edit {

// What a rich edit keeps beyond the edit's state (rich_edit.cpp): the formats its text model
// numbers, the notifications the parent asked for, the background, the detected links, and
// a font for each format in use.
struct RichState
{
  FormatTable formats;
  uint32_t defaultFormat{0};
  DWORD eventMask{0};
  bool autoUrl{false};
  bool systemBackground{true};
  COLORREF background{0};
  // Detected links as [start, end) ranges, found again with each layout.
  std::vector<std::pair<size_t, size_t>> links;
  // The line's baseline below its top: the largest ascent of the fonts in use.
  int ascent{0};
  std::map<uint32_t, HFONT> fonts;

  RichState() = default;
  RichState(const RichState &) = delete;
  RichState &operator=(const RichState &) = delete;
  ~RichState();
  HFONT FontOf(uint32_t format);
  // A link's range holding a position, or null.
  const std::pair<size_t, size_t> *LinkAt(size_t position) const;
};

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
  // Only for the rich edit class: its text is formatted.
  std::unique_ptr<RichState> rich;

  DWORD Style() const { return StyleOf(hwnd); }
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

// The edit's window procedure, which the rich edit's builds on.
LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// After a change of the text (laid out again, EN_UPDATE and EN_CHANGE) or of the selection.
void EditTextChanged(EditControl &edit);
void EditSelectionChanged(EditControl &edit);

// A window scroll bar of a control with WS_VSCROLL or WS_HSCROLL.
void SetWindowScrollBar(HWND hwnd, bool vertical, int maximum, UINT page, int position);

} // namespace aur::platform::controls::edit
