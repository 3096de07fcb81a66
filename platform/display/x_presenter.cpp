#include "x_presenter.h"

#include "keysym_map.h"
#include "platform/gdi/dib_section.h"
#include "platform/gdi/window_surface.h"
#include "platform/kernel/utf.h"
#include "platform/user/display_input.h"
#include "platform/user/drop_targets.h"
#include "platform/user/input_injection.h"
#include "platform/user/screen.h"
#include "x_dnd.h"
#include "x_errors.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <errno.h>
#include <future>
#include <mutex>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

// Xlib's macros (None, Bool, Status ...) would clash with names in the headers above.
#include "x_cursor.h" // after the Windows names: it brings Xlib's macros

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace aur::platform::display {

namespace {

using user::TopLevelView;

constexpr long kEventMask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                            FocusChangeMask | StructureNotifyMask | PropertyChangeMask;
// While a popup holds the capture the pointer is ours: presses over other clients and the
// root window come to the popup's X window instead.
constexpr long kGrabMask =
    ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
// A grab another client holds (a window manager's) is asked for again this often.
constexpr int kGrabRetryMs = 100;
// While a drag goes on its peers' times are looked at this often.
constexpr int kDragTickMs = 50;
// X windows are at most this big; a larger window shows its top-left part.
constexpr int kMaxSide = 32767;

int Width(const RECT &rect)
{
  return rect.right - rect.left;
}
int Height(const RECT &rect)
{
  return rect.bottom - rect.top;
}
int XSide(int side)
{
  return std::clamp(side, 1, kMaxSide);
}

bool SameRect(const RECT &a, const RECT &b)
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void UniteRect(RECT &into, const RECT &add)
{
  if (into.right <= into.left || into.bottom <= into.top) {
    into = add;
    return;
  }
  into.left = std::min(into.left, add.left);
  into.top = std::min(into.top, add.top);
  into.right = std::max(into.right, add.right);
  into.bottom = std::max(into.bottom, add.bottom);
}

long long Area(const RECT &r)
{
  return static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
}

// Adds a painted area to the few kept for the next copy. Areas far apart stay apart (a row
// at the bottom and the scroll bar's thumb are two small copies, not their bounding box);
// past the limit, the two whose union wastes least become one.
void AddPaintArea(std::vector<RECT> &areas, RECT add)
{
  constexpr size_t kMaxAreas = 8;
  if (add.right <= add.left || add.bottom <= add.top)
    return;
  // An area inside or overlapping another joins it.
  for (size_t i = 0; i < areas.size();) {
    const RECT &r = areas[i];
    if (r.left < add.right && add.left < r.right && r.top < add.bottom && add.top < r.bottom) {
      UniteRect(add, r);
      areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(i));
      i = 0;
      continue;
    }
    ++i;
  }
  areas.push_back(add);
  while (areas.size() > kMaxAreas) {
    size_t bestA = 0, bestB = 1;
    long long bestWaste = -1;
    for (size_t a = 0; a < areas.size(); ++a)
      for (size_t b = a + 1; b < areas.size(); ++b) {
        RECT u = areas[a];
        UniteRect(u, areas[b]);
        const long long waste = Area(u) - Area(areas[a]) - Area(areas[b]);
        if (bestWaste < 0 || waste < bestWaste) {
          bestWaste = waste;
          bestA = a;
          bestB = b;
        }
      }
    UniteRect(areas[bestA], areas[bestB]);
    areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(bestB));
  }
}

// Popups without a caption (menus, tooltips, drop-down lists) are placed by us alone.
bool IsUnmanaged(const TopLevelView &view)
{
  return (view.style & WS_POPUP) && (view.style & WS_CAPTION) != WS_CAPTION;
}

void InjectText(char32_t c)
{
  if (c >= 0x10000) {
    c -= 0x10000;
    user::InjectCharacter(static_cast<wchar_t>(0xD800 + (c >> 10)));
    user::InjectCharacter(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
  } else {
    user::InjectCharacter(static_cast<wchar_t>(c));
  }
}

// What the window manager leaves free of its panels on the first desktop (_NET_WORKAREA), or
// the whole screen.
RECT WorkAreaOf(Display *display, Window root, const RECT &screen)
{
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  RECT work = screen;
  if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_WORKAREA", False), 0, 4, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      type == XA_CARDINAL && format == 32 && count == 4) {
    const long *area = reinterpret_cast<const long *>(data);
    const RECT given{static_cast<LONG>(area[0]), static_cast<LONG>(area[1]),
                     static_cast<LONG>(area[0] + area[2]), static_cast<LONG>(area[1] + area[3])};
    if (!IntersectRect(&work, &given, &screen))
      work = screen;
  }
  if (data)
    XFree(data);
  return work;
}

} // namespace

struct CXPresenter::Impl : CXdnd::Host
{
  // What the window system reported for a window since the thread last looked.
  struct Pending
  {
    bool destroyed{false};
    bool painted{false};
    std::vector<RECT> paintAreas;
    bool alphaChanged{false};
    BYTE alpha{255};
    // Placements from the display that the window's thread has taken since.
    int placesApplied{0};
    // A drop target came or went in the window.
    bool dropsChanged{false};
  };

  // A top-level window that has an X window.
  struct Shown
  {
    Window xid{0};
    // Where the window is on X (screen coordinates): asked for by us or told by X.
    RECT rect{};
    bool mapped{false};   // asked for
    bool viewable{false}; // as the server reported
    bool unmanaged{false};
    bool titled{false};
    std::wstring text;
    bool iconSet{false};
    HICON bigIcon{nullptr}, smallIcon{nullptr};
    HWND owner{nullptr};
    bool wantsFocus{false};
    // The window manager's frame the window sits in (0: on the root window itself).
    Window frame{0};
    // Our configure requests not yet seen come back, oldest first: the events they cause are
    // no news, whatever came in between.
    std::vector<RECT> requested;
    // The state the window manager gave the window, as last read from its properties.
    bool iconic{false};
    bool maximised{false};
    // A window manager manages the window (it set WM_STATE), and was asked to minimise it.
    bool managed{false};
    bool iconifyAsked{false};
    // The display changed the window since the last events were taken in; the window system
    // is told at the end of the run of events, once for all of them.
    bool placeChanged{false};
    // Placements handed to the window's thread and not yet taken: until then the window
    // system's rectangle is older than X's and is not sent back to X.
    int placesInFlight{0};
  };

