// A small docking kit: a frame window with dock sites on its four sides around a client
// window, panes with a tool caption that dock into those sites or float as top-level tool
// windows, 5-pixel splitters between the sites and the client, and the process-wide docking
// settings (colours, caption fonts, cursors, drag style).
//
// Panes are dragged by their caption (a ghost outline or the whole window follows the mouse);
// near a side of the frame a pane docks there when the frame accepts it. Docked panes can be
// pinned up as tabs on the frame's auto-hide bars, from where they slide out on demand.
// Sides: 0 bottom, 1 right, 2 top, 3 left. The frame has two dock areas: the first
// (orientation 1) holds the left and right sides and the second (orientation 0) the top and
// bottom.
#pragma once

#include "ui/frames/kit/auto_hide.h"
#include "ui/frames/kit/dock_settings.h"
#include "ui/frames/kit/pane_caption.h"

#include <atlframe.h>
#include <atlwin.h>
#include <vector>
#include <windows.h>

namespace aur::frames {

// Where a pane is, as the kit reports it.
struct DockPosition
{
  int side = kDockLeft;
  int index = 0;
  float offset = 0.5f;
  int width = 0;
  int height = 0;
  RECT floating{0, 0, 0, 0};
  bool visible = false;
};

// What panes ask of their frame (sent to the frame window with the kit's message).
struct DockRequest
{
  enum Kind : int
  {
    kDock,         // dock the pane on side at index with the size
    kUndock,       // take the pane out of its site
    kHitTest,      // which side would take the pane at the screen point (side -1: none)
    kPosition,     // fill position for the pane
    kPinUp,        // keep the pane as an auto-hide tab on side
    kIsPinned,     // answered in accepted
    kCloseSlidOut, // close the pane when it is the slid-out one
  };
  Kind kind = kDock;
  HWND pane = nullptr;
  int side = kDockLeft;
  int index = 0;
  float offset = 0.5f;
  int width = 0;
  int height = 0;
  int allowedMask = 11;
  POINT point{0, 0};
  bool accepted = false;
  DockPosition position;
};

UINT DockRequestMessage();
constexpr UINT kPaneDockChanged = WM_USER + 1;

// The sites, their panes and sizes, and the geometry of the frame's dock region.
class CDockLayout
{
public:
  static constexpr int kSplitterWidth = 5;
  static constexpr int kMinimumSite = 24;
  static constexpr int kDockZone = 32;

  void Dock(HWND pane, int side, int index, int width, int height);
  bool Undock(HWND pane);
  bool IsDocked(HWND pane) const;
  bool Find(HWND pane, int *side, int *index) const;
  int GetPaneCount(int side) const { return static_cast<int>(m_sites[side & 3].panes.size()); }
  HWND GetPane(int side, int index) const;
  int GetThickness(int side) const { return m_sites[side & 3].thickness; }
  void SetThickness(int side, int thickness);

  // Places the sites' panes and answers the client's rectangle; splitters sit between.
  RECT Arrange(const RECT &area, bool apply);
  RECT GetSiteRect(int side) const { return m_siteRects[side & 3]; }
  RECT GetSplitterRect(int side) const { return m_splitterRects[side & 3]; }
  // The side whose splitter is under the point (client coordinates), -1 when none.
  int HitTestSplitter(POINT point) const;
  // The side of a dock area (1: left and right, 2: top and bottom) whose zone holds the point
  // (client coordinates), -1 when none.
  int DockZoneAt(POINT point, const RECT &area, int dockArea) const;
  // The kit's own smallest frame client: what the docked sites need.
  SIZE GetMinimumSize() const;

private:
  struct Site
  {
    std::vector<HWND> panes;
    int thickness = 0;
  };
  Site m_sites[4];
  RECT m_siteRects[4]{};
  RECT m_splitterRects[4]{};
};

// The frame: the WTL frame's bars and client with the auto-hide bars at its edges and the dock
// sites laid out between them. TAutoHide is the auto-hide manager (a CAutoHideManager).
template <class T, class TAutoHide, class TBase = ATL::CWindow, class TWinTraits = WTL::CFrameWinTraits>
class CDockingFrameImplBase : public WTL::CFrameWindowImpl<T, TBase, TWinTraits>
{
  typedef WTL::CFrameWindowImpl<T, TBase, TWinTraits> FrameBase;

public:
  // Creates the auto-hide manager's window, reads the settings and lays out once.
  void InitializeDockingFrame(DWORD styleFlags)
  {
    CDockingSettings &settings = CDockingSettings::Instance();
    settings.SetStyleFlags(styleFlags);
    settings.Update();
    m_autoHide.Initialize(this->m_hWnd, [this] { static_cast<T *>(this)->UpdateLayout(FALSE); });
    m_initialised = true;
    static_cast<T *>(this)->UpdateLayout(FALSE);
  }
  bool IsDockingInitialised() const { return m_initialised; }

