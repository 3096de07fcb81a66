#include "x_clipboard.h"

#include "errhandlingapi.h"
#include "platform/user/clipboard_share.h"
#include "selection_formats.h"
#include "winuser.h"
#include "x_errors.h"
#include "x_selection_reader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <errno.h>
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
#include <X11/extensions/Xfixes.h>

namespace aur::platform::display {

namespace {

using Clock = std::chrono::steady_clock;

// Answers larger than this go in INCR steps of this size.
constexpr size_t kIncrStep = 64 * 1024;
// An INCR transfer whose reader stops taking the steps is dropped after this long.
constexpr auto kTransferIdle = std::chrono::seconds(10);

struct Atoms
{
  Atom clipboard{0};
  Atom targets{0};
  Atom timestamp{0};
  Atom incr{0};
  Atom utf8String{0};
  Atom text{0};
  Atom textPlainUtf8{0};
  Atom textPlain{0};
  Atom textHtml{0};
  Atom uriList{0};
  Atom stamp{0}; // on our own window, for the server's time

  void Intern(Display *display)
  {
    clipboard = XInternAtom(display, "CLIPBOARD", False);
    targets = XInternAtom(display, "TARGETS", False);
    timestamp = XInternAtom(display, "TIMESTAMP", False);
    incr = XInternAtom(display, "INCR", False);
    utf8String = XInternAtom(display, "UTF8_STRING", False);
    text = XInternAtom(display, "TEXT", False);
    textPlainUtf8 = XInternAtom(display, "text/plain;charset=utf-8", False);
    textPlain = XInternAtom(display, "text/plain", False);
    textHtml = XInternAtom(display, "text/html", False);
    uriList = XInternAtom(display, "text/uri-list", False);
    stamp = XInternAtom(display, "AUR_CLIPBOARD_TIME", False);
  }
};

Window MakeWindow(Display *display)
{
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  return XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                       CWEventMask, &attributes);
}

} // namespace

struct CXClipboard::Impl
{
  struct Transfer
  {
    Window requestor{0};
    Atom property{0};
    Atom type{0};
    std::string data;
    size_t offset{0};
    Clock::time_point last;
  };

  // --- The serving connection, used on the thread alone after Open.
  Display *display{nullptr};
  Window window{0};
  Atoms atoms;
  bool hasFixes{false};
  int fixesEvent{0};
  UINT htmlFormat{0};
  Time ownedSince{0};
  std::vector<Transfer> transfers;
  bool lost{false};

  int wakeFd{-1};
  std::thread thread;
  std::mutex lock;
  std::condition_variable claimed;
  bool claimRequested{false};
  uint64_t claimsAsked{0};
  uint64_t claimsMade{0};
  bool ended{false}; // the thread stopped (the connection was lost): nothing is claimed
  bool stopping{false};
  std::atomic<bool> owned{false};
  // Counts the owner changes XFIXES told of: what was read of the owner's targets is old then.
  std::atomic<uint64_t> ownerChanges{0};

  // --- The reading connection, used by the program's threads one at a time.
  std::mutex readLock;
  std::string displayName;
  std::unique_ptr<CSelectionReader> reader;
  Atoms readerAtoms;
  Window cachedOwner{0};
  uint64_t cachedChanges{~uint64_t(0)};
  std::vector<Atom> cachedTargets;
  bool cachedTimedOut{false};

  ~Impl()
  {
    if (display && !lost) {
      RemoveOurs(display);
      XCloseDisplay(display);
    }
    if (wakeFd >= 0)
      close(wakeFd);
  }

  static void OnServingLost(Display *, void *self) { static_cast<Impl *>(self)->lost = true; }

  void Wake()
  {
    const uint64_t one = 1;
    ssize_t written;
    do
      written = write(wakeFd, &one, sizeof(one));
    while (written < 0 && errno == EINTR);
  }

  // --- The thread: owning the selection and answering for it.

