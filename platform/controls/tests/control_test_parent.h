// A top-level window for the control tests: it records what its controls send it (commands,
// notifications, owner-draw requests, colour requests) and can answer the colour requests
// with a brush of the test's choosing.
#pragma once

#include "commctrl.h"
#include "platform/testing/message_pump.h"
#include "test_windows.h"
#include "windows.h"

#include <gtest/gtest.h>
#include <vector>

namespace aur::test {

// One shape for several messages. code is the notification code for WM_COMMAND and WM_NOTIFY, the
// item action for WM_DRAWITEM and 0 otherwise; itemState is filled for WM_DRAWITEM alone.
struct ParentRecord
{
  UINT message;
  int id;
  UINT code;
  HWND from;
  UINT itemState{0};
};

// The window keeps a pointer to this object and the object owns the window and the brush, so it
// cannot be copied. Proc appends records in order of arrival, and the readers filter them by
// message or id.
class CControlTestParent
{
public:
  CControlTestParent()
  {
    // Passing this lets Proc find the object from WM_NCCREATE on. Members have their initial
    // values by then, so messages sent during creation can already be recorded.
    m_hwnd = MakeParentWindow(L"ControlTestParent", Proc, L"Controls", WS_OVERLAPPEDWINDOW,
                              {50, 50, 450, 350}, this);
    SetForegroundWindow(m_hwnd);
    aur::testing::PumpUntilIdle();
  }
  ~CControlTestParent()
  {
    // The window goes first, taking its child controls along. They may still send messages while
    // closing, and Proc must not answer with a deleted brush.
    DestroyWindow(m_hwnd);
    if (m_brush)
      DeleteObject(m_brush);
  }
  CControlTestParent(const CControlTestParent &) = delete;
  CControlTestParent &operator=(const CControlTestParent &) = delete;

  HWND hwnd() const { return m_hwnd; }

  HWND Add(const wchar_t *cls, const wchar_t *text, DWORD style, RECT r, int id)
  {
    return AddChildControl(m_hwnd, cls, text, style, r, id);
  }

  // Colour requests are answered with a solid brush of this colour.
  void AnswerColours(COLORREF colour)
  {
    if (m_brush)
      DeleteObject(m_brush);
    // Nothing is repainted here: controls show the new colour the next time they paint and ask.
    m_brush = CreateSolidBrush(colour);
  }

  // Returns a copy, so it stays as it was when Clear is called or more messages arrive.
  std::vector<ParentRecord> Records(UINT message) const
  {
    std::vector<ParentRecord> out;
    for (const ParentRecord &r : m_records)
      if (r.message == message)
        out.push_back(r);
    return out;
  }
  // The notification codes of WM_COMMAND from the control with this id.
  std::vector<UINT> Commands(int id) const
  {
    std::vector<UINT> out;
    for (const ParentRecord &r : m_records)
      if (r.message == WM_COMMAND && r.id == id)
        out.push_back(r.code);
    return out;
  }
  void Clear() { m_records.clear(); }

private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
  {
    // The creation parameter is available only now, so it is stored for all later messages.
    if (message == WM_NCCREATE)
      SetWindowLongPtrW(
          hwnd, GWLP_USERDATA,
          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams));
    auto *self = reinterpret_cast<CControlTestParent *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // A top-level window gets some messages before WM_NCCREATE, when no object is stored yet.
    if (!self)
      return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_COMMAND:
      self->m_records.push_back({message, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
      return 0;
    case WM_LBUTTONDOWN:
      // Recorded but not consumed: default handling still follows.
      self->m_records.push_back({message, 0, 0, hwnd});
      break;
    case WM_NOTIFY: {
      const auto *hdr = reinterpret_cast<const NMHDR *>(lParam);
      self->m_records.push_back({message, static_cast<int>(hdr->idFrom), hdr->code, hdr->hwndFrom});
      return 0;
    }
    case WM_DRAWITEM: {
      const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
      self->m_records.push_back(
          {message, static_cast<int>(item->CtlID), item->itemAction, item->hwndItem, item->itemState});
      // Every item is painted as a plain highlighted block without text; TRUE says the drawing is
      // done.
      FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_HIGHLIGHT));
      return TRUE;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      self->m_records.push_back(
          {message, GetDlgCtrlID(reinterpret_cast<HWND>(lParam)), 0, reinterpret_cast<HWND>(lParam)});
      // Without a brush the request is still recorded, and the default answer keeps the system
      // colours. With one, the text turns blue as well, so a control that uses the answer shows it
      // in both.
      if (self->m_brush) {
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 255));
        return reinterpret_cast<LRESULT>(self->m_brush);
      }
      break;
    default:
      break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  HWND m_hwnd{nullptr};
  HBRUSH m_brush{nullptr};
  std::vector<ParentRecord> m_records;
};

} // namespace aur::test