  Display *display{nullptr};
  Window root{0};
  Visual *visual{nullptr};
  int depth{0};
  GC gc{nullptr};
  bool pixelsSupported{false};
  Atom wmProtocols{0};
  Atom wmDeleteWindow{0};
  Atom motifHints{0};
  Atom netWmName{0};
  Atom utf8String{0};
  Atom netWmOpacity{0};
  Atom netWmIcon{0};
  Atom netWorkArea{0};
  Atom wmState{0};
  Atom netWmState{0};
  Atom netWmStateMaximisedVert{0};
  Atom netWmStateMaximisedHorz{0};
  int wakeFd{-1};
  // The presenter itself, for work that the window threads hand back later.
  std::weak_ptr<CXPresenter> self;
  std::thread thread;

  std::mutex lock;
  std::condition_variable completedChanged;
  std::unordered_map<HWND, Pending> pending;
  bool restack{false};
  // Only the latest activation counts: an earlier one would take the focus back.
  HWND activated{nullptr};
  // Likewise only the latest cursor shape.
  bool cursorChanged{false};
  HCURSOR cursor{nullptr};
  bool captureChanged{false};
  // Work handed to the thread (drag and drop), run in order.
  std::vector<std::function<void()>> tasks;
  bool stopping{false};
  uint64_t requested{0};
  uint64_t completed{0};
  std::atomic<bool> connected{true};
  bool lost{false}; // set by Xlib's exit handler on the thread

  mutable std::mutex publishedLock;
  std::unordered_map<HWND, Window> published;

  // --- The thread's own.
  std::unique_ptr<CXCursors> cursors;
  Cursor shownCursor{0}; // defined on every X window; 0 until SetCursor was first called
  std::unordered_map<HWND, Shown> shown;
  std::unordered_map<Window, HWND> byXWindow;
  std::vector<uint32_t> pixels;
  // Our latest focus request. Focus events from before it tell of a state already replaced,
  // and the one it caused itself is no news.
  unsigned long focusSerial{0};
  Window focusRequested{0};
  // The keys pressed as we saw them, by keycode: the virtual key injected and the X window the
  // press came to (0: held already when one of our windows gained the focus).
  struct HeldKey
  {
    UINT vk;
    Window window;
  };
  std::unordered_map<unsigned int, HeldKey> heldKeys;
  // The X window holding our pointer grab (0: none), and whether one is wanted but not held.
  Window grabbed{0};
  bool grabPending{false};
  // Drags to and from other clients.
  std::unique_ptr<CXdnd> xdnd;

  HWND WindowOf(unsigned long xid) override
  {
    auto it = byXWindow.find(xid);
    return it == byXWindow.end() ? nullptr : it->second;
  }

  std::function<void(std::function<void()>)> Poster() override
  {
    std::weak_ptr<CXPresenter> presenter = self;
    return [presenter](std::function<void()> work) {
      if (std::shared_ptr<CXPresenter> live = presenter.lock())
        live->impl->Post(std::move(work));
    };
  }

  void Post(std::function<void()> work)
  {
    if (!connected.load())
      return;
    {
      std::lock_guard<std::mutex> guard(lock);
      tasks.push_back(std::move(work));
    }
    Wake();
  }

  // Runs work on the thread and waits for its result; fallback when the display is gone or
  // the thread did not get to it in time.
  template <class R> R CallOnThread(std::function<R()> work, R fallback)
  {
    if (!connected.load())
      return fallback;
    auto promise = std::make_shared<std::promise<R>>();
    std::future<R> result = promise->get_future();
    Post([promise, work] { promise->set_value(work()); });
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
      return fallback;
    try {
      return result.get();
    } catch (const std::future_error &) {
      return fallback;
    }
  }

  ~Impl()
  {
    // After the connection broke Xlib's state cannot be closed (XCloseDisplay would wait on a
    // lock the broken request still holds): such a display stays, unused, as one of ours.
    if (display && !lost) {
      RemoveOurs(display);
      XCloseDisplay(display);
    }
    if (wakeFd >= 0)
      close(wakeFd);
  }

  template <class F> void Note(HWND hwnd, F &&change)
  {
    if (!connected.load())
      return;
    {
      std::lock_guard<std::mutex> guard(lock);
      change(pending[hwnd]);
    }
    Wake();
  }

  void Wake()
  {
    const uint64_t one = 1;
    ssize_t written;
    do
      written = write(wakeFd, &one, sizeof(one));
    while (written < 0 && errno == EINTR);
  }

  static void OnConnectionLost(Display *, void *self) { static_cast<Impl *>(self)->lost = true; }

  bool Live()
  {
    if (lost && connected.load()) {
      fprintf(stderr, "The connection to the X display was lost; going on without a display.\n");
      connected = false;
      shown.clear();
      byXWindow.clear();
      std::lock_guard<std::mutex> guard(publishedLock);
      published.clear();
    }
    return !lost;
  }

