// A container with a native window of its own: it paints its background (an optional edge,
// the themed parent background, a solid colour or a two-tone shading), prints its children for
// WM_PRINT and turns size changes into layout requests. No layout is created here.
#pragma once

#include "ui/core/container.h"
#include "ui/core/event.h"
#include "ui/core/window_impl.h"

#define WM_AUR_DEFERRED_LAYOUT (WM_APP + 13)
#define WM_AUR_TOOLTIP_TEXT (WM_APP + 10)

// Raised before a panel paints its background; a handler that sets handled paints it instead.
struct CEraseBackgroundArgs : CEventArgs
{
  CEraseBackgroundArgs(IAurWindow *senderWindow, HDC hdc) : CEventArgs(senderWindow), dc(hdc)
  {
    handled = false;
  }

  HDC dc = nullptr;
};

// Edges of a panel.
enum AurPanelEdge : int
{
  kAurEdgeNone = 0,
  kAurEdgeRaised = 1,
  kAurEdgeSunken = 2,
};

class CAurPanelBase : public CAurWindowImpl<CAurPanelBase, CAurContainer>
{
  typedef CAurWindowImpl<CAurPanelBase, CAurContainer> BaseImpl;

public:
  static ATL::CWndClassInfo &GetWndClassInfo();

  CAurPanelBase();

  // CAurWindow and container
  HWND CreateNativeWindow(HWND parent) override;
  HWND SetFocus() override;
  void PropagateNesting(int period, int level) override;
  bool GetClientArea(RECT *rect) override;

  // Own operations
  virtual void SetEdgeFlags(int flags);
  virtual void SetInnerEdge(int edge) { m_innerEdge = edge; }
  virtual void SetOuterEdge(int edge) { m_outerEdge = edge; }
  virtual void SetShadeStyle(short style);
  virtual void SetShadeDirection(short direction);
  virtual void SetShadeLevel(short level);
  virtual void OnSize(UINT type, const SIZE &size);
  virtual void PrintClient(HDC dc, UINT flags);
  virtual BOOL EraseBackground(HDC dc);

  int GetEdgeFlags() const { return m_edgeFlags; }
  int GetInnerEdge() const { return m_innerEdge; }
  int GetOuterEdge() const { return m_outerEdge; }
  short GetShadeStyle() const { return m_shadeStyle; }
  short GetShadeDirection() const { return m_shadeDirection; }
  short GetShadeLevel() const { return m_shadeLevel; }
  // The DrawEdge edge value of the inner and outer edges.
  UINT GetEdgeStyle() const;
  void PaintBackground(HDC dc);

  aur::CEvent<CEraseBackgroundArgs> EraseEvent;

  BEGIN_MSG_MAP(CAurPanelBase)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackgroundMessage)
  MESSAGE_HANDLER(WM_SIZE, OnSizeMessage)
  MESSAGE_HANDLER(WM_PRINT, OnPrintMessage)
  MESSAGE_HANDLER(WM_AUR_DEFERRED_LAYOUT, OnDeferredLayoutMessage)
  MESSAGE_HANDLER(WM_NOTIFY, OnNotifyMessage)
  CHAIN_MSG_MAP(BaseImpl)
  REFLECT_NOTIFICATIONS()
  END_MSG_MAP()

protected:
  // TTN_GETDISPINFOW.
  static constexpr UINT kTooltipGetDisplayInfo = static_cast<UINT>(-530);

  LRESULT OnEraseBackgroundMessage(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnSizeMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnPrintMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL &);
  LRESULT OnDeferredLayoutMessage(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnNotifyMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);

private:
  void InvalidateWhole();

  int32_t m_innerEdge = kAurEdgeNone;
  int32_t m_outerEdge = kAurEdgeNone;
  int32_t m_edgeFlags = BF_RECT;
  int16_t m_shadeStyle = 0;
  int16_t m_shadeDirection = 0;
  int16_t m_shadeLevel = 0;
};