  void Run()
  {
    while (!lost) {
      DrainEvents();
      pollfd fds[2] = {{wakeFd, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
      if (poll(fds, 2, transfers.empty() ? -1 : 1000) < 0 && errno != EINTR)
        break;
      if (fds[0].revents & POLLIN) {
        uint64_t count;
        (void)!read(wakeFd, &count, sizeof(count));
      }
      bool claim = false;
      bool stop = false;
      uint64_t asked = 0;
      {
        std::lock_guard<std::mutex> guard(lock);
        claim = claimRequested;
        asked = claimsAsked;
        stop = stopping;
      }
      if (stop)
        break;
      if (claim && !lost)
        TakeSelection();
      if (claim) {
        std::lock_guard<std::mutex> guard(lock);
        // A claim asked for meanwhile is made on the next round.
        claimRequested = claimsAsked != asked;
        claimsMade = asked;
        claimed.notify_all();
      }
      if (!lost)
        DrainEvents();
      const auto now = Clock::now();
      std::erase_if(transfers, [&](const Transfer &t) { return now - t.last > kTransferIdle; });
    }
    owned = false;
    std::lock_guard<std::mutex> guard(lock);
    ended = true;
    claimed.notify_all();
  }

  void DrainEvents()
  {
    while (!lost && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      Handle(event);
    }
  }

  // The server's time now, as a property change on our window tells it.
  Time ServerTime()
  {
    XChangeProperty(display, window, atoms.stamp, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display, window, PropertyChangeMask, &event);
    return event.xproperty.time;
  }

  void TakeSelection()
  {
    const Time now = ServerTime();
    XSetSelectionOwner(display, atoms.clipboard, window, now);
    const bool ours = XGetSelectionOwner(display, atoms.clipboard) == window;
    ownedSince = now;
    owned = ours;
  }

  void Handle(XEvent &event)
  {
    if (hasFixes && event.type == fixesEvent + XFixesSelectionNotify) {
      const auto &e = reinterpret_cast<const XFixesSelectionNotifyEvent &>(event);
      if (e.selection != atoms.clipboard)
        return;
      ++ownerChanges;
      if (e.owner != window && !Superseded()) {
        owned = false;
        user::ClipboardTakenByOther();
      }
      return;
    }
    switch (event.type) {
    case SelectionRequest:
      Answer(event.xselectionrequest);
      break;
    case SelectionClear:
      if (event.xselectionclear.selection == atoms.clipboard && event.xselectionclear.window == window &&
          !Superseded()) {
        owned = false;
        // With XFIXES its notification tells of the new owner.
        if (!hasFixes)
          user::ClipboardTakenByOther();
      }
      break;
    case PropertyNotify:
      if (event.xproperty.window != window && event.xproperty.state == PropertyDelete)
        NextStep(event.xproperty.window, event.xproperty.atom);
      break;
    default:
      break;
    }
  }

  // Another client's change of owner that a claim of ours followed (made or still to be made)
  // is no news: the program's clipboard keeps what it claimed with. The notifications come in
  // the server's order, so the owner now tells which came last.
  bool Superseded()
  {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (claimRequested)
        return true;
    }
    return XGetSelectionOwner(display, atoms.clipboard) == window;
  }

  std::vector<Atom> Targets()
  {
    std::vector<Atom> list{atoms.targets, atoms.timestamp};
    const std::vector<UINT> formats = user::ClipboardFormatsForOther();
    auto has = [&](UINT format) {
      return std::find(formats.begin(), formats.end(), format) != formats.end();
    };
    const bool text = has(CF_UNICODETEXT) || has(CF_TEXT) || has(CF_OEMTEXT);
    for (UINT format : {UINT(CF_UNICODETEXT), htmlFormat, UINT(CF_HDROP)})
      if (format && (format == CF_UNICODETEXT ? text : has(format)))
        for (const std::string &type : TypesOfFormat(format, htmlFormat))
          list.push_back(XInternAtom(display, type.c_str(), False));
    return list;
  }

  // The program's clipboard in the form of a target, with the type to give it.
  std::optional<std::string> Export(Atom target, Atom &type)
  {
    char *name = XGetAtomName(display, target);
    if (!name)
      return std::nullopt;
    const std::string typeName = name;
    XFree(name);
    const UINT format = FormatOfType(typeName, htmlFormat);
    if (!format)
      return std::nullopt;
    std::optional<std::string> block = user::ClipboardBytesForOther(format);
    std::string answerType;
    std::optional<std::string> data =
        block ? BlockToType(format, *block, typeName, htmlFormat, answerType) : std::nullopt;
    if (data)
      type = XInternAtom(display, answerType.c_str(), False);
    return data;
  }

  void Answer(const XSelectionRequestEvent &request)
  {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    // Clients older than ICCCM 2 name no property: the target's name serves.
    const Atom property = request.property != None ? request.property : request.target;
    const bool current = request.time == CurrentTime || request.time >= ownedSince;
    if (request.selection == atoms.clipboard && owned && current) {
      if (request.target == atoms.targets) {
        const std::vector<Atom> list = Targets();
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(list.data()), static_cast<int>(list.size()));
        reply.property = property;
      } else if (request.target == atoms.timestamp) {
        const long stamp = static_cast<long>(ownedSince);
        XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&stamp), 1);
        reply.property = property;
      } else {
        Atom type = 0;
        if (std::optional<std::string> data = Export(request.target, type)) {
          Send(request.requestor, property, type, std::move(*data));
          reply.property = property;
        }
      }
    }
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent *>(&reply));
    XFlush(display);
  }

  void Send(Window requestor, Atom property, Atom type, std::string data)
  {
    if (data.size() <= kIncrStep) {
      XChangeProperty(display, requestor, property, type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char *>(data.data()), static_cast<int>(data.size()));
      return;
    }
    // The reader deletes the INCR property to ask for the first step, and each step for the next.
    XSelectInput(display, requestor, PropertyChangeMask);
    const long size = static_cast<long>(data.size());
    XChangeProperty(display, requestor, property, atoms.incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&size), 1);
    std::erase_if(transfers,
                  [&](const Transfer &t) { return t.requestor == requestor && t.property == property; });
    transfers.push_back(Transfer{requestor, property, type, std::move(data), 0, Clock::now()});
  }

  void NextStep(Window requestor, Atom property)
  {
    auto it = std::find_if(transfers.begin(), transfers.end(), [&](const Transfer &t) {
      return t.requestor == requestor && t.property == property;
    });
    if (it == transfers.end())
      return;
    const size_t step = std::min(kIncrStep, it->data.size() - it->offset);
    XChangeProperty(display, requestor, property, it->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(it->data.data() + it->offset),
                    static_cast<int>(step));
    it->offset += step;
    it->last = Clock::now();
    // The empty step ends the transfer.
    if (step == 0) {
      transfers.erase(it);
      const bool more = std::any_of(transfers.begin(), transfers.end(),
                                    [&](const Transfer &t) { return t.requestor == requestor; });
      if (!more)
        XSelectInput(display, requestor, NoEventMask);
    }
    XFlush(display);
  }

  // --- Reading another owner's clipboard (readLock held).

  bool EnsureReader()
  {
    if (!reader)
      reader = std::make_unique<CSelectionReader>(displayName, "AUR_CLIPBOARD_", kAnswerTimeoutMs);
    bool reopened = false;
    if (!reader->Ensure(&reopened))
      return false;
    if (reopened) {
      readerAtoms.Intern(reader->Connection());
      cachedChanges = ~uint64_t(0);
    }
    return true;
  }

  using Got = CSelectionReader::Got;

  Got Convert(Atom target, std::string &bytes, Atom &type, int &format)
  {
    unsigned long got = 0;
    const Got result = reader->Convert(readerAtoms.clipboard, target, 0, bytes, got, format);
    type = got;
    return result;
  }

  // The owner's targets, read once per owner and change; false when there is none or it did
  // not answer.
  bool OwnerTargets(std::vector<Atom> &targets, bool &timedOut)
  {
    timedOut = false;
    if (!EnsureReader())
      return false;
    const Window owner = XGetSelectionOwner(reader->Connection(), readerAtoms.clipboard);
    if (owner == None || owner == window)
      return false;
    const uint64_t changes = ownerChanges.load();
    if (owner != cachedOwner || changes != cachedChanges || !hasFixes) {
      cachedTargets.clear();
      std::string bytes;
      Atom type = 0;
      int format = 0;
      const Got got = Convert(readerAtoms.targets, bytes, type, format);
      if (got == Got::Data && format == 32) {
        const auto *items = reinterpret_cast<const long *>(bytes.data());
        for (size_t i = 0; i < bytes.size() / sizeof(long); ++i)
          cachedTargets.push_back(static_cast<Atom>(items[i]));
      }
      cachedOwner = owner;
      cachedChanges = changes;
      cachedTimedOut = got == Got::TimedOut;
      if (cachedTimedOut)
        cachedTargets.clear();
    }
    // An owner that did not answer is asked again only once it changed.
    timedOut = cachedTimedOut;
    targets = cachedTargets;
    return !targets.empty();
  }

  static bool Has(const std::vector<Atom> &targets, Atom target)
  {
    return std::find(targets.begin(), targets.end(), target) != targets.end();
  }

  // The target to read a format as, 0 when the owner offers none of its forms.
  Atom TargetFor(const std::vector<Atom> &targets, UINT format)
  {
    for (const std::string &type : TypesOfFormat(format, htmlFormat)) {
      const Atom atom = XInternAtom(reader->Connection(), type.c_str(), False);
      if (Has(targets, atom))
        return atom;
    }
    return 0;
  }
};

