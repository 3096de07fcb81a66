/*
 * Keeps a list of notification icons and carries events and pictures between their X windows and
 * their owners. Callers on other threads hand closures to Impl::Call, which queues them and waits;
 * Run takes them in turn with X events, timers and the tooltip's messages, on one thread. ShowIcon
 * fills an entry and Dock sends the request, but the entry counts as docked when ReparentNotify
 * says so. Handle turns events into painting, hover tips and messages posted to the owner. The
 * lock covers the work queue, stop and the parts of the list that XWindowOf and IsDocked read from
 * outside.
 */
#include "x_tray.h"

#include "commctrl.h"
#include "platform/gdi/dib_section.h"
#include "platform/gdi/tooltip_window.h"
#include "platform/user/input_injection.h"
#include "x_errors.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <errno.h>
#include <functional>
#include <future>
#include <mutex>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Xlib's macros (None, Bool, Status ...) would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace aur::platform::display {

namespace {

constexpr long kIconEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                EnterWindowMask | LeaveWindowMask | StructureNotifyMask;
constexpr long kSystemTrayRequestDock = 0;
constexpr long kXEmbedMapped = 1;
// A request the thread did not answer in this time answers false.
constexpr auto kRequestBound = std::chrono::seconds(5);
constexpr int kDefaultSide = 24;
// How long the pointer rests on an icon before its tip shows, and how far below it the tip goes.
constexpr auto kTipDelay = std::chrono::milliseconds(500);
constexpr int kTipBelowPointer = 20;
// While a tip is shown the thread also runs its window's messages, this often at least.
constexpr int kTipPumpMs = 50;

// One entry, found by owner and id or by its X window. The window is 0 until Dock first makes it,
// and again after the server destroyed it, while the entry itself stays. The icon handle belongs
// to the entry and is destroyed when it is replaced, forgotten or left over at the end.
struct Icon
{
  HWND owner{nullptr};
  UINT id{0};
  UINT callbackMessage{0};
  HICON icon{nullptr};
  std::wstring tip;
  Window window{0};
  bool docked{false};
  int width{kDefaultSide};
  int height{kDefaultSide};
  // The last left press, for double clicks.
  Time lastPress{0};
  int lastX{0};
  int lastY{0};
  bool lastWasDouble{false};
};

} // namespace

struct CXTray::Impl
{
  Display *display{nullptr};
  int screen{0};
  Window root{0};
  Atom selection{0};
  Atom opcode{0};
  Atom manager{0};
  Atom xembedInfo{0};
  Atom netWmName{0};
  Atom utf8String{0};
  Window tray{0};
  int wake{-1};
  std::thread thread;
  // Set by Xlib when the connection broke: no X call is made after it.
  bool lost{false};

  mutable std::mutex lock;
  std::deque<std::function<void()>> work;
  bool stop{false};
  // Read by other threads under the lock; changed only by the thread.
  std::vector<Icon> icons;

  // The tip of the icon the pointer rests on: a tooltip window of the thread's own, made when
  // the pointer has rested for kTipDelay and destroyed when it leaves, clicks or the icon goes.
  Window hoverWindow{0};
  bool hoverPending{false};
  std::chrono::steady_clock::time_point hoverDue;
  POINT hoverAt{};
  // A click hides the tip until the pointer leaves the icon.
  bool tipSuppressed{false};
  HWND tipWindow{nullptr};
  Window tipFor{0};

  ~Impl()
  {
    for (Icon &icon : icons)
      if (icon.icon)
        DestroyIcon(icon.icon);
  }

  // Runs fn on the thread and answers its result, false when the thread did not answer.
  bool Call(std::function<bool()> fn)
  {
    // Shared with the queued job, which may still run after the caller gave up waiting and must
    // then have a promise to set. For the same reason fn must not hold references to the caller's
    // locals. Calling this from the thread itself would wait out the whole bound, since that
    // thread is what runs the job.
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = done->get_future();
    {
      std::lock_guard<std::mutex> guard(lock);
      if (stop)
        return false;
      work.push_back([this, fn = std::move(fn), done] { done->set_value(!lost && fn()); });
    }
    // The eventfd keeps its count, so a write that falls between Run taking the jobs and its poll
    // still ends that poll.
    const uint64_t one = 1;
    (void)!write(wake, &one, sizeof one);
    if (answer.wait_for(kRequestBound) != std::future_status::ready)
      return false;
    return answer.get();
  }

