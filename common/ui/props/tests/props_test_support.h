// What the property tests share: a top-level parent that records the tree's notifications and
// can refuse one of them, and the rows' places after a paint.
#pragma once

#include "platform/testing/message_pump.h"
#include "ui/props/prop_tree.h"

#include <gtest/gtest.h>
#include <vector>

namespace props_test {

struct Notice
{
  int code;
  CPropTreeItem *item;
};

struct Recorder
{
  std::vector<Notice> notices;
  int vetoCode = 0;
  CPropTreeItem *vetoItem = nullptr; // null: every item of vetoCode

  int Count(int code) const
  {
    int n = 0;
    for (const Notice &notice : notices)
      n += notice.code == code;
    return n;
  }
};

inline Recorder *&CurrentRecorder()
{
  static Recorder *recorder = nullptr;
  return recorder;
}

inline LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == WM_NOTIFY && CurrentRecorder()) {
    const auto *record = reinterpret_cast<const NMPROPTREE *>(lParam);
    Recorder &recorder = *CurrentRecorder();
    const int code = static_cast<int>(record->hdr.code);
    recorder.notices.push_back({code, record->item});
    return code == recorder.vetoCode && (!recorder.vetoItem || recorder.vetoItem == record->item) ? 1 : 0;
  }
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

inline HWND MakeParent(int width, int height)
{
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = L"AurPropsTestParent";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    return ::RegisterClassW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return ::CreateWindowExW(0, L"AurPropsTestParent", L"props", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                           width, height, nullptr, nullptr, nullptr, nullptr);
}

// Paints the list now, so that the rows' places and the visible chain are current.
inline void Paint(CPropTree &tree)
{
  ::RedrawWindow(tree.GetListCtrl(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// A point in the middle of the row's label, in list client coordinates.
inline POINT LabelPoint(CPropTree &tree, CPropTreeItem *row)
{
  return POINT{40, row->GetLocation().y - tree.GetOrigin().y + 10};
}

inline POINT ValuePoint(CPropTree &tree, CPropTreeItem *row)
{
  return POINT{tree.GetColumn() + 30, row->GetLocation().y - tree.GetOrigin().y + 10};
}

inline LPARAM At(POINT point)
{
  return MAKELPARAM(point.x, point.y);
}

} // namespace props_test