  void Run()
  {
    for (;;) {
      if (Live())
        DrainEvents();
      pollfd fds[2] = {{wakeFd, POLLIN, 0}, {-1, POLLIN, 0}};
      if (Live())
        fds[1].fd = ConnectionNumber(display);
      // A drag's peers are timed: the thread looks at them often while one goes on.
      const bool timed = xdnd && Live() && xdnd->CheckTimes();
      if (poll(fds, 2, grabPending ? kGrabRetryMs : timed ? kDragTickMs : -1) < 0 && errno != EINTR)
        break;
      if (fds[0].revents & POLLIN) {
        uint64_t count;
        (void)!read(wakeFd, &count, sizeof(count));
      }
      std::unordered_map<HWND, Pending> work;
      bool restackNow = false;
      HWND activatedNow = nullptr;
      bool cursorNow = false;
      HCURSOR newCursor = nullptr;
      bool captureNow = false;
      bool stop = false;
      uint64_t target = 0;
      std::vector<std::function<void()>> tasksNow;
      {
        std::lock_guard<std::mutex> guard(lock);
        work.swap(pending);
        tasksNow.swap(tasks);
        restackNow = restack;
        restack = false;
        activatedNow = activated;
        activated = nullptr;
        cursorNow = cursorChanged;
        newCursor = cursor;
        cursorChanged = false;
        captureNow = captureChanged;
        captureChanged = false;
        stop = stopping;
        target = requested;
      }
      const bool ranTasks = !tasksNow.empty();
      for (auto &task : tasksNow)
        if (Live())
          task();
      tasksNow.clear();
      if (Live() && (!work.empty() || restackNow || cursorNow || captureNow || grabPending ||
                     target != completed || ranTasks)) {
        for (auto &[hwnd, change] : work)
          if (Live())
            restackNow |= Apply(hwnd, change);
        if (cursorNow && Live())
          ShowCursor(newCursor);
        if (activatedNow && Live())
          restackNow |= Focus(activatedNow);
        if (restackNow && Live())
          Restack();
        // After the windows: the popup to hold the pointer may have been mapped just now.
        if ((captureNow || grabPending || !work.empty()) && Live())
          UpdateGrab();
        if (Live())
          XSync(display, False);
        if (Live())
          DrainEvents();
      }
      {
        std::lock_guard<std::mutex> guard(lock);
        completed = target;
      }
      completedChanged.notify_all();
      if (stop)
        break;
    }
  }

  // --- Windows.