  Icon *Find(HWND owner, UINT id)
  {
    for (Icon &icon : icons)
      if (icon.owner == owner && icon.id == id)
        return &icon;
    return nullptr;
  }
  Icon *FindWindow(Window window)
  {
    for (Icon &icon : icons)
      if (icon.window == window)
        return &icon;
    return nullptr;
  }

  // --- The thread's side.

  void FindTray()
  {
    // With the server grabbed the tray cannot go away between the two calls; otherwise its
    // DestroyNotify could be missed and tray would keep a dead window.
    XGrabServer(display);
    tray = XGetSelectionOwner(display, selection);
    if (tray)
      XSelectInput(display, tray, StructureNotifyMask);
    XUngrabServer(display);
    XFlush(display);
  }

  // Makes the window as a child of the root and leaves it unmapped: the mapped flag in
  // _XEMBED_INFO asks the tray to map it once it is embedded. The window field is written under
  // the lock because XWindowOf reads it from other threads.
  void MakeWindow(Icon &icon)
  {
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = ParentRelative;
    attributes.event_mask = kIconEventMask;
    const Window window = XCreateWindow(display, root, 0, 0, kDefaultSide, kDefaultSide, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
    {
      std::lock_guard<std::mutex> guard(lock);
      icon.window = window;
    }
    const long info[2] = {0, kXEmbedMapped};
    XChangeProperty(display, icon.window, xembedInfo, xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(info), 2);
    XClassHint hint{};
    char name[] = "aur-tray-icon";
    hint.res_name = name;
    hint.res_class = name;
    XSetClassHint(display, icon.window, &hint);
    XSizeHints size{};
    size.flags = PMinSize | PBaseSize;
    size.min_width = size.min_height = 16;
    size.base_width = size.base_height = kDefaultSide;
    XSetWMNormalHints(display, icon.window, &size);
    SetTip(icon);
  }

  // Writes the tip as the window's title, in UTF-8. A unit becomes up to three bytes: 0x20AC gives
  // E2 82 AC, and a surrogate half gives none.
  void SetTip(const Icon &icon)
  {
    std::string utf8;
    for (wchar_t c : icon.tip) {
      const uint32_t u = static_cast<uint32_t>(c) & 0xFFFF;
      if (u < 0x80) {
        utf8 += static_cast<char>(u);
      } else if (u < 0x800) {
        utf8 += static_cast<char>(0xC0 | (u >> 6));
        utf8 += static_cast<char>(0x80 | (u & 0x3F));
      } else if (u < 0xD800 || u > 0xDFFF) {
        utf8 += static_cast<char>(0xE0 | (u >> 12));
        utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (u & 0x3F));
      }
    }
    XChangeProperty(display, icon.window, netWmName, utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(utf8.data()), static_cast<int>(utf8.size()));
    XStoreName(display, icon.window, utf8.c_str());
  }

  // True means the request was sent, not that the tray took the icon; docked is set later by
  // ReparentNotify. The window is made even without a tray, so it is ready when TrayArrived calls
  // this again.
  bool Dock(Icon &icon)
  {
    if (!icon.window)
      MakeWindow(icon);
    if (!tray)
      return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = tray;
    event.xclient.message_type = opcode;
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = kSystemTrayRequestDock;
    event.xclient.data.l[2] = static_cast<long>(icon.window);
    XSendEvent(display, tray, False, NoEventMask, &event);
    XSync(display, False);
    return true;
  }

  // Releases what the entry holds but leaves it in the list; callers erase it afterwards under the
  // lock. The hover state goes first, since it names the window about to be destroyed.
  void Forget(Icon &icon)
  {
    if (icon.window && icon.window == hoverWindow)
      EndHover();
    if (icon.window)
      XDestroyWindow(display, icon.window);
    if (icon.icon)
      DestroyIcon(icon.icon);
    icon.icon = nullptr;
  }

  // The tray went away: the icons that survive it (saved to the root) hide until the next one.
  void TrayGone()
  {
    tray = 0;
    EndHover();
    std::lock_guard<std::mutex> guard(lock);
    for (Icon &icon : icons) {
      icon.docked = false;
      if (icon.window)
        XUnmapWindow(display, icon.window);
    }
  }