  void UpdateLayout(BOOL bResizeBars = TRUE) override
  {
    RECT rect{};
    this->GetClientRect(&rect);
    this->UpdateBarsPosition(rect, bResizeBars);
    rect = m_autoHide.Arrange(rect);
    m_dockArea = rect;
    m_autoHide.SetArea(rect);
    const RECT client = m_layout.Arrange(rect, true);
    if (this->m_hWndClient)
      ::SetWindowPos(this->m_hWndClient, nullptr, client.left, client.top, client.right - client.left,
                     client.bottom - client.top, SWP_NOZORDER | SWP_NOACTIVATE);
    this->Invalidate(FALSE);
  }

  CDockLayout &GetDockLayout() { return m_layout; }
  TAutoHide &GetAutoHideManager() { return m_autoHide; }
  // The area between the auto-hide bars that the dock sites and the client share.
  RECT GetDockArea() const { return m_dockArea; }
  // The kit's own smallest client: what the docked sites and the auto-hide bars need.
  SIZE GetDockMinimumSize() const
  {
    const SIZE sites = m_layout.GetMinimumSize();
    const SIZE bars = m_autoHide.GetMinimumSize();
    return SIZE{sites.cx + bars.cx, sites.cy + bars.cy};
  }

  // What the deriving frame may refine: the minimum tracking size and docking acceptance.
  void AdjustMinMaxInfo(MINMAXINFO *) {}
  bool AcceptDock(int allowedMask, int side) const
  {
    const bool firstArea = side == kDockLeft || side == kDockRight;
    return allowedMask != 0 && (allowedMask & (firstArea ? 3 : 12)) != 0;
  }
  // Which side, if any, would take a pane with the mask dragged to the screen point.
  int FindDockSide(int allowedMask, POINT screen)
  {
    DockRequest request;
    request.kind = DockRequest::kHitTest;
    request.pane = this->m_hWnd;
    request.point = screen;
    request.allowedMask = allowedMask;
    OnDockRequestRecord(request);
    return request.accepted ? request.side : -1;
  }

