// The status bar: panes asked for by name, each with a fixed width and a stretch weight from
// which the bar lays out its parts whenever a width, a weight or the bar's size changes. A pane
// shows a text and an icon, can be owner-drawn, and can carry a tip: the control's own part
// tip or a balloon of its own that can also pop up at once and hide itself after a while.
#pragma once

#include "framework/bars.h"
#include "framework/tstring.h"
#include "ui/core/window_impl.h"

#include <atlctrls.h>
#include <cstdint>
#include <string>
#include <vector>

class CAurStatusBar;

constexpr UINT kAurStatusBarId = 0xE801;
constexpr int kAurPropSizeGrip = 84;

class CAurStatusBarPane : public IAurStatusBarPane
{
public:
  CAurStatusBarPane(CAurStatusBar *owner, const aur::cstring &name);
  virtual ~CAurStatusBarPane();

  // IAurStatusBarPane
  const aur::cstring &GetName() override { return m_name; }
  int GetIndex() override { return m_index; }
  IAurStatusBar *GetStatusBar() override;
  int GetWidth() override { return m_width; }
  void SetWidth(int width) override;
  int GetStretch() override { return m_stretch; }
  void SetStretch(int stretch) override;
  // The text last given to the pane.
  const wchar_t *GetText() override { return m_text.c_str(); }
  void SetText(const wchar_t *text) override;
  void SetTipText(const wchar_t *text, uint32_t flags) override;
  void SetTipTitle(uint32_t icon, const wchar_t *title) override;
  HICON GetIcon() override;
  void SetIcon(HICON icon) override;
  uint32_t GetUserData() override { return m_userData; }
  void SetUserData(uint32_t data) override { m_userData = data; }
  bool IsOwnerDraw() override { return m_ownerDraw; }
  void SetOwnerDraw(bool ownerDraw) override;
  void Invalidate(bool updateNow) override;

  // Called by the bar's layout: the part index (-1 for none) and the tip window.
  void SetIndex(int index);
  void CreateTip(HWND bar);
  HWND GetTip() const { return m_tooltip; }
  int GetTrackedTool() const { return m_trackedTool; }
  // Shows the tip through the pane's own tooltip (tool id = part index + 1).
  void ShowTip(int toolId, const std::wstring &text, uint32_t flags);
  void HideTip(bool forgetTracked);
  // The auto-hide of a tracked balloon: it becomes a hover tip with the same text.
  void OnTipTimer();

private:
  HWND BarWindow() const;
  void ApplyPart();

  CAurStatusBar *m_owner = nullptr;
  aur::cstring m_name;
  int32_t m_index = -1;
  int32_t m_width = 1;
  int32_t m_stretch = 1;
  uint32_t m_userData = 0;
  bool m_ownerDraw = false;
  HWND m_tooltip = nullptr;
  int32_t m_trackedTool = -1;
  std::wstring m_text;
  std::wstring m_tipText;
  HICON m_icon = nullptr;
};

class CAurStatusBar : public CAurWindowImpl<CAurStatusBar, WTL::CStatusBarCtrlT<CAurWindow>>,
                      public IAurStatusBar
{
  typedef CAurWindowImpl<CAurStatusBar, WTL::CStatusBarCtrlT<CAurWindow>> BaseImpl;

public:
  struct CPaneEventArgs : CWin32PosArgs
  {
    CPaneEventArgs(IAurWindow *bar, const POINT &where, IAurStatusBarPane *clicked)
        : CWin32PosArgs(bar, where, 0), pane(clicked)
    {
      handled = false;
    }
    IAurStatusBarPane *pane = nullptr;
  };
  struct CDrawPaneEventArgs : CPaneEventArgs
  {
    CDrawPaneEventArgs(IAurWindow *bar, const POINT &where, IAurStatusBarPane *drawn, DRAWITEMSTRUCT *item)
        : CPaneEventArgs(bar, where, drawn), draw(item)
    {
    }
    DRAWITEMSTRUCT *draw = nullptr;
  };

  aur::CEvent<CPaneEventArgs> PaneClick;
  aur::CEvent<CPaneEventArgs> PaneDoubleClick;
  aur::CEvent<CDrawPaneEventArgs> DrawPane;

  CAurStatusBar();
  ~CAurStatusBar() override;

  // IAurStatusBar
  IAurStatusBarPane *AddPane(const aur::cstring &name) override;
  int GetPaneCount() override { return static_cast<int>(m_panes.size()); }
  HWND GetHwnd() override { return m_hWnd; }

  virtual void SetSizeGrip(bool on);
  bool HasSizeGrip() const { return (m_style & SBARS_SIZEGRIP) != 0; }
  bool GetIntProperty(int key, int *value) override;
  bool SetIntProperty(int key, int value) override;
  HWND CreateNativeWindow(HWND parent) override;

  // Recomputes the parts from the panes' widths and weights (at most 16 parts).
  void UpdateParts();
  CAurStatusBarPane *PaneAtIndex(int index) const;

  BEGIN_MSG_MAP(CAurStatusBar)
  MESSAGE_HANDLER(OCM_NOTIFY, OnReflectedNotify)
  MESSAGE_HANDLER(OCM_DRAWITEM, OnReflectedDrawItem)
  MESSAGE_HANDLER(WM_SIZE, OnSize)
  MESSAGE_HANDLER(WM_TIMER, OnTimer)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

private:
  LRESULT OnReflectedNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnReflectedDrawItem(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnSize(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnTimer(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);

  std::vector<CAurStatusBarPane *> m_panes;
};

// A dialog's status line: a status bar without a size grip across its row of the dialog's
// content, whose one pane ("status") takes the whole width.
class CAurStatusLine : public CAurStatusBar
{
public:
  explicit CAurStatusLine(int row);

  HWND CreateNativeWindow(HWND parent) override;
  // Before the window exists the text is dropped and the line reads empty.
  void SetLine(const wchar_t *text);
  std::wstring GetLine();
};