  void TrayArrived()
  {
    FindTray();
    if (!tray)
      return;
    // A tray that replaces one that went away: the icons it kept on the root go there.
    for (Icon &icon : icons)
      Dock(icon);
  }

  // The icon over what the tray shows behind it; the button face when that cannot be read.
  void Paint(Icon &icon)
  {
    if (!icon.window || !icon.docked || icon.width <= 0 || icon.height <= 0)
      return;
    const int w = icon.width;
    const int h = icon.height;
    // Clearing paints the inherited background over the old icon, and the image is read after
    // that; otherwise a new icon would be drawn on top of the last one.
    XClearWindow(display, icon.window);
    XImage *behind = XGetImage(display, icon.window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                               AllPlanes, ZPixmap);
    void *bits = nullptr;
    HBITMAP canvas = aur::platform::gdi::CreateTopDownDibSection(nullptr, w, h, &bits);
    if (!canvas) {
      if (behind)
        XDestroyImage(behind);
      return;
    }
    auto *pixels = static_cast<uint32_t *>(bits);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // A COLORREF has red in the low byte, the pixels have it in the high one: red 240, green
        // 239, blue 238 is 0xEEEFF0 there and 0xF0EFEE here.
        uint32_t rgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
        if (behind)
          rgb = static_cast<uint32_t>(XGetPixel(behind, x, y)) & 0xFFFFFF;
        pixels[y * w + x] = rgb;
      }
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, canvas);
    // The icon is drawn as a centred square: in a window of 30 by 24 it is 24 wide and starts at x
    // 3.
    const int side = std::min(w, h);
    if (icon.icon)
      DrawIconEx(dc, (w - side) / 2, (h - side) / 2, icon.icon, side, side, 0, nullptr, DI_NORMAL);
    // GDI may still hold back drawing; it must be in the bitmap before the loop below reads pixels
    // directly.
    GdiFlush();
    SelectObject(dc, old);
    DeleteDC(dc);
    XImage *image = behind;
    if (!image) {
      Visual *visual = DefaultVisual(display, screen);
      image = XCreateImage(display, visual, static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0,
                           nullptr, static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
      // XDestroyImage frees the data along with the image, so it has to come from calloc or
      // malloc.
      if (image)
        image->data = static_cast<char *>(calloc(static_cast<size_t>(image->bytes_per_line) * h, 1));
    }
    if (image && image->data) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          XPutPixel(image, x, y, pixels[y * w + x] & 0xFFFFFF);
      GC gc = XCreateGC(display, icon.window, 0, nullptr);
      XPutImage(display, icon.window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(w),
                static_cast<unsigned>(h));
      XFreeGC(display, gc);
    }
    if (image)
      XDestroyImage(image);
    DeleteObject(canvas);
    XFlush(display);
  }

  void HideTip()
  {
    if (tipWindow)
      DestroyWindow(tipWindow);
    tipWindow = nullptr;
    tipFor = 0;
  }

  void EndHover()
  {
    HideTip();
    hoverWindow = 0;
    hoverPending = false;
    tipSuppressed = false;
  }

  // The pointer entered or moved on an icon: the tip shows once it rests there.
  void Hover(const Icon &icon, int rootX, int rootY)
  {
    if (hoverWindow != icon.window) {
      EndHover();
      hoverWindow = icon.window;
    }
    // A movement starts the delay again: moves at 0 and 300 ms show the tip at 800 ms. While a tip
    // is shown or held back by a click, just the position is updated.
    hoverAt = POINT{rootX, rootY};
    if (tipWindow || tipSuppressed)
      return;
    hoverPending = true;
    hoverDue = std::chrono::steady_clock::now() + kTipDelay;
  }

  // The result points into text, so the string must outlive its use. tipWindow must be set before
  // the call; together with uId it names the tool, so ShowTip and TipChanged reach the same one.
  TTTOOLINFOW TipTool(const std::wstring &text) const
  {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    tool.hwnd = tipWindow;
    tool.uId = 1;
    tool.lpszText = const_cast<LPWSTR>(text.c_str());
    return tool;
  }

  void ShowTip()
  {
    hoverPending = false;
    Icon *icon = FindWindow(hoverWindow);
    if (!icon || !icon->docked || icon->tip.empty())
      return;
    gdi::RegisterTooltipWindowClass();
    tipWindow =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0,
                        0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!tipWindow)
      return;
    tipFor = icon->window;
    TTTOOLINFOW tool = TipTool(icon->tip);
    SendMessageW(tipWindow, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tipWindow, TTM_TRACKPOSITION, 0, MAKELPARAM(hoverAt.x, hoverAt.y + kTipBelowPointer));
    SendMessageW(tipWindow, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    PumpTip();
  }

  // The icon's tip changed: a shown tip takes the new text, or goes when there is none.
  void TipChanged(const Icon &icon)
  {
    if (!tipWindow || tipFor != icon.window)
      return;
    if (icon.tip.empty()) {
      HideTip();
      return;
    }
    TTTOOLINFOW tool = TipTool(icon.tip);
    SendMessageW(tipWindow, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    PumpTip();
  }

  void PumpTip()
  {
    if (!tipWindow)
      return;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    UpdateWindow(tipWindow);
  }

  // The wait in ms until the thread has something to do by itself: -1, without end, when no tip is
  // shown or due; 50 with a tip shown; 120 when one is due in 120 ms. An overdue tip gives 0,
  // since a negative value would wait forever.
  int PollTimeout()
  {
    int timeout = tipWindow ? kTipPumpMs : -1;
    if (hoverPending) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(hoverDue - std::chrono::steady_clock::now());
      const int due = static_cast<int>(std::max<long long>(0, left.count()));
      timeout = timeout < 0 ? due : std::min(timeout, due);
    }
    return timeout;
  }

  void RunTimers()
  {
    if (hoverPending && std::chrono::steady_clock::now() >= hoverDue)
      ShowTip();
    PumpTip();
  }

  // Posts the mouse message to the icon's owner, with the cursor where the click was; an icon
  // whose owner is gone leaves the tray.
  void Post(Icon &icon, UINT message, int rootX, int rootY)
  {
    user::InjectMouseMove(POINT{rootX, rootY});
    // After this branch the reference is dead, because the entry it names is erased. Callers
    // therefore must not touch the icon once Post has returned.
    if (!IsWindow(icon.owner)) {
      Forget(icon);
      std::lock_guard<std::mutex> guard(lock);
      std::erase_if(icons, [&](const Icon &i) { return &i == &icon; });
      return;
    }
    if (icon.callbackMessage)
      PostMessageW(icon.owner, icon.callbackMessage, icon.id, static_cast<LPARAM>(message));
  }

  void OnButton(Icon &icon, const XButtonEvent &e, bool down)
  {
    UINT message = 0;
    switch (e.button) {
    case Button1:
      if (!down) {
        message = WM_LBUTTONUP;
        break;
      }
      {
        const int dx = std::abs(e.x_root - icon.lastX);
        const int dy = std::abs(e.y_root - icon.lastY);
        // A double click needs a second press in time and within half the system's double-click
        // area. With 500 ms allowed, presses on one spot at 1000, 1300 and 1500 ms give down,
        // double, down: the third follows a double, so it starts a new pair. A lastPress of 0
        // means no press yet.
        const bool twice =
            !icon.lastWasDouble && icon.lastPress != 0 && e.time - icon.lastPress <= GetDoubleClickTime() &&
            dx <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 && dy <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        message = twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        icon.lastWasDouble = twice;
        icon.lastPress = e.time;
        icon.lastX = e.x_root;
        icon.lastY = e.y_root;
      }
      break;
    case Button2:
      message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      break;
    case Button3:
      message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      break;
    default:
      return;
    }
    Post(icon, message, e.x_root, e.y_root);
  }

  void Handle(XEvent &event)
  {
    if (event.type == ClientMessage && event.xclient.window == root &&
        event.xclient.message_type == manager && static_cast<Atom>(event.xclient.data.l[1]) == selection) {
      TrayArrived();
      return;
    }
    if (event.type == DestroyNotify && tray && event.xdestroywindow.window == tray) {
      TrayGone();
      return;
    }
    const Window window = event.xany.window;
    Icon *icon = FindWindow(window);
    if (!icon)
      return;
    switch (event.type) {
    case Expose:
      if (event.xexpose.count == 0)
        Paint(*icon);
      break;
    case ConfigureNotify:
      icon->width = event.xconfigure.width;
      icon->height = event.xconfigure.height;
      break;
    // A parent other than the root means a tray took the window; a return to the root, as when
    // that tray goes, clears the flag. The lock is there for IsDocked.
    case ReparentNotify: {
      std::lock_guard<std::mutex> guard(lock);
      icon->docked = event.xreparent.parent != root;
      break;
    }
    case MapNotify:
      Paint(*icon);
      break;
    case DestroyNotify:
      // Destroyed with a tray that kept no save-set: made again at the next dock.
      if (event.xdestroywindow.window == icon->window) {
        if (icon->window == hoverWindow)
          EndHover();
        std::lock_guard<std::mutex> guard(lock);
        icon->window = 0;
        icon->docked = false;
      }
      break;
    case EnterNotify:
      Hover(*icon, event.xcrossing.x_root, event.xcrossing.y_root);
      break;
    case LeaveNotify:
      // The tray's own grabs cross too; only the pointer really going counts.
      if (event.xcrossing.mode == NotifyNormal && event.xcrossing.detail != NotifyInferior)
        EndHover();
      break;
    case ButtonPress:
      // The press ends the tip and its timer; tipSuppressed lasts until EndHover, so moves after
      // the click do not bring the tip back.
      HideTip();
      hoverPending = false;
      tipSuppressed = true;
      [[fallthrough]];
    case ButtonRelease:
      OnButton(*icon, event.xbutton, event.type == ButtonPress);
      break;
    case MotionNotify:
      // Takes the queued moves into event one after another, so the owner gets a single
      // WM_MOUSEMOVE with the last position.
      while (XCheckTypedWindowEvent(display, window, MotionNotify, &event)) {
      }
      // Hover has to come before Post, which may erase the icon.
      Hover(*icon, event.xmotion.x_root, event.xmotion.y_root);
      Post(*icon, WM_MOUSEMOVE, event.xmotion.x_root, event.xmotion.y_root);
      break;
    default:
      break;
    }
  }

  static void OnConnectionLost(Display *, void *self) { static_cast<Impl *>(self)->lost = true; }

  void Run()
  {
    const int fd = ConnectionNumber(display);
    for (;;) {
      std::deque<std::function<void()>> jobs;
      {
        std::lock_guard<std::mutex> guard(lock);
        if (stop)
          break;
        // The jobs run without the lock, because some take it themselves and a std::mutex cannot
        // be locked twice by one thread.
        jobs.swap(work);
      }
      for (auto &job : jobs)
        job();
      // Xlib may already have read events into its own queue, and poll on the socket would not see
      // those, so the queue is emptied first.
      while (!lost && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        Handle(event);
      }
      // A descriptor of -1 is ignored by poll, so after the connection is lost the thread still
      // wakes for jobs and Call still gets its false.
      pollfd fds[2] = {{lost ? -1 : fd, POLLIN, 0}, {wake, POLLIN, 0}};
      if (poll(fds, 2, PollTimeout()) < 0 && errno != EINTR)
        break;
      // Reading sets the count back to 0, however many writes there were; without it poll would
      // keep returning at once.
      if (fds[1].revents & POLLIN) {
        uint64_t count = 0;
        (void)!read(wake, &count, sizeof count);
      }
      RunTimers();
    }
    // The tip's window is the thread's and goes with it.
    HideTip();
  }
};