  BEGIN_MSG_MAP(CDockingFrameImplBase)
  MESSAGE_HANDLER(WM_LBUTTONDOWN, OnButtonDown)
  MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
  MESSAGE_HANDLER(WM_LBUTTONUP, OnButtonUp)
  MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
  MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
  MESSAGE_HANDLER(WM_GETMINMAXINFO, OnGetMinMaxInfo)
  MESSAGE_HANDLER(WM_SETTINGCHANGE, OnSettingChange)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  MESSAGE_HANDLER(DockRequestMessage(), OnDockRequest)
  CHAIN_MSG_MAP(FrameBase)
  END_MSG_MAP()

protected:
  LRESULT OnButtonDown(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
  {
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (HWND tab = m_autoHide.TabAt(point)) {
      m_autoHide.OnTabClick(tab);
      return 0;
    }
    m_dragSide = m_layout.HitTestSplitter(point);
    if (m_dragSide < 0) {
      bHandled = FALSE;
      return 0;
    }
    m_dragStart = point;
    m_dragThickness = m_layout.GetThickness(m_dragSide);
    this->SetCapture();
    return 0;
  }
  LRESULT OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
  {
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (m_dragSide < 0 || ::GetCapture() != this->m_hWnd) {
      if (HWND tab = m_autoHide.TabAt(point))
        m_autoHide.OnTabHover(tab);
      bHandled = FALSE;
      return 0;
    }
    int delta = 0;
    switch (m_dragSide) {
    case kDockLeft:
      delta = point.x - m_dragStart.x;
      break;
    case kDockRight:
      delta = m_dragStart.x - point.x;
      break;
    case kDockTop:
      delta = point.y - m_dragStart.y;
      break;
    default:
      delta = m_dragStart.y - point.y;
      break;
    }
    const bool across = m_dragSide == kDockLeft || m_dragSide == kDockRight;
    const int room = across ? m_dockArea.right - m_dockArea.left : m_dockArea.bottom - m_dockArea.top;
    m_layout.SetThickness(
        m_dragSide, std::clamp(m_dragThickness + delta, CDockLayout::kMinimumSite,
                               std::max(CDockLayout::kMinimumSite, room - 2 * CDockLayout::kSplitterWidth)));
    static_cast<T *>(this)->UpdateLayout(FALSE);
    return 0;
  }
  LRESULT OnButtonUp(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    if (m_dragSide < 0) {
      bHandled = FALSE;
      return 0;
    }
    m_dragSide = -1;
    ::ReleaseCapture();
    return 0;
  }
  LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    m_dragSide = -1;
    bHandled = FALSE;
    return 0;
  }
  LRESULT OnSetCursor(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
  {
    if (reinterpret_cast<HWND>(wParam) == this->m_hWnd) {
      const DWORD where = ::GetMessagePos();
      POINT point{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
      ::ScreenToClient(this->m_hWnd, &point);
      const int side = m_layout.HitTestSplitter(point);
      if (side >= 0) {
        CDockingSettings &settings = CDockingSettings::Instance();
        ::SetCursor(side == kDockLeft || side == kDockRight ? settings.GetSizeWECursor()
                                                            : settings.GetSizeNSCursor());
        return TRUE;
      }
    }
    bHandled = FALSE;
    return 0;
  }
  LRESULT OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL &)
  {
    auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
    if (!info)
      return 0;
    const SIZE sites = GetDockMinimumSize();
    RECT frame{0, 0, sites.cx, sites.cy};
    ::AdjustWindowRectEx(&frame, this->GetStyle(), FALSE, this->GetExStyle());
    info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, frame.right - frame.left);
    info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, frame.bottom - frame.top);
    static_cast<T *>(this)->AdjustMinMaxInfo(info);
    return 0;
  }
  LRESULT OnSettingChange(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    CDockingSettings::Instance().Update();
    bHandled = FALSE;
    return 0;
  }
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &)
  {
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(this->m_hWnd, &paint);
    CDockingSettings &settings = CDockingSettings::Instance();
    HBRUSH face = ::CreateSolidBrush(settings.GetBaseColor());
    for (int side = 0; side < 4; ++side) {
      RECT splitter = m_layout.GetSplitterRect(side);
      if (splitter.right > splitter.left && splitter.bottom > splitter.top)
        ::FillRect(dc, &splitter, face);
      RECT site = m_layout.GetSiteRect(side);
      if (site.right > site.left && site.bottom > site.top)
        ::FillRect(dc, &site, face);
    }
    ::DeleteObject(face);
    m_autoHide.Paint(dc, m_autoHide.GetSlidOutPane());
    ::EndPaint(this->m_hWnd, &paint);
    return 0;
  }
  LRESULT OnDockRequest(UINT, WPARAM, LPARAM lParam, BOOL &)
  {
    auto *request = reinterpret_cast<DockRequest *>(lParam);
    if (!request || !::IsWindow(request->pane))
      return 0;
    OnDockRequestRecord(*request);
    return 1;
  }
  void OnDockRequestRecord(DockRequest &req)
  {
    DockRequest *request = &req;
    T *self = static_cast<T *>(this);
    switch (request->kind) {
    case DockRequest::kDock:
      m_autoHide.RemovePane(request->pane);
      m_layout.Dock(request->pane, request->side, request->index, request->width, request->height);
      self->UpdateLayout(FALSE);
      request->accepted = true;
      break;
    case DockRequest::kUndock:
      request->accepted = m_layout.Undock(request->pane) || m_autoHide.RemovePane(request->pane);
      self->UpdateLayout(FALSE);
      break;
    case DockRequest::kHitTest: {
      POINT client = request->point;
      ::ScreenToClient(this->m_hWnd, &client);
      // The first dock area is tried first; failing that the second.
      request->accepted = false;
      request->side = -1;
      for (int area : {1, 2}) {
        const int side = m_layout.DockZoneAt(client, m_dockArea, area);
        if (side >= 0 && self->AcceptDock(request->allowedMask, side)) {
          request->side = side;
          request->accepted = true;
          request->position.floating = DockPreview(request->pane, side, request->width, request->height);
          break;
        }
      }
      break;
    }
    case DockRequest::kPosition: {
      int side = 0, index = 0;
      const bool docked = m_layout.Find(request->pane, &side, &index);
      if (docked || m_autoHide.Find(request->pane, &side, &index)) {
        request->position.side = side;
        request->position.index = index;
        RECT rect{};
        ::GetWindowRect(request->pane, &rect);
        request->position.width = rect.right - rect.left;
        request->position.height = rect.bottom - rect.top;
        // A pinned pane is where its tab is, as wide as it slides out.
        if (!docked)
          (side == kDockLeft || side == kDockRight ? request->position.width : request->position.height) =
              m_autoHide.GetWidth(request->pane);
        request->accepted = true;
      }
      break;
    }
    case DockRequest::kPinUp:
      m_layout.Undock(request->pane);
      m_autoHide.RemovePane(request->pane);
      m_autoHide.Add(request->pane, request->side, request->width);
      ::ShowWindow(request->pane, SW_HIDE);
      self->UpdateLayout(FALSE);
      request->accepted = true;
      break;
    case DockRequest::kIsPinned:
      request->accepted = m_autoHide.Contains(request->pane);
      break;
    case DockRequest::kCloseSlidOut:
      request->accepted = m_autoHide.GetSlidOutPane() == request->pane && m_autoHide.CloseSlidOutPane();
      break;
    }
  }

  // Where a pane of the size would go on the side, in screen coordinates: the site when it has
  // panes already, else a strip of the pane's width (or height) along the dock area.
  RECT DockPreview(HWND pane, int side, int width, int height) const
  {
    // The layout as it would be with the pane docked there, not applied to any window.
    CDockLayout trial = m_layout;
    if (m_layout.GetPaneCount(side) == 0)
      trial.Dock(pane, side, 0, width, height);
    trial.Arrange(m_dockArea, false);
    RECT rect = trial.GetSiteRect(side);
    ::MapWindowPoints(this->m_hWnd, nullptr, reinterpret_cast<POINT *>(&rect), 2);
    return rect;
  }

  CDockLayout m_layout;
  TAutoHide m_autoHide;
  RECT m_dockArea{0, 0, 0, 0};
  bool m_initialised = false;
  int m_dragSide = -1;
  POINT m_dragStart{0, 0};
  int m_dragThickness = 0;
};

