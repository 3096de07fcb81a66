// What every control does alike: its class registration, its per-window data, the colours it
// asks of its parent, its notifications, the keyboard cues, and the classic 3D painting of
// faces, focus rectangles and control text. The control classes (button.cpp, static.cpp,
// edit/ ...) build on these; nothing here knows a particular class.
#pragma once

#include "windows.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace aur::platform::controls {

// --- Classes and per-window data

struct ControlClass
{
  const wchar_t *name{nullptr};
  WNDPROC proc{nullptr};
  UINT style{CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW};
  LPCWSTR cursor{IDC_ARROW};
  // A system colour index, or -1 for no background brush.
  int background{-1};
  // Window extra bytes beyond the control's data slot.
  int extraBytes{0};
};

// Registers a system class of the window system (CS_GLOBALCLASS is added) with room for the
// control's data pointer at kDataSlot; false when the class exists already.
bool RegisterControlClass(const ControlClass &cls);

// Window extra bytes of a control class: the data pointer first, then the class's own bytes.
constexpr int kDataSlot = 0;
constexpr int kControlExtraBase = static_cast<int>(sizeof(LONG_PTR));

// The state every control keeps: its font (WM_SETFONT/WM_GETFONT).
struct ControlCommon
{
  HFONT font{nullptr};
  virtual ~ControlCommon() = default;
};

// The control's data, made at WM_NCCREATE by CreateControlData and freed at WM_NCDESTROY by
// DestroyControlData; null before and after.
template <class T> T *GetControlData(HWND hwnd)
{
  return static_cast<T *>(reinterpret_cast<ControlCommon *>(GetWindowLongPtrW(hwnd, kDataSlot)));
}
template <class T> T *CreateControlData(HWND hwnd)
{
  auto data = std::make_unique<T>();
  SetWindowLongPtrW(hwnd, kDataSlot, reinterpret_cast<LONG_PTR>(static_cast<ControlCommon *>(data.get())));
  return data.release();
}
void DestroyControlData(HWND hwnd);

// The window's style bits, as its procedure reads them at each message.
inline DWORD StyleOf(HWND hwnd)
{
  return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
}

// The messages every control answers alike: WM_SETFONT and WM_GETFONT, WM_UPDATEUISTATE (the
// window system keeps the state; the control repaints when it changed), WM_ENABLE (repaint).
// True when handled, with the result.
bool HandleCommonMessage(HWND hwnd, ControlCommon &common, UINT message, WPARAM wParam, LPARAM lParam,
                         LRESULT &result);

// The start of every control procedure: the data is made at WM_NCCREATE and freed at
// WM_NCDESTROY, and the common messages are answered. True when the message is answered
// (with result); otherwise data is the control's and the class handles the message.
template <class T>
bool BeginControlMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, T *&data, LRESULT &result)
{
  if (message == WM_NCCREATE)
    CreateControlData<T>(hwnd);
  data = GetControlData<T>(hwnd);
  if (!data || message == WM_NCCREATE) {
    result = DefWindowProcW(hwnd, message, wParam, lParam);
    return true;
  }
  if (message == WM_NCDESTROY) {
    DestroyControlData(hwnd);
    data = nullptr;
    result = DefWindowProcW(hwnd, message, wParam, lParam);
    return true;
  }
  return HandleCommonMessage(hwnd, *data, message, wParam, lParam, result);
}

// --- The parent

// The window the control reports to: its parent, or for a top-level control its owner.
HWND NotifyTarget(HWND control);

// Asks the parent for the colours of the control with a WM_CTLCOLOR* message (the text and
// background colours are set in hdc); a parent that answers no brush gets the default.
HBRUSH AskParentColour(HWND control, HDC hdc, UINT ctlColorMessage);

// Places a bar control (status bar, tool bar, rebar) along its parent's top or bottom edge at
// the parent's full width and the given height, as its CCS_* styles say (CCS_NORESIZE: left
// alone; CCS_NOPARENTALIGN: sized only).
void AlignToParent(HWND control, int height, bool bottom);

// WM_COMMAND with the control's id and the notification code, sent to the parent.
void NotifyCommand(HWND control, WORD code);

// WM_NOTIFY to the parent: fills hwndFrom, idFrom and code of hdr (the head of a larger
// structure) and returns the parent's answer.
LRESULT NotifyParent(HWND control, NMHDR &hdr, UINT code);

// --- Scrolling