  // True when the stacking order needs setting again.
  bool Apply(HWND hwnd, const Pending &change)
  {
    TopLevelView view;
    if (change.destroyed || !user::ViewTopLevel(hwnd, view)) {
      Forget(hwnd);
      return false;
    }
    const bool wantMapped =
        view.visible && !(view.style & WS_MINIMIZE) && Width(view.rect) > 0 && Height(view.rect) > 0;
    auto it = shown.find(hwnd);
    if (it == shown.end()) {
      if (!wantMapped)
        return false;
      it = Create(hwnd, view);
    }
    Shown &s = it->second;
    bool restackNeeded = false;
    if (change.dropsChanged && xdnd)
      xdnd->SetAware(s.xid, user::TakesDrops(hwnd));
    s.placesInFlight = std::max(0, s.placesInFlight - change.placesApplied);
    // While the window system has not yet taken what the display did, its state is older
    // than X's. A minimised window keeps its place on X, where it comes back.
    const bool settled = s.placesInFlight == 0;
    const bool minimised = (view.style & WS_MINIMIZE) != 0;
    if (settled && !minimised && !SameRect(s.rect, view.rect)) {
      s.rect = view.rect;
      if (s.requested.size() >= 16)
        s.requested.erase(s.requested.begin());
      s.requested.push_back(view.rect);
      XMoveResizeWindow(display, s.xid, view.rect.left, view.rect.top, XSide(Width(view.rect)),
                        XSide(Height(view.rect)));
      SetPlacementHints(s);
    }
    if (!s.titled || s.text != view.text) {
      s.text = view.text;
      s.titled = true;
      SetTitle(s);
    }
    if (!s.iconSet || s.bigIcon != view.bigIcon || s.smallIcon != view.smallIcon) {
      s.bigIcon = view.bigIcon;
      s.smallIcon = view.smallIcon;
      s.iconSet = true;
      SetIcons(s);
    }
    const bool unmanaged = IsUnmanaged(view);
    if (unmanaged != s.unmanaged) {
      // The server looks at the attribute when the window is mapped.
      if (s.mapped) {
        XUnmapWindow(display, s.xid);
        s.mapped = s.viewable = false;
      }
      XSetWindowAttributes attributes{};
      attributes.override_redirect = unmanaged ? True : False;
      XChangeWindowAttributes(display, s.xid, CWOverrideRedirect, &attributes);
      s.unmanaged = unmanaged;
    }
    if (view.owner != s.owner) {
      s.owner = view.owner;
      auto owner = shown.find(view.owner);
      if (owner != shown.end())
        XSetTransientForHint(display, s.xid, owner->second.xid);
      else
        XDeleteProperty(display, s.xid, XA_WM_TRANSIENT_FOR);
    }
    if (!settled) {
      // Shown or hidden once the window system has the display's state.
    } else if (wantMapped && s.iconic) {
      // The program restored a window the window manager minimised: mapping it asks for it back.
      XMapWindow(display, s.xid);
      s.iconifyAsked = false;
    } else if (minimised && view.visible && s.mapped && s.managed) {
      // A window manager keeps a minimised window for the user to bring back.
      if (!s.iconic && !s.iconifyAsked) {
        XIconifyWindow(display, s.xid, DefaultScreen(display));
        s.iconifyAsked = true;
      }
    } else if (wantMapped && !s.mapped) {
      XMapWindow(display, s.xid);
      s.mapped = true;
      restackNeeded = true;
      // A window activated while it was hidden (a dialog whose controls took the focus before
      // it was shown) gets the keyboard once X has mapped it.
      if (GetForegroundWindow() == hwnd)
        s.wantsFocus = true;
    } else if (!wantMapped && s.mapped) {
      XUnmapWindow(display, s.xid);
      s.mapped = s.viewable = false;
      s.wantsFocus = false;
      s.iconifyAsked = false;
    }
    if (change.alphaChanged) {
      if (change.alpha == 255) {
        XDeleteProperty(display, s.xid, netWmOpacity);
      } else {
        // The property scales 0..255 to the full 32-bit range.
        const unsigned long opacity = static_cast<unsigned long>(change.alpha) * 0x01010101UL;
        XChangeProperty(display, s.xid, netWmOpacity, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&opacity), 1);
      }
    }
    if (change.painted && s.viewable)
      for (const RECT &area : change.paintAreas)
        PutPixels(hwnd, s, area);
    return restackNeeded;
  }

  std::unordered_map<HWND, Shown>::iterator Create(HWND hwnd, const TopLevelView &view)
  {
    Shown s;
    s.rect = view.rect;
    s.unmanaged = IsUnmanaged(view);
    XSetWindowAttributes attributes{};
    // No background: everything shown comes from the window's surface.
    attributes.background_pixmap = None;
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = kEventMask;
    attributes.override_redirect = s.unmanaged ? True : False;
    s.xid = XCreateWindow(display, root, view.rect.left, view.rect.top, XSide(Width(view.rect)),
                          XSide(Height(view.rect)), 0, depth, InputOutput, visual,
                          CWBackPixmap | CWBitGravity | CWEventMask | CWOverrideRedirect, &attributes);
    XSetWMProtocols(display, s.xid, &wmDeleteWindow, 1);
    // Our windows draw their own frame and caption: the window manager is asked for none.
    const unsigned long hints[5] = {2 /* decorations given */, 0, 0 /* no decorations */, 0, 0};
    XChangeProperty(display, s.xid, motifHints, motifHints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(hints), 5);
    if (XWMHints *wmHints = XAllocWMHints()) {
      wmHints->flags = InputHint | StateHint;
      wmHints->input = True;
      wmHints->initial_state = NormalState;
      XSetWMHints(display, s.xid, wmHints);
      XFree(wmHints);
    }
    SetPlacementHints(s);
    if (shownCursor)
      XDefineCursor(display, s.xid, shownCursor);
    if (xdnd && user::TakesDrops(hwnd))
      xdnd->SetAware(s.xid, true);
    byXWindow[s.xid] = hwnd;
    {
      std::lock_guard<std::mutex> guard(publishedLock);
      published[hwnd] = s.xid;
    }
    return shown.emplace(hwnd, s).first;
  }

  // The pointer shows the shape over any of our windows, as SetCursor's shape is the program's.
  void ShowCursor(HCURSOR handle)
  {
    if (!cursors)
      cursors = std::make_unique<CXCursors>(display);
    shownCursor = cursors->For(handle);
    if (!shownCursor)
      return;
    for (const auto &[hwnd, s] : shown)
      XDefineCursor(display, s.xid, shownCursor);
    if (grabbed)
      XChangeActivePointerGrab(display, kGrabMask, shownCursor, CurrentTime);
  }

  void Forget(HWND hwnd)
  {
    auto it = shown.find(hwnd);
    if (it == shown.end())
      return;
    XDestroyWindow(display, it->second.xid);
    if (grabbed == it->second.xid)
      grabbed = 0; // X ends a grab whose window goes
    byXWindow.erase(it->second.xid);
    shown.erase(it);
    std::lock_guard<std::mutex> guard(publishedLock);
    published.erase(hwnd);
  }

  void SetPlacementHints(const Shown &s)
  {
    if (XSizeHints *sizeHints = XAllocSizeHints()) {
      // Static gravity: the place is the window's own, not that of a frame round it.
      sizeHints->flags = USPosition | USSize | PPosition | PSize | PWinGravity;
      sizeHints->win_gravity = StaticGravity;
      sizeHints->x = s.rect.left;
      sizeHints->y = s.rect.top;
      sizeHints->width = XSide(Width(s.rect));
      sizeHints->height = XSide(Height(s.rect));
      XSetWMNormalHints(display, s.xid, sizeHints);
      XFree(sizeHints);
    }
  }

  // Appends an icon as _NET_WM_ICON holds it: width, height, then rows of non-premultiplied
  // ARGB. Drawn once on black and once on white, the two pictures give each pixel's colour and
  // opacity, whatever kind of icon it is (mask or alpha).
  static void AppendIcon(HICON icon, int side, std::vector<unsigned long> &out)
  {
    void *onBlack = nullptr, *onWhite = nullptr;
    HBITMAP black = aur::platform::gdi::CreateTopDownDibSection(nullptr, side, side, &onBlack);
    HBITMAP white = aur::platform::gdi::CreateTopDownDibSection(nullptr, side, side, &onWhite);
    HDC dc = CreateCompatibleDC(nullptr);
    if (black && white && dc) {
      const size_t count = static_cast<size_t>(side) * static_cast<size_t>(side);
      std::fill_n(static_cast<uint32_t *>(onBlack), count, 0xFF000000u);
      std::fill_n(static_cast<uint32_t *>(onWhite), count, 0xFFFFFFFFu);
      HGDIOBJ old = SelectObject(dc, black);
      DrawIconEx(dc, 0, 0, icon, side, side, 0, nullptr, DI_NORMAL);
      SelectObject(dc, white);
      DrawIconEx(dc, 0, 0, icon, side, side, 0, nullptr, DI_NORMAL);
      GdiFlush();
      SelectObject(dc, old);
      out.push_back(static_cast<unsigned long>(side));
      out.push_back(static_cast<unsigned long>(side));
      const auto *b = static_cast<const uint32_t *>(onBlack);
      const auto *w = static_cast<const uint32_t *>(onWhite);
      for (size_t i = 0; i < count; ++i) {
        uint32_t argb = 0;
        const int shifts[] = {16, 8, 0};
        int alpha = 255;
        for (int shift : shifts)
          alpha = std::min(alpha, 255 - (static_cast<int>((w[i] >> shift) & 0xFF) -
                                         static_cast<int>((b[i] >> shift) & 0xFF)));
        alpha = std::clamp(alpha, 0, 255);
        if (alpha > 0)
          for (int shift : shifts)
            argb |= static_cast<uint32_t>(std::min(255, static_cast<int>((b[i] >> shift) & 0xFF) * 255 / alpha))
                    << shift;
        out.push_back(static_cast<unsigned long>(argb | (static_cast<uint32_t>(alpha) << 24)));
      }
    }
    if (dc)
      DeleteDC(dc);
    if (black)
      DeleteObject(black);
    if (white)
      DeleteObject(white);
  }

  void SetIcons(const Shown &s)
  {
    std::vector<unsigned long> data;
    if (s.smallIcon || s.bigIcon)
      AppendIcon(s.smallIcon ? s.smallIcon : s.bigIcon, GetSystemMetrics(SM_CXSMICON), data);
    if (s.bigIcon)
      AppendIcon(s.bigIcon, GetSystemMetrics(SM_CXICON), data);
    if (data.empty())
      XDeleteProperty(display, s.xid, netWmIcon);
    else
      XChangeProperty(display, s.xid, netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char *>(data.data()), static_cast<int>(data.size()));
  }

  void SetTitle(const Shown &s)
  {
    const std::string utf8 = Utf16ToUtf8(s.text);
    XChangeProperty(display, s.xid, netWmName, utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(utf8.data()), static_cast<int>(utf8.size()));
    // WM_NAME in Latin-1 where the text allows it, for older readers.
    std::string latin1;
    bool isLatin1 = true;
    for (wchar_t c : s.text) {
      if (static_cast<unsigned>(c) > 0xFF) {
        isLatin1 = false;
        break;
      }
      latin1.push_back(static_cast<char>(c));
    }
    const std::string &name = isLatin1 ? latin1 : utf8;
    XChangeProperty(display, s.xid, XA_WM_NAME, isLatin1 ? XA_STRING : utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(name.data()), static_cast<int>(name.size()));
  }

  void Restack()
  {
    std::vector<Window> order;
    for (HWND hwnd : user::TopLevelsInZOrder()) {
      auto it = shown.find(hwnd);
      if (it != shown.end() && it->second.mapped)
        order.push_back(it->second.xid);
    }
    if (order.empty())
      return;
    XRaiseWindow(display, order.front());
    if (order.size() > 1)
      XRestackWindows(display, order.data(), static_cast<int>(order.size()));
  }

  bool Focus(HWND hwnd)
  {
    for (auto &[other, s] : shown)
      s.wantsFocus = false;
    auto it = shown.find(hwnd);
    if (it == shown.end() || !it->second.mapped)
      return false;
    it->second.wantsFocus = true;
    TakeFocus(hwnd, it->second);
    return true;
  }

  void TakeFocus(HWND hwnd, Shown &s)
  {
    if (!s.wantsFocus || !s.viewable)
      return;
    if (GetForegroundWindow() != hwnd) {
      s.wantsFocus = false;
      return;
    }
    s.wantsFocus = false;
    focusSerial = NextRequest(display);
    focusRequested = s.xid;
    XSetInputFocus(display, s.xid, RevertToParent, CurrentTime);
  }

  // --- The pointer grab.

  // A capture held by a popup (a menu, a drop-down list or calendar) or by a menu loop keeps
  // the pointer, as on Windows, where a press anywhere else ends such a popup: it grabs the
  // pointer for the top-level window's X window. owner_events keeps input over our other
  // windows theirs; the rest comes to the grab window and lands on no window of ours.
  void UpdateGrab()
  {
    bool menuLoop = false;
    const HWND top = user::NewestCaptureTopLevel(menuLoop);
    TopLevelView view;
    const bool wanted =
        top && user::ViewTopLevel(top, view) && view.visible && (menuLoop || IsUnmanaged(view));
    Window want = 0;
    if (wanted) {
      auto it = shown.find(top);
      if (it != shown.end() && it->second.viewable)
        want = it->second.xid;
    }
    // A drag holds the pointer for its window whatever has the capture.
    const Window dragging = xdnd ? xdnd->OutgoingWindow() : 0;
    if (dragging)
      want = dragging;
    if (!want) {
      if (grabbed)
        XUngrabPointer(display, CurrentTime);
      grabbed = 0;
    } else if (want != grabbed) {
      // A grab of ours on another window is simply moved.
      grabbed = XGrabPointer(display, want, True, kGrabMask, GrabModeAsync, GrabModeAsync, 0, shownCursor,
                             CurrentTime) == GrabSuccess
                    ? want
                    : 0;
    }
    grabPending = (wanted || dragging) && !grabbed;
  }

  // --- The work area.

  void FollowWorkArea()
  {
    const user::ScreenLayout layout = user::GetScreenLayout();
    const RECT work = WorkAreaOf(display, root, layout.screen);
    if (!SameRect(work, layout.work))
      user::WorkAreaChanged(work);
  }

  // --- Pixels.

  void PutPixels(HWND hwnd, const Shown &s, RECT area)
  {
    if (!pixelsSupported)
      return;
    const RECT bounds{0, 0, std::min(Width(s.rect), kMaxSide), std::min(Height(s.rect), kMaxSide)};
    area.left = std::max(area.left, bounds.left);
    area.top = std::max(area.top, bounds.top);
    area.right = std::min(area.right, bounds.right);
    area.bottom = std::min(area.bottom, bounds.bottom);
    const int width = Width(area);
    const int height = Height(area);
    if (width <= 0 || height <= 0)
      return;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    if (!gdi::CopyWindowSurface(hwnd, area, pixels.data(), width))
      return;
    XImage *image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                                 reinterpret_cast<char *>(pixels.data()), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 32, width * 4);
    if (!image)
      return;
    // The pixels are in this machine's byte order; Xlib converts for the server.
    image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    XPutImage(display, s.xid, gc, image, 0, 0, area.left, area.top, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    image->data = nullptr;
    XDestroyImage(image);
  }

  // --- Events.

  void DrainEvents()
  {
    while (Live() && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      Handle(event);
    }
    for (auto &[hwnd, s] : shown)
      if (s.placeChanged && Live())
        TellPlacement(hwnd, s);
  }

  // --- What the display did to a window.

  void OnConfigure(Shown &s, const XConfigureEvent &e)
  {
    RECT rect{e.x, e.y, e.x + e.width, e.y + e.height};
    // A window manager's own (synthetic) event gives root coordinates; a real one gives them
    // relative to the parent, which is the frame once the window manager reparented it.
    if (!e.send_event && s.frame) {
      int x = 0, y = 0;
      Window child = 0;
      if (!XTranslateCoordinates(display, s.xid, root, 0, 0, &x, &y, &child))
        return;
      rect = RECT{x, y, x + e.width, y + e.height};
    }
    OnGeometry(s, rect);
  }

  void OnGeometry(Shown &s, const RECT &rect)
  {
    const auto ours = std::find_if(s.requested.begin(), s.requested.end(),
                                   [&](const RECT &asked) { return SameRect(asked, rect); });
    if (ours != s.requested.end()) {
      s.requested.erase(s.requested.begin(), ours + 1);
      return;
    }
    if (SameRect(rect, s.rect))
      return;
    // Not what we asked for: the window manager or another client placed the window.
    s.requested.clear();
    s.rect = rect;
    s.placeChanged = true;
  }

  void OnReparent(Shown &s, const XReparentEvent &e)
  {
    s.frame = e.parent == root ? 0 : e.parent;
    int x = 0, y = 0;
    Window child = 0;
    XWindowAttributes attributes{};
    if (XTranslateCoordinates(display, s.xid, root, 0, 0, &x, &y, &child) &&
        XGetWindowAttributes(display, s.xid, &attributes))
      OnGeometry(s, RECT{x, y, x + attributes.width, y + attributes.height});
  }

  void OnStateProperty(Shown &s)
  {
    bool iconic = false;
    bool maximised = false;
    bool managed = false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // WM_STATE: the first of its two values is the state, 3 being IconicState.
    if (XGetWindowProperty(display, s.xid, wmState, 0, 2, False, wmState, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count >= 1) {
      const unsigned long state = reinterpret_cast<const unsigned long *>(data)[0];
      iconic = state == IconicState;
      managed = state == IconicState || state == NormalState;
    }
    if (data)
      XFree(data);
    data = nullptr;
    if (XGetWindowProperty(display, s.xid, netWmState, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
      const auto *atoms = reinterpret_cast<const Atom *>(data);
      bool vert = false, horz = false;
      for (unsigned long i = 0; i < count; ++i) {
        vert |= atoms[i] == netWmStateMaximisedVert;
        horz |= atoms[i] == netWmStateMaximisedHorz;
      }
      maximised = vert && horz;
    }
    if (data)
      XFree(data);
    s.managed = managed;
    if (iconic)
      s.iconifyAsked = false;
    if (iconic != s.iconic || maximised != s.maximised) {
      s.iconic = iconic;
      s.maximised = maximised;
      s.placeChanged = true;
    }
  }

  void TellPlacement(HWND hwnd, Shown &s)
  {
    s.placeChanged = false;
    ++s.placesInFlight;
    const user::DisplaySizeState state = s.iconic      ? user::DisplaySizeState::Minimised
                                         : s.maximised ? user::DisplaySizeState::Maximised
                                                       : user::DisplaySizeState::Normal;
    std::weak_ptr<CXPresenter> presenter = self;
    user::PlaceFromDisplay(hwnd, s.rect, state, [presenter, hwnd] {
      if (std::shared_ptr<CXPresenter> live = presenter.lock())
        live->impl->Note(hwnd, [](Pending &p) { ++p.placesApplied; });
    });
  }

  Shown *Find(Window xid, HWND &hwnd)
  {
    auto it = byXWindow.find(xid);
    if (it == byXWindow.end())
      return nullptr;
    hwnd = it->second;
    auto found = shown.find(hwnd);
    return found == shown.end() ? nullptr : &found->second;
  }

  static POINT ScreenPoint(const Shown &s, int x, int y) { return POINT{s.rect.left + x, s.rect.top + y}; }

  void Handle(XEvent &event)
  {
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      return;
    }
    if (xdnd && xdnd->Handle(event))
      return;
    if (event.type == PropertyNotify && event.xproperty.window == root) {
      if (event.xproperty.atom == netWorkArea)
        FollowWorkArea();
      return;
    }
    // The focus window may be gone by the time its key is released (a box that a key press
    // closed): the release still ends the key.
    if (event.type == KeyRelease) {
      OnKey(event.xkey, false);
      return;
    }
    HWND hwnd = nullptr;
    Shown *s = Find(event.xany.window, hwnd);
    if (!s)
      return;
    switch (event.type) {
    case Expose: {
      const XExposeEvent &e = event.xexpose;
      PutPixels(hwnd, *s, RECT{e.x, e.y, e.x + e.width, e.y + e.height});
      break;
    }
    case MapNotify:
      s->viewable = true;
      TakeFocus(hwnd, *s);
      if (grabPending)
        UpdateGrab();
      break;
    case UnmapNotify:
      s->viewable = false;
      if (grabbed == s->xid) {
        grabbed = 0; // X ends a grab whose window is no longer viewable
        grabPending = true;
      }
      break;
    case ConfigureNotify:
      OnConfigure(*s, event.xconfigure);
      break;
    case ReparentNotify:
      OnReparent(*s, event.xreparent);
      break;
    case PropertyNotify:
      if (event.xproperty.atom == wmState || event.xproperty.atom == netWmState)
        OnStateProperty(*s);
      break;
    case MotionNotify: {
      // Only the latest of a run of moves matters.
      XEvent next;
      while (XCheckTypedWindowEvent(display, event.xmotion.window, MotionNotify, &next))
        event = next;
      user::InjectMouseMove(ScreenPoint(*s, event.xmotion.x, event.xmotion.y));
      break;
    }
    case ButtonPress:
    case ButtonRelease:
      OnButton(*s, event.xbutton, event.type == ButtonPress);
      break;
    case LeaveNotify:
      // Out to something that is not ours: the window system learns that the mouse left.
      if (event.xcrossing.mode == NotifyNormal && event.xcrossing.detail != NotifyInferior)
        user::InjectMouseMove(POINT{event.xcrossing.x_root, event.xcrossing.y_root});
      break;
    case KeyPress:
      OnKey(event.xkey, true);
      break;
    case FocusIn:
      ResyncHeldKeys(event.xfocus.window);
      // An activation still to be carried out sets the focus itself.
      if (IsFocusNews(event.xfocus) && event.xfocus.detail != NotifyPointer &&
          event.xfocus.mode != NotifyUngrab && !ActivationPending())
        user::ActivateFromDisplay(hwnd);
      break;
    case FocusOut:
      if (IsFocusNews(event.xfocus) && event.xfocus.detail != NotifyPointer &&
          event.xfocus.detail != NotifyInferior && event.xfocus.mode == NotifyNormal && !FocusIsOurs())
        user::DeactivateFromDisplay(hwnd);
      break;
    case ClientMessage:
      if (event.xclient.message_type == wmProtocols && event.xclient.format == 32 &&
          static_cast<Atom>(event.xclient.data.l[0]) == wmDeleteWindow && IsWindowEnabled(hwnd))
        PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    default:
      break;
    }
  }

  bool IsFocusNews(const XFocusChangeEvent &e) const
  {
    if (e.serial < focusSerial)
      return false;
    return !(e.serial == focusSerial && e.window == focusRequested);
  }

  bool ActivationPending()
  {
    std::lock_guard<std::mutex> guard(lock);
    return activated != nullptr;
  }

  bool FocusIsOurs()
  {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return byXWindow.count(focus) != 0;
  }

  void OnButton(const Shown &s, const XButtonEvent &e, bool down)
  {
    const POINT pt = ScreenPoint(s, e.x, e.y);
    switch (e.button) {
    case Button1:
      user::InjectMouseButton(VK_LBUTTON, down, pt);
      break;
    case Button2:
      user::InjectMouseButton(VK_MBUTTON, down, pt);
      break;
    case Button3:
      user::InjectMouseButton(VK_RBUTTON, down, pt);
      break;
    case Button4:
    case Button5:
      if (down)
        user::InjectMouseWheel(e.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA, false, pt);
      break;
    case 6:
    case 7:
      if (down)
        user::InjectMouseWheel(e.button == 7 ? WHEEL_DELTA : -WHEEL_DELTA, true, pt);
      break;
    case 8:
      user::InjectMouseButton(VK_XBUTTON1, down, pt);
      break;
    case 9:
      user::InjectMouseButton(VK_XBUTTON2, down, pt);
      break;
    default:
      break;
    }
  }

  // The keyboard as X has it now: keys released while another program had it are up, keys
  // pressed there are down; a key held while the focus moved repeats for none of our others.
  void ResyncHeldKeys(Window focused)
  {
    char keymap[32];
    XQueryKeymap(display, keymap);
    auto isDown = [&](unsigned int keycode) { return (keymap[keycode / 8] >> (keycode % 8)) & 1; };
    for (auto it = heldKeys.begin(); it != heldKeys.end();) {
      if (isDown(it->first)) {
        if (it->second.window != focused)
          it->second.window = 0;
        ++it;
        continue;
      }
      if (it->second.vk)
        user::ChangeUnseenKey(it->second.vk, false);
      it = heldKeys.erase(it);
    }
    for (unsigned int keycode = 8; keycode < 256; ++keycode) {
      if (!isDown(keycode) || heldKeys.count(keycode))
        continue;
      const UINT vk = VirtualKeyOfKeysym(XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), 0, 0));
      heldKeys.emplace(keycode, HeldKey{vk, 0});
      if (vk)
        user::ChangeUnseenKey(vk, true);
    }
  }

  void OnKey(XKeyEvent &e, bool down)
  {
    if (down) {
      auto [held, fresh] = heldKeys.try_emplace(e.keycode, HeldKey{0, e.window});
      // A held key repeats for the window it was pressed in alone.
      if (!fresh && held->second.window != e.window)
        return;
    } else if (auto held = heldKeys.find(e.keycode); held != heldKeys.end()) {
      const UINT vk = held->second.vk;
      heldKeys.erase(held);
      // The release of the key that was pressed, whatever the modifiers say now.
      if (vk)
        user::InjectKey(vk, false);
      return;
    }
    KeySym effective = NoSymbol;
    char text[32];
    XLookupString(&e, text, sizeof(text), &effective, nullptr);
    const KeySym base = XLookupKeysym(&e, 0);
    // Keypad keys follow Num Lock; other keys are named by what they give without Shift.
    UINT vk = IsKeypadKey(effective) ? VirtualKeyOfKeysym(effective) : VirtualKeyOfKeysym(base);
    if (!vk)
      vk = VirtualKeyOfKeysym(effective);
    if (vk) {
      if (down)
        heldKeys[e.keycode].vk = vk;
      user::InjectKey(vk, down);
      return;
    }
    // A character the English (US) layout has no key for comes as text alone.
    if (down && !(e.state & (ControlMask | Mod1Mask)))
      if (const char32_t c = CharacterOfKeysym(effective))
        InjectText(c);
  }
};