typedef ATL::CWinTraits<0x96CF0000, WS_EX_TOOLWINDOW> CDockingWindowTraits;

// A pane with a tool caption: docked, it is a child of the frame inside a site, with the kit's
// flat caption and its close and pin buttons; floating, a top-level tool window owned by the
// frame; pinned up, a tab on an auto-hide bar (it still counts as docked). Dragging the caption
// shows a ghost outline of where the pane would go, or moves the whole window, as the docking
// settings' drag style says.
template <class T, class TBase = ATL::CWindow, class TWinTraits = CDockingWindowTraits>
class CTitleDockingWindowImpl : public ATL::CWindowImpl<T, TBase, TWinTraits>
{
public:
  static constexpr DWORD kDockedStyle =
      WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  static constexpr DWORD kFloatingStyle =
      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  static constexpr int kDragThreshold = 4;
  static constexpr UINT kTipTimer = 1603;

  virtual ~CTitleDockingWindowImpl() = default;

  HWND CreatePane(HWND dockingFrame, const RECT &floating, const wchar_t *caption, DWORD style, DWORD exStyle)
  {
    m_frame = dockingFrame;
    m_lastFloating = floating;
    RECT rect = floating;
    return this->Create(dockingFrame, &rect, caption, style, exStyle);
  }
  HWND GetDockingFrame() const { return m_frame; }

  // --- The kit's pane operations (operations 4 to 13)
  virtual bool Undock()
  {
    if (!IsDocked())
      return false;
    LeaveSite();
    MakeFloatingWindow(m_lastFloating, false);
    return true;
  }
  virtual bool RequestFrame(DockRequest &request) { return Send(request); }
  virtual bool Hide()
  {
    // A slid-out pane is closed by the auto-hide bars; any other leaves its site or bar.
    if (IsPinned()) {
      DockRequest request;
      request.kind = DockRequest::kCloseSlidOut;
      request.pane = this->m_hWnd;
      Send(request);
    }
    if (IsDocked() || IsPinned()) {
      LeaveSite();
      MakeFloatingWindow(m_lastFloating, false);
    }
    ::ShowWindow(this->m_hWnd, SW_HIDE);
    return true;
  }
  virtual bool Show()
  {
    // A pinned pane shows as its tab; it slides out on demand.
    if (IsPinned())
      return true;
    ::ShowWindow(this->m_hWnd, IsDocked() ? SW_SHOWNA : SW_SHOWNOACTIVATE);
    return true;
  }
  virtual bool ShowWithoutNotification() { return CTitleDockingWindowImpl::Show(); }
  virtual bool HideWithoutNotification() { return CTitleDockingWindowImpl::Hide(); }
  // Keeps the pane as an auto-hide tab on the side, sliding out as wide as width.
  virtual bool PinUp(int side, int width)
  {
    if (IsDocked() || IsPinned())
      LeaveSite();
    MakeDockedWindow();
    DockRequest request;
    request.kind = DockRequest::kPinUp;
    request.pane = this->m_hWnd;
    request.side = side;
    request.width = width;
    m_docked = Send(request) && request.accepted;
    if (m_docked) {
      m_remembered.side = side;
      (side == kDockLeft || side == kDockRight ? m_remembered.width : m_remembered.height) = width;
    } else {
      MakeFloatingWindow(m_lastFloating, false);
    }
    return m_docked;
  }
  virtual void OnFloatingWindowMoved() {}
  virtual void OnDockingStateChanged(bool /*docked*/) {}
  virtual void OnDockChanged() {}

