// The rebar: bands asked for by name, each holding one window object of the toolkit. A band
// is sized from its child's measured size, shown once it has a child, and the band that fills
// its row gets the row's free width. The rebar reflects its children's commands and
// notifications back to them and passes their tooltips' text requests on.
#pragma once

#include "framework/bars.h"
#include "framework/tstring.h"
#include "ui/core/window_impl.h"

#include <atlctrls.h>
#include <cstdint>
#include <vector>

class CAurReBar;

constexpr UINT kAurReBarId = 0xE800;
// The band's size mode that takes the row's free width.
constexpr int kAurBandFill = 3;

class CAurReBarBand final : public IAurReBarBand
{
public:
  CAurReBarBand(CAurReBar *owner, const aur::cstring &name, int index);

  // IAurReBarBand
  const char *GetName() override { return m_name.c_str(); }
  int GetIndex() override { return m_index; }
  IAurReBar *GetReBar() override;
  IAurWindow *GetChild() override { return m_child; }
  void SetChild(IAurWindow *child) override;
  int GetSizeMode() override { return m_sizeMode; }
  void SetSizeMode(int mode) override;
  bool IsBreak() override { return m_break; }
  void SetBreak(bool lineBreak) override;
  void Maximize() override;
  void Minimize() override;
  void Update() override;

private:
  CAurReBar *m_owner = nullptr;
  aur::cstring m_name;
  IAurWindow *m_child = nullptr;
  int32_t m_sizeMode = kAurBandFill;
  bool m_break = false;
  int32_t m_index = 0;
};

class CAurReBar : public CAurWindowImpl<CAurReBar, WTL::CReBarCtrlT<CAurWindow>>, public IAurReBar
{
  typedef CAurWindowImpl<CAurReBar, WTL::CReBarCtrlT<CAurWindow>> BaseImpl;

public:
  CAurReBar();
  // Deletes the bands; their children are left to their owners.
  ~CAurReBar() override;

  // IAurReBar
  IAurReBarBand *AddBand(const aur::cstring &name) override;
  int GetBandCount() override { return static_cast<int>(m_bands.size()); }
  HWND GetHwnd() override { return m_hWnd; }
  void UpdateLayout() override;

  HWND CreateNativeWindow(HWND parent) override;
  void Measure() override;

  // Repaints every band child that has a window.
  void InvalidateBands();
  // The band's name, null for a band that is not this rebar's.
  const char *GetBandName(IAurReBarBand *band) const;

  BEGIN_MSG_MAP(CAurReBar)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
  MESSAGE_HANDLER(WM_COMMAND, OnCommand)
  MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

private:
  LRESULT OnEraseBackground(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);

  std::vector<CAurReBarBand *> m_bands;
};