// The position a scroll code (SB_LINEUP ... SB_BOTTOM) asks for: a line or a page from pos,
// the thumb's position, or an end of the range, last being the largest position (callers
// clamp). Nothing for a code that moves nothing, such as SB_ENDSCROLL.
std::optional<int> ScrollCodeTarget(UINT code, int pos, int line, int page, int thumb, int last);
// --- Tips of the control's own

// A tooltip owned by the control (TTS_ALWAYSTIP | TTS_NOPREFIX) whose tools are rectangles of
// the control's client area with texts asked for by TTN_GETDISPINFOW, which reaches the control.
HWND CreateControlTooltip(HWND control);
// Makes the tooltip's tools exactly the wanted ids and rectangles; current holds the ids added
// so far and is brought up to date. A tool that stays keeps its tip on screen.
void SyncControlTools(HWND tooltip, HWND control, std::vector<UINT_PTR> &current,
                      const std::vector<std::pair<UINT_PTR, RECT>> &wanted);

// --- In-place label editors

// The messages of an Edit subclassed as a control's label editor, given the Edit's own
// procedure and what ends the edit (end(true) saves): it wants every key, Enter saves, Esc
// cancels, the loss of the focus saves, and the Enter and Esc characters are not typed. Every
// other message goes to the Edit.
template <class End>
LRESULT LabelEditorMessage(HWND edit, WNDPROC base, UINT message, WPARAM wParam, LPARAM lParam, End &&end)
{
  switch (message) {
  case WM_GETDLGCODE:
    return CallWindowProcW(base, edit, message, wParam, lParam) | DLGC_WANTALLKEYS;
  case WM_KEYDOWN:
    if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
      end(wParam == VK_RETURN);
      return 0;
    }
    break;
  case WM_CHAR:
    if (wParam == L'\r' || wParam == 0x1B)
      return 0;
    break;
  case WM_KILLFOCUS: {
    const LRESULT result = CallWindowProcW(base, edit, message, wParam, lParam);
    end(true);
    return result;
  }
  default:
    break;
  }
  return CallWindowProcW(base, edit, message, wParam, lParam);
}

// --- Keyboard cues

bool FocusCuesHidden(HWND control);
bool AcceleratorCuesHidden(HWND control);

// --- Text

std::wstring WindowText(HWND hwnd);

// Selects the control's font (or the default GUI font) into a DC for the scope.
class FontScope
{
public:
  FontScope(HDC hdc, HFONT font);
  ~FontScope();
  FontScope(const FontScope &) = delete;
  FontScope &operator=(const FontScope &) = delete;

private:
  HDC m_hdc;
  HGDIOBJ m_old;
};

// DrawTextW of a control's caption in the colour already set in hdc: with hidePrefix the
// underline of '&' is not shown; disabled text is drawn embossed, as the classic look has it.
// Returns the height of the text, as DrawTextW does.
int DrawControlText(HDC hdc, const std::wstring &text, RECT &rect, UINT format, bool enabled,
                    bool hidePrefix);

// The size of a bitmap, icon or cursor (IMAGE_BITMAP, IMAGE_ICON, IMAGE_CURSOR); 0 x 0 for none.
SIZE ImageSizeOf(HANDLE image, UINT type);

// --- 3D painting

enum FaceFlags : UINT
{
  kFaceNormal = 0,
  kFacePressed = 0x1, // the button is held down (sunken, one-pixel shadow frame)
  kFaceDefault = 0x2, // the default push button (the extra dark frame)
  kFaceChecked = 0x4, // a push-like button that is checked (sunken, dithered face)
  kFaceDisabled = 0x8,
  kFaceFlat = 0x10,
};

// Paints a push-button face over rect and leaves rect as the area inside the edges where the
// content goes (moved by a pixel when pressed).
void DrawPushFace(HDC hdc, RECT &rect, UINT flags);

// The dotted focus rectangle around the content area.
void DrawFocusFrame(HDC hdc, const RECT &rect);

// Paints the area a control occupies in the brush the parent gave (the background of
// transparent parts).
void FillBackground(HDC hdc, const RECT &rect, HBRUSH brush);

// WM_PAINT and WM_PRINTCLIENT through one painter: paints into wParam's DC when one is given
// (WM_PRINTCLIENT, or WM_PAINT with a DC), otherwise between BeginPaint and EndPaint.
template <class Painter> void PaintControl(HWND hwnd, WPARAM wParam, Painter &&paint)
{
  if (HDC given = reinterpret_cast<HDC>(wParam)) {
    paint(given);
    return;
  }
  PAINTSTRUCT ps;
  if (HDC hdc = BeginPaint(hwnd, &ps)) {
    paint(hdc);
    EndPaint(hwnd, &ps);
  }
}

} // namespace aur::platform::controls