std::shared_ptr<CXClipboard> CXClipboard::Open(const std::string &displayName, std::string *error)
{
  auto fail = [&](const std::string &why) -> std::shared_ptr<CXClipboard> {
    if (error)
      *error = why;
    return nullptr;
  };
  XInitThreads();
  InstallErrorHandlers();
  auto impl = std::make_unique<Impl>();
  impl->displayName = displayName;
  impl->display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
  if (!impl->display)
    return fail("cannot open the X display \"" + std::string(XDisplayName(displayName.c_str())) + "\"");
  AddOurs(impl->display);
  XSetIOErrorExitHandler(impl->display, &Impl::OnServingLost, impl.get());
  impl->atoms.Intern(impl->display);
  impl->window = MakeWindow(impl->display);
  int fixesError = 0;
  impl->hasFixes = XFixesQueryExtension(impl->display, &impl->fixesEvent, &fixesError);
  if (impl->hasFixes)
    XFixesSelectSelectionInput(impl->display, impl->window, impl->atoms.clipboard,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  XSync(impl->display, False);
  impl->htmlFormat = RegisterClipboardFormatW(L"HTML Format");
  impl->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->wakeFd < 0)
    return fail(std::string("eventfd: ") + strerror(errno));
  // What another client copied before the program started is the clipboard's.
  if (XGetSelectionOwner(impl->display, impl->atoms.clipboard) != None)
    user::ClipboardTakenByOther();
  Impl *raw = impl.get();
  std::shared_ptr<CXClipboard> clipboard(new CXClipboard(std::move(impl)));
  raw->thread = std::thread([raw] { raw->Run(); });
  return clipboard;
}