std::shared_ptr<CXPresenter> CXPresenter::Open(const std::string &displayName, std::string *error)
{
  auto fail = [&](const std::string &why) -> std::shared_ptr<CXPresenter> {
    if (error)
      *error = why;
    return nullptr;
  };
  XInitThreads();
  InstallErrorHandlers();
  auto impl = std::make_unique<Impl>();
  impl->display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
  if (!impl->display)
    return fail("cannot open the X display \"" + std::string(XDisplayName(displayName.c_str())) + "\"");
  AddOurs(impl->display);
  XSetIOErrorExitHandler(impl->display, &Impl::OnConnectionLost, impl.get());
  Display *display = impl->display;
  const int screen = DefaultScreen(display);
  impl->root = RootWindow(display, screen);
  impl->visual = DefaultVisual(display, screen);
  impl->depth = DefaultDepth(display, screen);
  impl->gc = DefaultGC(display, screen);
  impl->pixelsSupported = (impl->depth == 24 || impl->depth == 32) && impl->visual->red_mask == 0xFF0000 &&
                          impl->visual->green_mask == 0xFF00 && impl->visual->blue_mask == 0xFF;
  if (!impl->pixelsSupported)
    fprintf(stderr,
            "The X display's visual is not 24-bit true colour; windows are shown without their pixels.\n");
  impl->wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
  impl->wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  impl->motifHints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  impl->netWmName = XInternAtom(display, "_NET_WM_NAME", False);
  impl->utf8String = XInternAtom(display, "UTF8_STRING", False);
  impl->netWmOpacity = XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False);
  impl->netWmIcon = XInternAtom(display, "_NET_WM_ICON", False);
  impl->netWorkArea = XInternAtom(display, "_NET_WORKAREA", False);
  impl->wmState = XInternAtom(display, "WM_STATE", False);
  impl->netWmState = XInternAtom(display, "_NET_WM_STATE", False);
  impl->netWmStateMaximisedVert = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  impl->netWmStateMaximisedHorz = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  // Held keys repeat as presses alone, as the window system expects.
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(display, True, &detectable);
  impl->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->wakeFd < 0)
    return fail(std::string("eventfd: ") + strerror(errno));
  impl->xdnd = std::make_unique<CXdnd>(display, *impl, DisplayString(display), kDragAnswerMs);

  user::ScreenLayout layout;
  layout.screen = RECT{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  // The root's properties are watched from before the work area is read, so that no change
  // falls between; whatever else this connection selects on the root stays selected.
  XWindowAttributes rootAttributes{};
  XGetWindowAttributes(display, impl->root, &rootAttributes);
  XSelectInput(display, impl->root, rootAttributes.your_event_mask | PropertyChangeMask);
  layout.work = WorkAreaOf(display, impl->root, layout.screen);
  user::SetScreenLayout(layout);

  // Windows made before the display came are shown too.
  for (HWND hwnd : user::TopLevelsInZOrder())
    impl->pending[hwnd];
  impl->restack = true;

  Impl *raw = impl.get();
  std::shared_ptr<CXPresenter> presenter(new CXPresenter(std::move(impl)));
  raw->self = presenter;
  raw->thread = std::thread([raw] { raw->Run(); });
  return presenter;
}

