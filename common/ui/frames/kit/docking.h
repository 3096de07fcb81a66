// A small docking kit: a frame window with dock sites on its four sides around a client
// window, panes with a tool caption that dock into those sites or float as top-level tool
// windows, 5-pixel splitters between the sites and the client, and the process-wide docking
// settings (colours, caption fonts, cursors, drag style).
//
// Panes are dragged by their caption (the whole window follows the mouse); near a side of the
// frame a pane docks there when the frame accepts it. Sides: 0 bottom, 1 right, 2 top, 3 left.
// The frame has two dock areas: the first (orientation 1) holds the left and right sides and
// the second (orientation 0) the top and bottom.
#pragma once

#include <atlframe.h>
#include <atlwin.h>
#include <vector>
#include <windows.h>

namespace aur::frames {

enum DockSide : int
{
  kDockBottom = 0,
  kDockRight = 1,
  kDockTop = 2,
  kDockLeft = 3,
};

// Style flags of the docking settings.
enum DockStyleFlag : DWORD
{
  kDockKeepDragStyle = 0x1,
  kDockGhostDrag = 0x2,
  kDockFullWindowDrag = 0x4,
};

class CDockingSettings
{
public:
  static CDockingSettings &Instance();

  // The derived colour of a base colour moved by the deltas in hue, luminance and saturation.
  static COLORREF DeriveColour(COLORREF base, int hue, int luminance, int saturation);

  // Reads fonts, cursors, the caption text colour and (unless kept) the drag style.
  void Update();
  // The base colour from the theme (or the fixed default) and its derived colours.
  void UpdateColours();
  COLORREF GetBaseColor() const { return m_base; }
  void SetBaseColor(COLORREF colour);
  COLORREF GetDerivedColor(int index) const { return m_derived[index & 3]; }
  COLORREF GetCaptionTextColor() const { return m_captionText; }
  void SetCaptionTextColor(COLORREF colour) { m_captionText = colour; }
  // Shades of the base colour: 0 darkest (-500), 1 (-200), 2 (-100).
  COLORREF GetShade(int index) const;
  DWORD GetStyleFlags() const { return m_flags; }
  void SetStyleFlags(DWORD flags);
  HFONT GetHorizontalFont() const { return m_horizontalFont; }
  HFONT GetVerticalFont() const { return m_verticalFont; }
  HCURSOR GetSizeNSCursor() const { return m_sizeNS; }
  HCURSOR GetSizeWECursor() const { return m_sizeWE; }

private:
  CDockingSettings();
  ~CDockingSettings();

  COLORREF m_base = 0xE4E4E4;
  COLORREF m_derived[4]{};
  COLORREF m_captionText = 0;
  DWORD m_flags = 0;
  HFONT m_horizontalFont = nullptr;
  HFONT m_verticalFont = nullptr;
  HCURSOR m_sizeNS = nullptr;
  HCURSOR m_sizeWE = nullptr;
};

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
    kDock,     // dock the pane on side at index with the size
    kUndock,   // take the pane out of its site
    kHitTest,  // which side would take the pane at the screen point (side -1: none)
    kPosition, // fill position for the pane
    kPinUp,    // keep the pane as an auto-hide tab on side
    kIsPinned, // answered in accepted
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

  void Pin(HWND pane, int side);
  bool Unpin(HWND pane);
  bool IsPinned(HWND pane) const;

private:
  struct Site
  {
    std::vector<HWND> panes;
    int thickness = 0;
  };
  Site m_sites[4];
  RECT m_siteRects[4]{};
  RECT m_splitterRects[4]{};
  std::vector<std::pair<HWND, int>> m_pinned;
};

// The frame: the WTL frame's bars and client with the dock sites laid out between them.
template <class T, class TBase = ATL::CWindow, class TWinTraits = WTL::CFrameWinTraits>
class CDockingFrameImplBase : public WTL::CFrameWindowImpl<T, TBase, TWinTraits>
{
  typedef WTL::CFrameWindowImpl<T, TBase, TWinTraits> FrameBase;

public:
  void InitializeDockingFrame(DWORD styleFlags)
  {
    CDockingSettings &settings = CDockingSettings::Instance();
    settings.SetStyleFlags(styleFlags);
    settings.Update();
    m_initialised = true;
    static_cast<T *>(this)->UpdateLayout(FALSE);
  }
  bool IsDockingInitialised() const { return m_initialised; }

  void UpdateLayout(BOOL bResizeBars = TRUE) override
  {
    RECT rect{};
    this->GetClientRect(&rect);
    this->UpdateBarsPosition(rect, bResizeBars);
    m_dockArea = rect;
    const RECT client = m_layout.Arrange(rect, true);
    if (this->m_hWndClient)
      ::SetWindowPos(this->m_hWndClient, nullptr, client.left, client.top, client.right - client.left,
                     client.bottom - client.top, SWP_NOZORDER | SWP_NOACTIVATE);
    this->Invalidate(FALSE);
  }