CXTray::CXTray(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

std::shared_ptr<CXTray> CXTray::Open(const std::string &displayName, std::string *error)
{
  XInitThreads();
  InstallErrorHandlers();
  auto impl = std::make_unique<Impl>();
  impl->display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
  if (!impl->display) {
    if (error)
      *error = "cannot open the display " + displayName;
    return nullptr;
  }
  AddOurs(impl->display);
  XSetIOErrorExitHandler(impl->display, &Impl::OnConnectionLost, impl.get());
  Display *d = impl->display;
  impl->screen = DefaultScreen(d);
  impl->root = RootWindow(d, impl->screen);
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(impl->screen);
  impl->selection = XInternAtom(d, selection.c_str(), False);
  impl->opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
  impl->manager = XInternAtom(d, "MANAGER", False);
  impl->xembedInfo = XInternAtom(d, "_XEMBED_INFO", False);
  impl->netWmName = XInternAtom(d, "_NET_WM_NAME", False);
  impl->utf8String = XInternAtom(d, "UTF8_STRING", False);
  // MANAGER is sent to the root with StructureNotifyMask.
  XSelectInput(d, impl->root, StructureNotifyMask);
  // This comes after the root's events are selected, so a tray that appears in between is still
  // announced. It also comes before the thread starts, which from then on makes the X calls.
  impl->FindTray();
  impl->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->wake < 0) {
    if (error)
      *error = "no eventfd";
    XCloseDisplay(d);
    return nullptr;
  }
  Impl *raw = impl.get();
  impl->thread = std::thread([raw] { raw->Run(); });
  return std::shared_ptr<CXTray>(new CXTray(std::move(impl)));
}