  // --- Queries and requests of the pane
  // Docked in a site or pinned up on an auto-hide bar.
  bool IsDocked() const { return m_docked; }
  bool IsPinned() const
  {
    DockRequest request;
    request.kind = DockRequest::kIsPinned;
    request.pane = this->m_hWnd;
    return const_cast<CTitleDockingWindowImpl *>(this)->Send(request) && request.accepted;
  }
  RECT GetLastFloatingRect() const { return m_lastFloating; }
  void SetLastFloatingRect(const RECT &rect) { m_lastFloating = rect; }
  DockPosition GetDockingPosition() const
  {
    DockPosition position = m_remembered;
    position.visible = ::IsWindowVisible(this->m_hWnd) != FALSE;
    if (!IsDocked()) {
      RECT rect{};
      ::GetWindowRect(this->m_hWnd, &rect);
      position.floating = ::IsWindowVisible(this->m_hWnd) ? rect : m_lastFloating;
      return position;
    }
    DockRequest request;
    request.kind = DockRequest::kPosition;
    request.pane = this->m_hWnd;
    if (const_cast<CTitleDockingWindowImpl *>(this)->Send(request) && request.accepted) {
      position.side = request.position.side;
      position.index = request.position.index;
      position.width = request.position.width;
      position.height = request.position.height;
    }
    position.floating = m_lastFloating;
    return position;
  }
  // Docks into the frame's site on the side; false when the frame refused.
  bool DockTo(int side, int index, float offset, int width, int height)
  {
    if (IsDocked())
      Undock();
    MakeDockedWindow();
    DockRequest request;
    request.kind = DockRequest::kDock;
    request.pane = this->m_hWnd;
    request.side = side;
    request.index = index;
    request.offset = offset;
    request.width = width;
    request.height = height;
    if (!Send(request) || !request.accepted) {
      MakeFloatingWindow(m_lastFloating, true);
      return false;
    }
    m_docked = true;
    m_remembered.side = side;
    m_remembered.index = index;
    m_remembered.offset = offset;
    m_remembered.width = width;
    m_remembered.height = height;
    ::ShowWindow(this->m_hWnd, SW_SHOWNA);
    static_cast<T *>(this)->OnDockingStateChanged(true);
    return true;
  }
  // A pinned pane back into the site of its side, as wide as it slid out.
  bool Unpin()
  {
    if (!IsPinned())
      return false;
    const DockPosition position = GetDockingPosition();
    const RECT last = m_lastFloating;
    const int width = position.width > 0 ? position.width : last.right - last.left;
    const int height = position.height > 0 ? position.height : last.bottom - last.top;
    return DockTo(position.side, 0, position.offset, width, height);
  }
  // Floats at the last floating rectangle, shown.
  bool FloatAtLastRect()
  {
    if (IsDocked())
      LeaveSite();
    MakeFloatingWindow(m_lastFloating, true);
    static_cast<T *>(this)->OnDockingStateChanged(false);
    return true;
  }
  // The allowed docking mask the pane reports in its docking requests.
  virtual int GetAllowedDockingMask() const { return 11; }
  // Whether a docked pane's caption has the pin button.
  bool IsPinButtonShown() const { return m_pinButton; }
  void ShowPinButton(bool show)
  {
    m_pinButton = show;
    if (::IsWindow(this->m_hWnd))
      ::RedrawWindow(this->m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  }
  // What a click on the pin button does: a docked pane is pinned up on its side, a pinned one
  // docks again.
  bool OnPinButton()
  {
    if (IsPinned())
      return Unpin();
    if (!IsDocked())
      return false;
    const DockPosition position = GetDockingPosition();
    const bool across = position.side == kDockLeft || position.side == kDockRight;
    return static_cast<T *>(this)->PinUp(position.side, across ? position.width : position.height);
  }
  // The tip of the caption button the pointer rests on (not shown otherwise).
  const CCaptionTip &GetCaptionTip() const { return m_tip; }
  // The ghost outline of a drag under way (not shown otherwise).
  const CDragOutline &GetDragOutline() const { return m_outline; }

  BEGIN_MSG_MAP(CTitleDockingWindowImpl)
  MESSAGE_HANDLER(WM_NCPAINT, OnNcPaint)
  MESSAGE_HANDLER(WM_NCACTIVATE, OnNcActivate)
  MESSAGE_HANDLER(WM_NCHITTEST, OnNcHitTest)
  MESSAGE_HANDLER(WM_NCMOUSEMOVE, OnNcMouseMove)
  MESSAGE_HANDLER(WM_NCMOUSELEAVE, OnNcMouseLeave)
  MESSAGE_HANDLER(WM_TIMER, OnTipTimer)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroyPane)
  MESSAGE_HANDLER(WM_NCLBUTTONDOWN, OnCaptionDown)
  MESSAGE_HANDLER(WM_MOUSEMOVE, OnDragMove)
  MESSAGE_HANDLER(WM_LBUTTONUP, OnDragEnd)
  MESSAGE_HANDLER(WM_CAPTURECHANGED, OnDragCancelled)
  MESSAGE_HANDLER(WM_CANCELMODE, OnCancelMode)
  MESSAGE_HANDLER(WM_NCLBUTTONDBLCLK, OnCaptionDoubleClick)
  MESSAGE_HANDLER(WM_NCRBUTTONDOWN, OnCaptionRightDown)
  MESSAGE_HANDLER(WM_CLOSE, OnClose)
  MESSAGE_HANDLER(WM_EXITSIZEMOVE, OnMovedBySystem)
  MESSAGE_HANDLER(kPaneDockChanged, OnDockChangedMessage)
  END_MSG_MAP()

protected:
  bool Send(DockRequest &request)
  {
    if (!::IsWindow(m_frame))
      return false;
    return ::SendMessageW(m_frame, DockRequestMessage(), 0, reinterpret_cast<LPARAM>(&request)) != 0;
  }
  // Out of the frame's site (or auto-hide bar), remembering where it was.
  void LeaveSite()
  {
    RememberDockedPosition();
    DockRequest request;
    request.kind = DockRequest::kUndock;
    request.pane = this->m_hWnd;
    Send(request);
    m_docked = false;
  }
  void RememberDockedPosition()
  {
    DockRequest request;
    request.kind = DockRequest::kPosition;
    request.pane = this->m_hWnd;
    if (Send(request) && request.accepted) {
      m_remembered.side = request.position.side;
      m_remembered.index = request.position.index;
      m_remembered.width = request.position.width;
      m_remembered.height = request.position.height;
    }
  }
  void MakeDockedWindow()
  {
    ::ShowWindow(this->m_hWnd, SW_HIDE);
    ::SetWindowLongW(this->m_hWnd, GWL_STYLE, static_cast<LONG>(kDockedStyle));
    if (::GetParent(this->m_hWnd) != m_frame)
      ::SetParent(this->m_hWnd, m_frame);
  }
  void MakeFloatingWindow(const RECT &rect, bool show)
  {
    const bool wasChild = (this->GetStyle() & WS_CHILD) != 0;
    if (wasChild) {
      ::ShowWindow(this->m_hWnd, SW_HIDE);
      ::SetParent(this->m_hWnd, nullptr);
      ::SetWindowLongW(this->m_hWnd, GWL_STYLE, static_cast<LONG>(kFloatingStyle));
      ::SetWindowLongPtrW(this->m_hWnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(m_frame));
    }
    ::SetWindowPos(this->m_hWnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | (show ? SWP_SHOWWINDOW : 0));
  }
  bool HasKitCaption() const
  {
    return (this->GetStyle() & (WS_CHILD | WS_CAPTION)) == (WS_CHILD | WS_CAPTION);
  }
  void PaintCaption()
  {
    PaneCaptionState state;
    state.pinButton = m_pinButton;
    state.autoHidden = IsPinned();
    state.pressed = m_buttonPressed ? m_button : 0;
    PaintPaneCaption(this->m_hWnd, state);
  }
  bool GhostDrag() const { return (CDockingSettings::Instance().GetStyleFlags() & kDockGhostDrag) != 0; }
  // The screen rectangle the dragged pane takes when let go here: floating at the moved
  // rectangle, or the preview of the site that would take it.
  RECT DragTarget(POINT cursor, const RECT &moved, int *side)
  {
    DockRequest request;
    request.kind = DockRequest::kHitTest;
    request.pane = this->m_hWnd;
    request.point = cursor;
    request.allowedMask = static_cast<T *>(this)->GetAllowedDockingMask();
    const DockPosition &remembered = m_remembered;
    request.width = remembered.width > 0 ? remembered.width : moved.right - moved.left;
    request.height = remembered.height > 0 ? remembered.height : moved.bottom - moved.top;
    *side = Send(request) && request.accepted ? request.side : -1;
    return *side >= 0 ? request.position.floating : moved;
  }

