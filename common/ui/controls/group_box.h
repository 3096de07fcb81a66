// Containers that frame their children: a group box with a frame or a header line and its
// caption, and a checked group box whose caption is a check box.
#pragma once

#include "ui/controls/button.h"
#include "ui/core/panel_base.h"

#include <uxtheme.h>

class CAurGroupBox : public CAurPanelBase
{
public:
  CAurGroupBox();
  ~CAurGroupBox() override;

  bool GetIntProperty(int key, int *value) override;
  bool SetIntProperty(int key, int value) override;
  void GetPropertySchema(std::vector<std::pair<int, char>> &list) override;
  void OnTextChanged() override;
  void Measure() override;
  bool GetClientArea(RECT *rect) override;

  // 0 frame, 1 header line, 2 header line with a bold caption.
  virtual void SetFrameStyle(int style);
  virtual void GetFrameInsets(int &left, int &top, int &right, int &bottom);
  int GetFrameStyle() const { return m_frameStyle; }

  BEGIN_MSG_MAP(CAurGroupBox)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
  MESSAGE_HANDLER(WM_THEMECHANGED, OnThemeChanged)
  MESSAGE_HANDLER(WM_ENABLE, OnEnable)
  CHAIN_MSG_MAP(CAurPanelBase)
  END_MSG_MAP()

protected:
  virtual void Paint(HDC dc, const RECT &client);
  bool Themed() const;
  HTHEME Theme();
  // The etched frame of the classic look.
  static void DrawEtchedFrame(HDC dc, RECT frame);
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnPrintClient(UINT, WPARAM wParam, LPARAM lParam, BOOL &);
  LRESULT OnThemeChanged(UINT, WPARAM, LPARAM, BOOL &);
  // The caption's colour follows the state.
  LRESULT OnEnable(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    bHandled = FALSE;
    return 0;
  }

  int32_t m_frameStyle = 0;
  HTHEME m_theme = nullptr;
};

class CAurCheckedGroupBox : public CAurGroupBox
{
public:
  CAurCheckedGroupBox();
  ~CAurCheckedGroupBox() override;

  void CreateChildren(HWND parent) override;
  void DestroyChildren() override;
  void OnTextChanged() override;
  void GetFrameInsets(int &left, int &top, int &right, int &bottom) override;
  void Arrange(const RECT &rect, int flags) override;
  void SetEnabled(bool enabled) override;

  CAurCheckBox *GetCheckBox() { return m_check; }

protected:
  void Paint(HDC dc, const RECT &client) override;

private:
  CAurCheckBox *m_check;
};
