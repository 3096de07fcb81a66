// The windows of the drag and drop tests: a drag origin and target in one, which starts a drag
// on a left press and logs every drag message it hears as "<name>:<what>" into g_log.
#pragma once

#include "ui/core/drag_drop.h"

#include <string>
#include <vector>

// Being inline, the log is one object for all sources of a program that include this header. Tests
// compare its order, so a new entry in any handler changes their expected lists.
inline std::vector<std::string> g_log;
// Above zero while a test window handles WM_LBUTTONUP. A count rather than a flag stays right if
// such handling nests.
inline int g_inButtonUp = 0;

// A 16 x 16 image of one colour that no window of the tests paints.
constexpr COLORREF kDragImageColour = RGB(200, 40, 160);

// The caller owns the returned list. The bitmap is made compatible with the screen DC, because a
// fresh memory DC holds a monochrome bitmap and would yield one without colour.
inline HIMAGELIST MakeDragImage()
{
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT all{0, 0, 16, 16};
  HBRUSH brush = CreateSolidBrush(kDragImageColour);
  FillRect(memory, &all, brush);
  DeleteObject(brush);
  // The bitmap has to leave the memory DC before ImageList_Add can use it. The list copies the
  // pixels, so the bitmap is deleted afterwards.
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  ImageList_Add(list, bitmap, nullptr);
  DeleteObject(bitmap);
  return list;
}

class CDragTestWindow : public CAurDragDropWindowImpl<CDragTestWindow>
{
  typedef CAurDragDropWindowImpl<CDragTestWindow> Base;

public:
  explicit CDragTestWindow(std::string name) : m_name(std::move(name)) {}

  HWND CreateNativeWindow(HWND parent) override
  {
    // The origin is read here, so SetOrigin must come before the window is created; a later call
    // does not move it. An origin of 300,0 gives x 300 to 400, right edge excluded.
    RECT rc{m_origin.x, m_origin.y, m_origin.x + 100, m_origin.y + 100};
    return Base::Create(parent, rc, nullptr, WS_POPUP | WS_VISIBLE, 0);
  }

  void OnDragEnter(CAurDragDrop *) override { g_log.push_back(m_name + ":enter"); }
  void OnDragOver(CAurDragDrop *drag) override
  {
    g_log.push_back(m_name + ":over");
    drag->SetCanDrop(acceptDrops);
  }
  void OnDragLeave(CAurDragDrop *) override { g_log.push_back(m_name + ":leave"); }
  void OnDrop(CAurDragDrop *drag) override
  {
    g_log.push_back(m_name + ":drop" + (g_inButtonUp ? "-inside-button-up" : ""));
    dropPosition = drag->GetPosition();
  }

  // Builds the drag and hands it to the base class through HoldDrag, after which GetHeldDrag
  // returns it. The callback captures this window, so the window has to outlive the drag.
  LRESULT OnButtonDown(UINT, WPARAM, LPARAM lParam, BOOL &)
  {
    auto *drag = new CAurDragDrop(nullptr);
    drag->OnTargetChanged = [this](HWND window) {
      g_log.push_back(std::string("changed:") + (window == m_hWnd ? m_name : "other"));
    };
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // Mouse messages carry client coordinates, while the drag works in screen coordinates; without
    // this a press in B would start 300 pixels too far left.
    ClientToScreen(&point);
    drag->Start(point);
    if (startDragging)
      drag->SetDragImage(withImage ? MakeDragImage() : nullptr);
    ::SetCapture(m_hWnd);
    HoldDrag(drag);
    return 0;
  }
  LRESULT OnDragEnded(UINT, WPARAM, LPARAM, BOOL &)
  {
    g_log.push_back(m_name + ":ended");
    return 0;
  }
  // lParam points to a bool of the sender, which takes the answer: true keeps the claim with this
  // window. The pointer has to stay valid while the message is handled.
  LRESULT OnClaim(UINT, WPARAM, LPARAM lParam, BOOL &)
  {
    g_log.push_back(m_name + ":claimed");
    *reinterpret_cast<bool *>(lParam) = holdClaim;
    return 0;
  }

  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                            DWORD dwMsgMapID = 0) override
  {
    // Marks the button-up handling, so that a drop inside it shows.
    const bool buttonUp = uMsg == WM_LBUTTONUP;
    g_inButtonUp += buttonUp ? 1 : 0;
    const BOOL result = ProcessMap(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    g_inButtonUp -= buttonUp ? 1 : 0;
    return result;
  }

  void SetOrigin(POINT origin) { m_origin = origin; }
  using Base::GetHeldDrag;

  bool startDragging = true;
  bool withImage = false;
  bool acceptDrops = true;
  bool holdClaim = false;
  POINT dropPosition{};

private:
  // MESSAGE_HANDLER returns from the enclosing function once a message is handled. Keeping the map
  // in a function of its own lets ProcessWindowMessage still lower g_inButtonUp afterwards. The
  // macros also rely on the names uMsg, wParam, lParam, lResult and bHandled.
  BOOL ProcessMap(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult, DWORD dwMsgMapID)
  {
    BOOL bHandled = TRUE;
    if (dwMsgMapID == 0) {
      MESSAGE_HANDLER(WM_LBUTTONDOWN, OnButtonDown)
      MESSAGE_HANDLER(WM_AUR_DRAG_ENDED, OnDragEnded)
      MESSAGE_HANDLER(WM_AUR_DRAG_CLAIM, OnClaim)
    }
    return Base::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
  }

  std::string m_name;
  POINT m_origin{};
};