CXTray::~CXTray()
{
  {
    std::lock_guard<std::mutex> guard(impl->lock);
    // From here Call refuses new work; once the thread is joined, the connection and the list can
    // be used from this one.
    impl->stop = true;
  }
  const uint64_t one = 1;
  (void)!write(impl->wake, &one, sizeof one);
  if (impl->thread.joinable())
    impl->thread.join();
  if (impl->lost) {
    close(impl->wake);
    return;
  }
  for (Icon &icon : impl->icons)
    if (icon.window)
      XDestroyWindow(impl->display, icon.window);
  XSync(impl->display, False);
  // The connection stays registered: Xlib may still report on it while it closes.
  XCloseDisplay(impl->display);
  close(impl->wake);
}

// True when the icon was painted in its tray or a dock request was sent. With no tray the answer
// is false, yet the entry is kept and docks when one arrives. An entry that has a window but is
// not docked asks again.
bool CXTray::ShowIcon(const user::NotifyIcon &given)
{
  HICON copy = given.icon;
  const bool ok = impl->Call([this, given, copy] {
    Impl &s = *impl;
    Icon *icon = s.Find(given.owner, given.id);
    if (!icon) {
      std::lock_guard<std::mutex> guard(s.lock);
      s.icons.push_back(Icon{});
      icon = &s.icons.back();
      icon->owner = given.owner;
      icon->id = given.id;
    }
    if (icon->icon && icon->icon != copy)
      DestroyIcon(icon->icon);
    icon->icon = copy;
    icon->callbackMessage = given.callbackMessage;
    const bool tipChanged = icon->tip != given.tip;
    icon->tip = given.tip;
    if (icon->window && tipChanged) {
      s.SetTip(*icon);
      s.TipChanged(*icon);
    }
    if (icon->window && icon->docked) {
      s.Paint(*icon);
      return true;
    }
    return s.Dock(*icon);
  });
  return ok;
}