CXClipboard::CXClipboard(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

CXClipboard::~CXClipboard()
{
  {
    std::lock_guard<std::mutex> guard(impl->lock);
    impl->stopping = true;
  }
  impl->Wake();
  if (impl->thread.joinable())
    impl->thread.join();
}

void CXClipboard::Claim()
{
  std::unique_lock<std::mutex> guard(impl->lock);
  impl->claimRequested = true;
  const uint64_t ticket = ++impl->claimsAsked;
  guard.unlock();
  impl->Wake();
  // The claim is made before the program goes on, so that other clients see the program's
  // changes in the order it made them (a paste through another client of ours right after).
  guard.lock();
  impl->claimed.wait_for(guard, std::chrono::milliseconds(kClaimWaitMs),
                         [&] { return impl->ended || impl->claimsMade >= ticket; });
}

std::vector<UINT> CXClipboard::OtherFormats()
{
  std::lock_guard<std::mutex> guard(impl->readLock);
  std::vector<Atom> targets;
  bool timedOut = false;
  std::vector<UINT> formats;
  if (!impl->OwnerTargets(targets, timedOut))
    return formats;
  for (UINT format : {UINT(CF_UNICODETEXT), impl->htmlFormat, UINT(CF_HDROP)})
    if (format && impl->TargetFor(targets, format))
      formats.push_back(format);
  return formats;
}

std::optional<std::string> CXClipboard::OtherData(UINT format)
{
  std::lock_guard<std::mutex> guard(impl->readLock);
  std::vector<Atom> targets;
  bool timedOut = false;
  if (!impl->OwnerTargets(targets, timedOut)) {
    if (timedOut)
      SetLastError(ERROR_TIMEOUT);
    return std::nullopt;
  }
  const Atom target = impl->TargetFor(targets, format);
  if (!target)
    return std::nullopt;
  std::string bytes;
  Atom type = 0;
  int bits = 0;
  switch (impl->Convert(target, bytes, type, bits)) {
  case Impl::Got::TimedOut:
    SetLastError(ERROR_TIMEOUT);
    return std::nullopt;
  case Impl::Got::Refused:
    return std::nullopt;
  case Impl::Got::Data:
    break;
  }
  if (bits != 8)
    return std::nullopt;
  // An owner may answer a text target in Latin-1 whatever was asked.
  const Atom named = type == XA_STRING ? XA_STRING : target;
  char *name = XGetAtomName(impl->reader->Connection(), named);
  if (!name)
    return std::nullopt;
  const std::string typeName = name;
  XFree(name);
  return TypeToBlock(format, typeName, bytes, impl->htmlFormat);
}

unsigned long CXClipboard::OwnerWindow() const
{
  return impl->window;
}

bool CXClipboard::OwnsSelection() const
{
  return impl->owned.load();
}

} // namespace aur::platform::display
