// What the docking kit draws of a docked pane and of a drag: the pane's flat caption with its
// close and pin buttons, and the ghost outline that shows where a dragged pane would go.
#pragma once

#include <commctrl.h>
#include <windows.h>

namespace aur::frames {

// The hit-test answer of a docked pane's pin button (the close button answers HTCLOSE).
constexpr int kHitPinButton = HTOBJECT;

// The caption and its buttons in window coordinates; the pin button is empty when not shown.
struct PaneCaptionLayout
{
  RECT caption{0, 0, 0, 0};
  RECT close{0, 0, 0, 0};
  RECT pin{0, 0, 0, 0};
};

PaneCaptionLayout GetPaneCaptionLayout(HWND pane, bool pinButton);
// HTCLOSE, kHitPinButton or HTCAPTION for a screen point on the caption, 0 elsewhere.
int HitTestPaneCaption(HWND pane, bool pinButton, POINT screen);

struct PaneCaptionState
{
  bool pinButton = false;
  // The pin lies flat while the pane is auto-hidden (a click docks it) and stands up while it
  // is docked (a click pins it up).
  bool autoHidden = false;
  int pressed = 0; // the hit code of the button held down, 0 for none
};

// Draws the frame and caption of a docked pane through its window DC.
void PaintPaneCaption(HWND pane, const PaneCaptionState &state);

// The tip of a caption button: "Click to close window", "Click to auto hide window" or "Click to
// dock window", by the button and the pin's state.
const wchar_t *CaptionButtonTip(int hit, bool autoHidden);

// A tracking tooltip shown under the pointer while it rests on a caption button.
class CCaptionTip
{
public:
  CCaptionTip() = default;
  CCaptionTip(const CCaptionTip &) = delete;
  CCaptionTip &operator=(const CCaptionTip &) = delete;
  ~CCaptionTip();

  void Show(HWND owner, const wchar_t *text, POINT screen);
  void Hide();
  bool IsShown() const { return m_shown; }
  const wchar_t *GetText() const { return m_text; }
  HWND GetWindow() const { return m_window; }

private:
  TTTOOLINFOW Tool() const;

  HWND m_window = nullptr;
  HWND m_owner = nullptr;
  const wchar_t *m_text = L"";
  bool m_shown = false;
};

// The outline shown while a pane is dragged: four thin top-level bars of the classic halftone
// pattern round the rectangle where the pane would go.
class CDragOutline
{
public:
  static constexpr int kThickness = 3;

  CDragOutline() = default;
  CDragOutline(const CDragOutline &) = delete;
  CDragOutline &operator=(const CDragOutline &) = delete;
  ~CDragOutline() { Hide(); }

  // Shows (or moves) the outline round the screen rectangle; its windows are owned by owner.
  void Show(HWND owner, const RECT &rect);
  void Hide();
  bool IsShown() const { return m_edges[0] != nullptr; }
  RECT GetRect() const { return m_rect; }
  HWND GetEdge(int index) const { return m_edges[index & 3]; }

private:
  HWND m_edges[4]{};
  RECT m_rect{0, 0, 0, 0};
};

// While armed, Esc pressed anywhere on the thread cancels the window's drag as the system's own
// drag loops do: the key is swallowed and the window gets WM_CANCELMODE. Keys go to the focus
// window, not to the window with the capture, so a keyboard hook of the thread watches for it.
class CEscapeCancelsDrag
{
public:
  CEscapeCancelsDrag() = default;
  CEscapeCancelsDrag(const CEscapeCancelsDrag &) = delete;
  CEscapeCancelsDrag &operator=(const CEscapeCancelsDrag &) = delete;
  ~CEscapeCancelsDrag() { Disarm(); }

  void Arm(HWND window);
  void Disarm();
  bool IsArmed() const { return m_hook != nullptr; }

private:
  static LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam);

  HHOOK m_hook = nullptr;
  HWND m_window = nullptr;
};

} // namespace aur::frames