  LRESULT OnNcPaint(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    if (!HasKitCaption()) {
      bHandled = FALSE;
      return 0;
    }
    PaintCaption();
    return 0;
  }
  LRESULT OnNcActivate(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    if (!HasKitCaption()) {
      bHandled = FALSE;
      return 0;
    }
    PaintCaption();
    return TRUE;
  }
  LRESULT OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
  {
    if (HasKitCaption()) {
      const int hit =
          HitTestPaneCaption(this->m_hWnd, m_pinButton, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (hit != 0)
        return hit;
    }
    bHandled = FALSE;
    return 0;
  }
  // The pointer resting on a caption button shows the button's tip after the hover time.
  LRESULT OnNcMouseMove(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
  {
    bHandled = FALSE;
    const int hit = static_cast<int>(wParam);
    const bool button =
        HasKitCaption() && !m_button && (hit == HTCLOSE || (hit == kHitPinButton && m_pinButton));
    if (!button) {
      HideTip();
      return 0;
    }
    if (hit == m_tipButton)
      return 0;
    HideTip();
    m_tipButton = hit;
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE | TME_NONCLIENT, this->m_hWnd, 0};
    ::TrackMouseEvent(&track);
    UINT hover = 0;
    if (!::SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &hover, 0) || hover == 0 || hover > 5000)
      hover = 400;
    ::SetTimer(this->m_hWnd, kTipTimer, hover, nullptr);
    return 0;
  }
  LRESULT OnNcMouseLeave(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    HideTip();
    bHandled = FALSE;
    return 0;
  }
  LRESULT OnTipTimer(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
  {
    if (wParam != kTipTimer) {
      bHandled = FALSE;
      return 0;
    }
    ::KillTimer(this->m_hWnd, kTipTimer);
    POINT cursor{};
    ::GetCursorPos(&cursor);
    if (m_tipButton && !m_button && HasKitCaption() &&
        HitTestPaneCaption(this->m_hWnd, m_pinButton, cursor) == m_tipButton)
      m_tip.Show(::GetAncestor(this->m_hWnd, GA_ROOT), CaptionButtonTip(m_tipButton, IsPinned()), cursor);
    return 0;
  }
  LRESULT OnDestroyPane(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    HideTip();
    m_outline.Hide();
    m_escape.Disarm();
    bHandled = FALSE;
    return 0;
  }
  void HideTip()
  {
    if (m_tipButton)
      ::KillTimer(this->m_hWnd, kTipTimer);
    m_tipButton = 0;
    m_tip.Hide();
  }

  LRESULT OnCaptionDown(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
  {
    HideTip();
    // The kit's own caption buttons act when let go over them, as buttons do.
    if (HasKitCaption() && (wParam == HTCLOSE || (wParam == kHitPinButton && m_pinButton))) {
      m_button = static_cast<int>(wParam);
      m_buttonPressed = true;
      this->SetCapture();
      PaintCaption();
      return 0;
    }
    if (wParam != HTCAPTION) {
      bHandled = FALSE;
      return 0;
    }
    m_dragStart = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    this->GetWindowRect(&m_dragWindow);
    m_dragOrigin = m_dragWindow;
    m_dragFromDock = IsDocked();
    m_paneFollowed = false;
    m_dragging = false;
    m_tracking = true;
    m_dropSide = -1;
    this->SetCapture();
    m_escape.Arm(this->m_hWnd);
    return 0;
  }
  bool OverButton(POINT screen) const
  {
    return HitTestPaneCaption(this->m_hWnd, m_pinButton, screen) == m_button;
  }
  LRESULT OnDragMove(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    if (m_button && ::GetCapture() == this->m_hWnd) {
      POINT cursor{};
      ::GetCursorPos(&cursor);
      const bool pressed = OverButton(cursor);
      if (pressed != m_buttonPressed) {
        m_buttonPressed = pressed;
        PaintCaption();
      }
      return 0;
    }
    if (!m_tracking || ::GetCapture() != this->m_hWnd) {
      bHandled = FALSE;
      return 0;
    }
    POINT cursor{};
    ::GetCursorPos(&cursor);
    const int dx = cursor.x - m_dragStart.x;
    const int dy = cursor.y - m_dragStart.y;
    if (!m_dragging && std::abs(dx) < kDragThreshold && std::abs(dy) < kDragThreshold)
      return 0;
    const bool ghost = GhostDrag();
    if (!m_dragging) {
      m_dragging = true;
      if (IsDocked()) {
        // Out of the site at the floating size, under the cursor where the caption was grabbed.
        const int width = m_lastFloating.right - m_lastFloating.left;
        const int height = m_lastFloating.bottom - m_lastFloating.top;
        const int grabX = std::min<int>(m_dragStart.x - m_dragWindow.left, width / 2);
        const int grabY = m_dragStart.y - m_dragWindow.top;
        m_dragWindow = RECT{m_dragStart.x - grabX, m_dragStart.y - grabY, m_dragStart.x - grabX + width,
                            m_dragStart.y - grabY + height};
        if (!ghost) {
          LeaveSite();
          RECT moved = m_dragWindow;
          ::OffsetRect(&moved, dx, dy);
          MakeFloatingWindow(moved, true);
          m_paneFollowed = true;
          this->SetCapture();
          static_cast<T *>(this)->OnDockingStateChanged(false);
        }
      }
    }
    RECT moved = m_dragWindow;
    ::OffsetRect(&moved, dx, dy);
    const RECT target = DragTarget(cursor, moved, &m_dropSide);
    if (ghost) {
      // Only the outline moves; the pane stays where it is until the button is let go.
      m_outline.Show(m_frame, target);
    } else {
      ::SetWindowPos(this->m_hWnd, nullptr, moved.left, moved.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      m_paneFollowed = true;
    }
    return 0;
  }
  LRESULT OnDragEnd(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    if (m_button) {
      const int button = m_button;
      POINT cursor{};
      ::GetCursorPos(&cursor);
      const bool over = OverButton(cursor);
      m_button = 0;
      m_buttonPressed = false;
      ::ReleaseCapture();
      if (::IsWindow(this->m_hWnd) && HasKitCaption())
        PaintCaption();
      if (over && button == HTCLOSE)
        ::SendMessageW(this->m_hWnd, WM_CLOSE, 0, 0);
      else if (over && button == kHitPinButton)
        static_cast<T *>(this)->OnPinButton();
      return 0;
    }
    if (!m_tracking) {
      bHandled = FALSE;
      return 0;
    }
    const bool dragged = m_dragging;
    const int side = m_dropSide;
    const bool ghost = m_outline.IsShown();
    const RECT dropped = m_outline.GetRect();
    m_tracking = m_dragging = false;
    m_dropSide = -1;
    m_outline.Hide();
    m_escape.Disarm();
    ::ReleaseCapture();
    if (!dragged)
      return 0;
    if (ghost && side < 0) {
      // Let go away from the dock sites: the pane floats where the outline was.
      if (IsDocked()) {
        LeaveSite();
        m_lastFloating = dropped;
        MakeFloatingWindow(dropped, true);
        static_cast<T *>(this)->OnDockingStateChanged(false);
      } else {
        MakeFloatingWindow(dropped, true);
        m_lastFloating = dropped;
        static_cast<T *>(this)->OnFloatingWindowMoved();
      }
      return 0;
    }
    if (!IsDocked())
      this->GetWindowRect(&m_lastFloating);
    if (side >= 0) {
      DockPosition remembered = m_remembered;
      const int width = remembered.width > 0 ? remembered.width : m_lastFloating.right - m_lastFloating.left;
      const int height =
          remembered.height > 0 ? remembered.height : m_lastFloating.bottom - m_lastFloating.top;
      DockTo(side, 0, 0.5f, width, height);
    } else {
      static_cast<T *>(this)->OnFloatingWindowMoved();
    }
    return 0;
  }
  // A quick click can come back as a release over the frame when it was queued before the
  // press took the capture: it ends a caption button's press all the same.
  LRESULT OnDragCancelled(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    if (m_button && ::GetCapture() != this->m_hWnd) {
      m_button = 0;
      m_buttonPressed = false;
      if (HasKitCaption())
        PaintCaption();
    }
    // The capture moves to the re-created floating window during the undock; a real loss ends.
    if (m_tracking && ::GetCapture() != this->m_hWnd && (!m_dragging || m_outline.IsShown())) {
      m_tracking = m_dragging = false;
      m_dropSide = -1;
      m_outline.Hide();
      m_escape.Disarm();
    }
    bHandled = FALSE;
    return 0;
  }
  // Esc during a caption drag (or the system cancelling modes) ends it where it began: the
  // outline goes, and a pane that already followed the pointer returns to where it was.
  LRESULT OnCancelMode(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    bHandled = FALSE;
    if (!m_tracking)
      return 0;
    const bool putBack = m_paneFollowed;
    m_tracking = m_dragging = m_paneFollowed = false;
    m_dropSide = -1;
    m_outline.Hide();
    m_escape.Disarm();
    if (::GetCapture() == this->m_hWnd)
      ::ReleaseCapture();
    if (!putBack)
      return 0;
    if (m_dragFromDock) {
      const DockPosition position = m_remembered;
      DockTo(position.side, position.index, position.offset, position.width, position.height);
    } else {
      ::SetWindowPos(this->m_hWnd, nullptr, m_dragOrigin.left, m_dragOrigin.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return 0;
  }
  LRESULT OnCaptionDoubleClick(UINT message, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
  {
    // A second quick click on a caption button presses it again.
    if (HasKitCaption() && (wParam == HTCLOSE || (wParam == kHitPinButton && m_pinButton)))
      return OnCaptionDown(message, wParam, lParam, bHandled);
    if (wParam == HTCAPTION) {
      if (IsDocked()) {
        FloatAtLastRect();
      } else {
        DockPosition position = m_remembered;
        const int width = position.width > 0 ? position.width : m_lastFloating.right - m_lastFloating.left;
        const int height = position.height > 0 ? position.height : m_lastFloating.bottom - m_lastFloating.top;
        this->GetWindowRect(&m_lastFloating);
        DockTo(position.side, position.index, position.offset, width, height);
      }
      ::SendMessageW(this->m_hWnd, kPaneDockChanged, 0, 0);
    }
    return 0;
  }
  LRESULT OnCaptionRightDown(UINT, WPARAM, LPARAM, BOOL &) { return 0; }
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL &)
  {
    static_cast<T *>(this)->Hide();
    return 0;
  }
  LRESULT OnMovedBySystem(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    if (!IsDocked()) {
      this->GetWindowRect(&m_lastFloating);
      static_cast<T *>(this)->OnFloatingWindowMoved();
    }
    bHandled = FALSE;
    return 0;
  }
  LRESULT OnDockChangedMessage(UINT, WPARAM, LPARAM, BOOL &)
  {
    static_cast<T *>(this)->OnDockChanged();
    return 0;
  }

  HWND m_frame = nullptr;
  bool m_docked = false;
  RECT m_lastFloating{0, 0, 220, 160};
  DockPosition m_remembered;
  bool m_tracking = false;
  bool m_dragging = false;
  POINT m_dragStart{0, 0};
  RECT m_dragWindow{0, 0, 0, 0};
  RECT m_dragOrigin{0, 0, 0, 0}; // the pane's window when the drag began
  bool m_dragFromDock = false;
  bool m_paneFollowed = false; // a full-window drag has moved the pane itself
  int m_dropSide = -1;
  CDragOutline m_outline;
  CEscapeCancelsDrag m_escape;
  CCaptionTip m_tip;
  int m_tipButton = 0; // the caption button the pointer rests on
  bool m_pinButton = false;
  int m_button = 0; // the caption button held down
  bool m_buttonPressed = false;
};

} // namespace aur::frames
