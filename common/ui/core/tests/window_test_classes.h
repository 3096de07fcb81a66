// Concrete windows for the tests of the window base, the templates, actions and drag and drop.
// They live in the global namespace so that their run-time names read as a control's would.
#pragma once

#include "ui/core/window_impl.h"

#include <string>
#include <vector>

// A window of its own class; top-level windows get WS_POPUP instead of WS_CHILD.
class CTestWindow : public CAurWindowImpl<CTestWindow>
{
public:
  BEGIN_MSG_MAP(CTestWindow)
  CHAIN_MSG_MAP(CAurWindowImpl<CTestWindow>)
  END_MSG_MAP()

  HWND CreateNativeWindow(HWND parent) override
  {
    RECT rc{0, 0, m_preferredWidth, m_preferredHeight};
    DWORD style = GetStyle();
    if (!parent)
      style = (style & ~WS_CHILD) | WS_POPUP;
    return CAurWindowImpl<CTestWindow>::Create(parent, rc, nullptr, style, GetExStyle());
  }
  void CreateChildren(HWND) override { ++childrenCreated; }
  void OnCreated() override { ++created; }
  void OnTextChanged() override
  {
    ++textChanges;
    CAurWindowImpl<CTestWindow>::OnTextChanged();
  }
  bool ExecuteCommand(UINT command) override
  {
    executeCalls.push_back(command);
    return CAurWindowImpl<CTestWindow>::ExecuteCommand(command);
  }

  // Direct access to protected state for the checks.
  using CAurWindow::m_flags;

  int childrenCreated = 0;
  int created = 0;
  int textChanges = 0;
  std::vector<UINT> executeCalls;
};

// A native control class whose procedure records the keys it is given, and a toolkit window
// that superclasses it.
LRESULT CALLBACK RecordingControlProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
std::vector<UINT> &RecordedControlMessages();
void RegisterRecordingControlClass();

class CTestControl : public CAurWindowImpl<CTestControl>
{
public:
  DECLARE_WND_SUPERCLASS(L"AurTestSuperControl", L"AurTestRecordingControl")

  BEGIN_MSG_MAP(CTestControl)
  CHAIN_MSG_MAP(CAurWindowImpl<CTestControl>)
  END_MSG_MAP()

  HWND CreateNativeWindow(HWND parent) override
  {
    RECT rc{0, 0, m_preferredWidth, m_preferredHeight};
    return CAurWindowImpl<CTestControl>::Create(parent, rc, nullptr, GetStyle(), GetExStyle());
  }
};