  CDockLayout &GetDockLayout() { return m_layout; }
  RECT GetDockArea() const { return m_dockArea; }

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
    if (m_dragSide < 0 || ::GetCapture() != this->m_hWnd) {
      bHandled = FALSE;
      return 0;
    }
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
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
    const SIZE sites = m_layout.GetMinimumSize();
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
      m_layout.Unpin(request->pane);
      m_layout.Dock(request->pane, request->side, request->index, request->width, request->height);
      self->UpdateLayout(FALSE);
      request->accepted = true;
      break;
    case DockRequest::kUndock:
      request->accepted = m_layout.Undock(request->pane) || m_layout.Unpin(request->pane);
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
          break;
        }
      }
      break;
    }
    case DockRequest::kPosition: {
      int side = 0, index = 0;
      if (m_layout.Find(request->pane, &side, &index)) {
        request->position.side = side;
        request->position.index = index;
        RECT rect{};
        ::GetWindowRect(request->pane, &rect);
        request->position.width = rect.right - rect.left;
        request->position.height = rect.bottom - rect.top;
        request->accepted = true;
      }
      break;
    }
    case DockRequest::kPinUp:
      m_layout.Undock(request->pane);
      m_layout.Pin(request->pane, request->side);
      ::ShowWindow(request->pane, SW_HIDE);
      self->UpdateLayout(FALSE);
      request->accepted = true;
      break;
    case DockRequest::kIsPinned:
      request->accepted = m_layout.IsPinned(request->pane);
      break;
    }
  }

  CDockLayout m_layout;
  RECT m_dockArea{0, 0, 0, 0};
  bool m_initialised = false;
  int m_dragSide = -1;
  POINT m_dragStart{0, 0};
  int m_dragThickness = 0;
};

typedef ATL::CWinTraits<0x96CF0000, WS_EX_TOOLWINDOW> CDockingWindowTraits;

// A pane with a tool caption: docked, it is a child of the frame inside a site; floating, a
// top-level tool window owned by the frame. Dragging the caption moves the whole window.
template <class T, class TBase = ATL::CWindow, class TWinTraits = CDockingWindowTraits>
class CTitleDockingWindowImpl : public ATL::CWindowImpl<T, TBase, TWinTraits>
{
public:
  static constexpr DWORD kDockedStyle =
      WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  static constexpr DWORD kFloatingStyle =
      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  static constexpr int kDragThreshold = 4;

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
    if (IsDocked() || IsPinned()) {
      LeaveSite();
      MakeFloatingWindow(m_lastFloating, false);
    }
    ::ShowWindow(this->m_hWnd, SW_HIDE);
    return true;
  }
  virtual bool Show()
  {
    ::ShowWindow(this->m_hWnd, IsDocked() ? SW_SHOWNA : SW_SHOWNOACTIVATE);
    return true;
  }
  virtual bool ShowWithoutNotification() { return CTitleDockingWindowImpl::Show(); }
  virtual bool HideWithoutNotification() { return CTitleDockingWindowImpl::Hide(); }
  virtual bool PinUp(int side, int width)
  {
    DockRequest request;
    request.kind = DockRequest::kPinUp;
    request.pane = this->m_hWnd;
    request.side = side;
    request.width = width;
    if (IsDocked())
      RememberDockedPosition();
    m_docked = false;
    return Send(request);
  }
  virtual void OnFloatingWindowMoved() {}
  virtual void OnDockingStateChanged(bool /*docked*/) {}
  virtual void OnDockChanged() {}

  // --- Queries and requests of the pane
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

  BEGIN_MSG_MAP(CTitleDockingWindowImpl)
  MESSAGE_HANDLER(WM_NCLBUTTONDOWN, OnCaptionDown)
  MESSAGE_HANDLER(WM_MOUSEMOVE, OnDragMove)
  MESSAGE_HANDLER(WM_LBUTTONUP, OnDragEnd)
  MESSAGE_HANDLER(WM_CAPTURECHANGED, OnDragCancelled)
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

  LRESULT OnCaptionDown(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
  {
    if (wParam != HTCAPTION) {
      bHandled = FALSE;
      return 0;
    }
    m_dragStart = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    this->GetWindowRect(&m_dragWindow);
    m_dragging = false;
    m_tracking = true;
    m_dropSide = -1;
    this->SetCapture();
    return 0;
  }
  LRESULT OnDragMove(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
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
        LeaveSite();
        RECT moved = m_dragWindow;
        ::OffsetRect(&moved, dx, dy);
        MakeFloatingWindow(moved, true);
        this->SetCapture();
        static_cast<T *>(this)->OnDockingStateChanged(false);
      }
    }
    RECT moved = m_dragWindow;
    ::OffsetRect(&moved, dx, dy);
    ::SetWindowPos(this->m_hWnd, nullptr, moved.left, moved.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    DockRequest request;
    request.kind = DockRequest::kHitTest;
    request.pane = this->m_hWnd;
    request.point = cursor;
    request.allowedMask = GetAllowedDockingMask();
    m_dropSide = Send(request) && request.accepted ? request.side : -1;
    return 0;
  }
  LRESULT OnDragEnd(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    if (!m_tracking) {
      bHandled = FALSE;
      return 0;
    }
    const bool dragged = m_dragging;
    const int side = m_dropSide;
    m_tracking = m_dragging = false;
    m_dropSide = -1;
    ::ReleaseCapture();
    if (!dragged)
      return 0;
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
  LRESULT OnDragCancelled(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    // The capture moves to the re-created floating window during the undock; a real loss ends.
    if (m_tracking && ::GetCapture() != this->m_hWnd && !m_dragging)
      m_tracking = false;
    bHandled = FALSE;
    return 0;
  }
  LRESULT OnCaptionDoubleClick(UINT, WPARAM wParam, LPARAM, BOOL &)
  {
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
  int m_dropSide = -1;
};

} // namespace aur::frames