void CXTray::RemoveIcon(HWND owner, UINT id)
{
  impl->Call([this, owner, id] {
    Impl &s = *impl;
    Icon *icon = s.Find(owner, id);
    if (!icon)
      return false;
    // Window and icon handle are released while the entry still exists; erasing it alone would
    // leave both behind.
    s.Forget(*icon);
    XFlush(s.display);
    std::lock_guard<std::mutex> guard(s.lock);
    std::erase_if(s.icons, [&](const Icon &i) { return i.owner == owner && i.id == id; });
    return true;
  });
}

// Answers from the list with no X call, so another thread may ask without going through Call. 0
// also stands for an entry whose window is not made yet or was destroyed with its tray.
unsigned long CXTray::XWindowOf(HWND owner, UINT id) const
{
  std::lock_guard<std::mutex> guard(impl->lock);
  for (const Icon &icon : impl->icons)
    if (icon.owner == owner && icon.id == id)
      return icon.window;
  return 0;
}

// Follows the reparent events, so it can still be false shortly after ShowIcon returned true.
bool CXTray::IsDocked(HWND owner, UINT id) const
{
  std::lock_guard<std::mutex> guard(impl->lock);
  for (const Icon &icon : impl->icons)
    if (icon.owner == owner && icon.id == id)
      return icon.docked;
  return false;
}

} // namespace aur::platform::display