CXPresenter::CXPresenter(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

CXPresenter::~CXPresenter()
{
  {
    std::lock_guard<std::mutex> guard(impl->lock);
    impl->stopping = true;
  }
  impl->Wake();
  if (impl->thread.joinable())
    impl->thread.join();
}

void CXPresenter::WindowCreated(HWND hwnd)
{
  impl->Note(hwnd, [](Impl::Pending &) {});
}

void CXPresenter::WindowDestroyed(HWND hwnd)
{
  impl->Note(hwnd, [](Impl::Pending &p) { p.destroyed = true; });
}

void CXPresenter::WindowShown(HWND hwnd, bool)
{
  impl->Note(hwnd, [](Impl::Pending &) {});
}

void CXPresenter::WindowMoved(HWND hwnd, const RECT &)
{
  impl->Note(hwnd, [](Impl::Pending &) {});
}

void CXPresenter::WindowTextChanged(HWND hwnd)
{
  impl->Note(hwnd, [](Impl::Pending &) {});
}

void CXPresenter::WindowZOrderChanged(HWND hwnd)
{
  impl->Note(hwnd, [this](Impl::Pending &) { impl->restack = true; });
}

void CXPresenter::WindowActivated(HWND hwnd)
{
  impl->Note(hwnd, [this, hwnd](Impl::Pending &) { impl->activated = hwnd; });
}

void CXPresenter::WindowPainted(HWND topLevel, const RECT &windowArea)
{
  if (!impl->connected.load())
    return;
  // One wake a copy: painting that the thread has not taken yet is already on its way.
  bool wake = false;
  {
    std::lock_guard<std::mutex> guard(impl->lock);
    Impl::Pending &p = impl->pending[topLevel];
    wake = !p.painted;
    AddPaintArea(p.paintAreas, windowArea);
    p.painted = true;
  }
  if (wake)
    impl->Wake();
}

void CXPresenter::WindowLayered(HWND hwnd, BYTE alpha)
{
  impl->Note(hwnd, [&](Impl::Pending &p) {
    p.alphaChanged = true;
    p.alpha = alpha;
  });
}

void CXPresenter::CaptureChanged(HWND)
{
  if (!impl->connected.load())
    return;
  {
    std::lock_guard<std::mutex> guard(impl->lock);
    impl->captureChanged = true;
  }
  impl->Wake();
}

void CXPresenter::CursorChanged(HCURSOR cursor)
{
  if (!impl->connected.load())
    return;
  {
    std::lock_guard<std::mutex> guard(impl->lock);
    impl->cursorChanged = true;
    impl->cursor = cursor;
  }
  impl->Wake();
}

void CXPresenter::DropTargetsChanged(HWND topLevel)
{
  impl->Note(topLevel, [](Impl::Pending &p) { p.dropsChanged = true; });
}

bool CXPresenter::BeginOutgoingDrag(const user::OutgoingDrag &drag)
{
  Impl *d = impl.get();
  return d->CallOnThread<bool>(
      [d, drag] {
        // The drag's window: the active one where X shows it, else any shown.
        Window source = 0;
        auto active = d->shown.find(GetForegroundWindow());
        if (active != d->shown.end() && active->second.viewable)
          source = active->second.xid;
        for (const auto &[hwnd, s] : d->shown)
          if (!source && s.viewable)
            source = s.xid;
        if (!source || !d->xdnd->BeginOutgoing(drag, source))
          return false;
        d->UpdateGrab();
        if (d->grabbed == source)
          return true;
        // Without the pointer the drag cannot leave our windows.
        d->xdnd->EndOutgoing();
        d->UpdateGrab();
        return false;
      },
      false);
}

DWORD CXPresenter::OutgoingDragOver(POINT screenPoint, DWORD effect)
{
  Impl *d = impl.get();
  d->Post([d, screenPoint, effect] { d->xdnd->OutgoingOver(screenPoint, effect); });
  return d->xdnd->OutgoingAccepted();
}

void CXPresenter::OutgoingDragLeave()
{
  Impl *d = impl.get();
  d->Post([d] { d->xdnd->OutgoingLeave(); });
}

DWORD CXPresenter::OutgoingDrop()
{
  Impl *d = impl.get();
  if (!d->connected.load())
    return 0;
  d->Post([d] { d->xdnd->OutgoingDrop(); });
  // The thread's own deadline ends the wait first; this one only guards against a lost display.
  return d->xdnd->WaitOutgoingFinished(std::chrono::milliseconds(kDragAnswerMs + 1000));
}

void CXPresenter::EndOutgoingDrag()
{
  Impl *d = impl.get();
  d->CallOnThread<bool>(
      [d] {
        d->xdnd->EndOutgoing();
        d->UpdateGrab();
        return true;
      },
      false);
}

bool CXPresenter::Sync(DWORD timeoutMs)
{
  std::unique_lock<std::mutex> guard(impl->lock);
  const uint64_t target = ++impl->requested;
  guard.unlock();
  impl->Wake();
  guard.lock();
  return impl->completedChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                         [&] { return impl->completed >= target; });
}

unsigned long CXPresenter::XWindowOf(HWND hwnd) const
{
  std::lock_guard<std::mutex> guard(impl->publishedLock);
  auto it = impl->published.find(hwnd);
  return it == impl->published.end() ? 0 : it->second;
}

bool CXPresenter::IsConnected() const
{
  return impl->connected.load();
}

} // namespace aur::platform::display
