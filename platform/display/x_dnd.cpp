/*
 * Speaks the XDND protocol in both directions: it takes drags that other X clients bring over the
 * program's windows and carries the program's own drags to theirs. Handle sorts events to the two
 * sides, each of which holds at most one drag. An incoming position is put to our window, and its
 * answer comes back through the host's Poster before a status goes out; an outgoing position waits
 * for the target's status before the next one is sent. CheckTimes has to be called repeatedly
 * while a drag is on, because it ends the waits that nobody answers.
 */
#include "x_dnd.h"

#include "platform/user/drop_targets.h"
#include "selection_formats.h"
#include "x_selection_reader.h"

#include <algorithm>
#include <optional>
#include <vector>

// Xlib's macros (None, Bool, Status ...) would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace aur::platform::display {

namespace {

using Clock = std::chrono::steady_clock;

// The protocol's version we speak, and the oldest we take.
constexpr long kVersion = 5;
constexpr long kOldestVersion = 3;
// Nested windows deeper than this are not searched for an XdndAware one.
constexpr int kMaxDepth = 32;
// Types of an XdndTypeList beyond this many are not looked at.
constexpr unsigned long kMaxTypes = 64;

struct Atoms
{
  Atom aware, proxy, enter, position, status, leave, drop, finished, selection, typeList, copy, move, link,
      ask, targets;

  void Intern(Display *display)
  {
    // Names and fields are paired by index, so both lists must keep the same order, and the count
    // of 15 must change with them.
    const char *names[] = {"XdndAware",      "XdndProxy",     "XdndEnter",      "XdndPosition",
                           "XdndStatus",     "XdndLeave",     "XdndDrop",       "XdndFinished",
                           "XdndSelection",  "XdndTypeList",  "XdndActionCopy", "XdndActionMove",
                           "XdndActionLink", "XdndActionAsk", "TARGETS"};
    Atom out[15];
    XInternAtoms(display, const_cast<char **>(names), 15, False, out);
    Atom *fields[] = {&aware,     &proxy,    &enter, &position, &status, &leave, &drop,   &finished,
                      &selection, &typeList, &copy,  &move,     &link,   &ask,   &targets};
    for (int i = 0; i < 15; ++i)
      *fields[i] = out[i];
  }

  // XdndActionAsk and unknown actions give DROPEFFECT_NONE; OnPosition turns that into a copy,
  // while OnStatus takes it as a refusal.
  DWORD EffectOf(Atom action) const
  {
    if (action == copy)
      return DROPEFFECT_COPY;
    if (action == move)
      return DROPEFFECT_MOVE;
    if (action == link)
      return DROPEFFECT_LINK;
    return DROPEFFECT_NONE;
  }

  // One action is chosen when several bits are set, move before copy before link: DROPEFFECT_COPY
  // | DROPEFFECT_MOVE gives XdndActionMove.
  Atom ActionOf(DWORD effect) const
  {
    if (effect & DROPEFFECT_MOVE)
      return move;
    if (effect & DROPEFFECT_COPY)
      return copy;
    if (effect & DROPEFFECT_LINK)
      return link;
    return None;
  }
};

std::optional<std::string> AtomName(Display *display, Atom atom)
{
  // Atom 0 fills the unused type slots of an enter message, so it is skipped here.
  if (!atom)
    return std::nullopt;
  char *name = XGetAtomName(display, atom);
  if (!name)
    return std::nullopt;
  std::string text = name;
  XFree(name);
  return text;
}

// A window's 32-bit property as longs; empty when it is not there (or the window is gone).
std::vector<long> LongProperty(Display *display, Window window, Atom property, Atom type, unsigned long most)
{
  std::vector<long> values;
  Atom gotType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, static_cast<long>(most), False, type, &gotType,
                         &format, &count, &after, &data) == Success &&
      data && gotType == type && format == 32) {
    // Xlib returns format 32 items as C longs, which take 8 bytes each on 64-bit Linux, so they
    // must not be read as 32-bit integers.
    const auto *items = reinterpret_cast<const long *>(data);
    values.assign(items, items + count);
  }
  // Xlib can allocate a buffer even when the property has another type, so it is freed outside the
  // check above.
  if (data)
    XFree(data);
  return values;
}

} // namespace

struct CXdnd::Impl
{
  Display *display;
  Host &host;
  std::string displayName;
  // One limit for four waits: the reader's, a target's status, a target's finish, and our own
  // window's answer.
  unsigned answerMs;
  Window root{0};
  Atoms atoms{};
  unsigned htmlFormat{0};

  // --- Another client's drag over one of our windows.
  struct Incoming
  {
    Window source{0};
    Window ours{0};
    HWND topLevel{nullptr};
    long version{kVersion};
    std::shared_ptr<user::IncomingDrag> drag;
    // The time of the latest position or of the drop, for reading the data.
    std::shared_ptr<std::atomic<unsigned long>> time;
    // The point last put to the window; it is kept because XdndDrop carries no position.
    POINT point{};
    // A position handed to the window's thread and not yet answered, and the newest one that
    // came meanwhile (answered together).
    bool waiting{false};
    Clock::time_point waitingSince;
    bool positionQueued{false};
    POINT queuedPoint{};
    DWORD queuedAllowed{0};
    bool dropQueued{false};
  };
  std::optional<Incoming> incoming;
  // The reading connection, shared with the data objects (which may outlive a drag).
  struct Reader
  {
    std::mutex lock;
    CSelectionReader reader;
    Reader(const std::string &name, unsigned ms) : reader(name, "AUR_XDND_", ms) {}
  };
  std::shared_ptr<Reader> reader;

  // --- Our drag over another client's window.
  struct Outgoing
  {
    user::OutgoingDrag data;
    std::vector<Atom> types;
    Window source{0};
    Window target{0};
    Window sendTo{0}; // the target's proxy, or the target
    long version{kVersion};
    bool statusPending{false};
    Clock::time_point statusDeadline;
    bool positionQueued{false};
    POINT point{};
    Atom action{None};
    // The last position sent, with sentAction, lets Over skip repeats; -1, -1 stands for none, so
    // that the next move is sent even if the pointer has not moved.
    POINT sentPoint{-1, -1};
    Atom sentAction{None};
    bool dropped{false};
    // The button went up while a position was unanswered: the drop waits for the answer.
    bool dropWanted{false};
    Clock::time_point finishDeadline;
  };
  std::optional<Outgoing> outgoing;

  // Shared with the DoDragDrop thread.
  std::mutex lock;
  std::condition_variable changed;
  DWORD accepted{DROPEFFECT_NONE};
  bool finished{false};
  DWORD finishedEffect{DROPEFFECT_NONE};

  Impl(Display *d, Host &h, std::string name, unsigned ms)
      : display(d), host(h), displayName(std::move(name)), answerMs(ms)
  {
    root = DefaultRootWindow(display);
    atoms.Intern(display);
  }

  // Sends one protocol message. The two windows differ when the target has a proxy: the message is
  // delivered to the proxy, while its window field still names the real target. With an empty
  // event mask the server delivers it to the client that created the window. It is flushed at once
  // because the other side is waiting for it.
  void Send(Window to, Window windowField, Atom type, long l0, long l1, long l2, long l3, long l4)
  {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = windowField;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, to, False, NoEventMask, &event);
    XFlush(display);
  }

  // --- Incoming

  void OnEnter(const XClientMessageEvent &e)
  {
    const Window source = static_cast<Window>(e.data.l[0]);
    // The top byte is the source's version and bit 0 says that it has more than three types:
    // 0x05000001 is version 5 with an XdndTypeList to read. Without that bit the types are in the
    // message itself.
    const long version = (e.data.l[1] >> 24) & 0xFF;
    HWND top = host.WindowOf(e.window);
    if (!source || !top || version < kOldestVersion)
      return;
    // A new enter without a leave before it replaces the old drag, and the old window is still
    // told that its drag left.
    if (incoming)
      LeaveIncoming();
    std::vector<std::string> types;
    auto addType = [&](Atom atom) {
      if (auto name = AtomName(display, atom))
        types.push_back(*name);
    };
    if (e.data.l[1] & 1) {
      for (long atom : LongProperty(display, source, atoms.typeList, XA_ATOM, kMaxTypes))
        addType(static_cast<Atom>(atom));
    } else {
      for (int i = 2; i < 5; ++i)
        addType(static_cast<Atom>(e.data.l[i]));
    }
    Incoming in;
    in.source = source;
    in.ours = e.window;
    in.topLevel = top;
    in.version = std::min(version, kVersion);
    // Shared with the read function below, so that each later position or drop also moves the time
    // its next read uses.
    in.time = std::make_shared<std::atomic<unsigned long>>(0);
    in.drag = std::make_shared<user::IncomingDrag>();
    // Several types may stand for one format, so each format is listed once, in the source's
    // order. Types without a format are left out here, but their names stay in types.
    for (const std::string &type : types)
      if (const unsigned format = FormatOfType(type, htmlFormat))
        if (std::find(in.drag->formats.begin(), in.drag->formats.end(), format) == in.drag->formats.end())
          in.drag->formats.push_back(format);
    // Made at the first drag and kept for later ones.
    if (!reader)
      reader = std::make_shared<Reader>(displayName, answerMs);
    // The function holds shared pointers and copies rather than this, so it still works once the
    // drag is over. It goes through the type names for the format in order and reads the first one
    // the source offered; when that read fails, the others are not tried.
    in.drag->read = [reader = reader, types, time = in.time, html = htmlFormat,
                     selection = atoms.selection](UINT format) -> std::optional<std::string> {
      // The connection serves one conversion at a time, and data objects of different drags share
      // it.
      std::lock_guard<std::mutex> guard(reader->lock);
      if (!reader->reader.Ensure())
        return std::nullopt;
      for (const std::string &type : TypesOfFormat(format, html)) {
        if (std::find(types.begin(), types.end(), type) == types.end())
          continue;
        Display *d = reader->reader.Connection();
        std::string bytes;
        unsigned long gotType = 0;
        int bits = 0;
        if (reader->reader.Convert(selection, XInternAtom(d, type.c_str(), False), time->load(), bytes,
                                   gotType, bits) != CSelectionReader::Got::Data ||
            bits != 8)
          return std::nullopt;
        return TypeToBlock(format, type, bytes, html);
      }
      return std::nullopt;
    };
    // A source that goes away ends its drag.
    XSelectInput(display, source, StructureNotifyMask);
    incoming = std::move(in);
  }

  // A message belongs to the current drag only when both its source and our window match the
  // accepted enter, so late messages of a replaced drag do not disturb the new one.
  bool FromSource(const XClientMessageEvent &e) const
  {
    return incoming && static_cast<Window>(e.data.l[0]) == incoming->source && e.window == incoming->ours;
  }

  void OnPosition(const XClientMessageEvent &e)
  {
    if (!FromSource(e))
      return;
    // The root position is packed with x in the high 16 bits and y in the low ones: 0x012C00C8 is
    // (300, 200).
    const POINT point{static_cast<LONG>((e.data.l[2] >> 16) & 0xFFFF),
                      static_cast<LONG>(e.data.l[2] & 0xFFFF)};
    // Stored before the wait is checked, so that reads use the newest time even while the position
    // itself is queued.
    incoming->time->store(static_cast<unsigned long>(e.data.l[3]));
    DWORD allowed = atoms.EffectOf(static_cast<Atom>(e.data.l[4]));
    if (!allowed)
      allowed = DROPEFFECT_COPY; // XdndActionAsk and actions we do not know: a copy
    // Only one question is out at a time. A newer position overwrites the queued one, so a slow
    // window skips the points in between instead of falling behind.
    if (incoming->waiting) {
      incoming->positionQueued = true;
      incoming->queuedPoint = point;
      incoming->queuedAllowed = allowed;
      return;
    }
    AskPosition(point, allowed);
  }

  void AskPosition(POINT point, DWORD allowed)
  {
    Incoming &in = *incoming;
    in.point = point;
    in.waiting = true;
    in.waitingSince = Clock::now();
    // The answer carries its source because by the time it is posted back the drag may be over or
    // another client's.
    const Window source = in.source;
    user::IncomingDragOver(in.topLevel, in.drag, point, allowed,
                           [this, source, post = host.Poster()](DWORD effect) {
                             post([this, source, effect] { OnPositionAnswered(source, effect); });
                           });
  }

  void OnPositionAnswered(Window source, DWORD effect)
  {
    // An answer is dropped when its drag is gone, when another source has taken over, or when
    // nothing is awaited any more because CheckTimes has already sent a refusal.
    if (!incoming || incoming->source != source || !incoming->waiting)
      return;
    Incoming &in = *incoming;
    in.waiting = false;
    // The status goes out before any queued work, since AskPosition starts a new wait with an
    // answer of its own.
    SendStatus(effect);
    if (in.dropQueued) {
      in.dropQueued = false;
      DropIncoming();
    } else if (in.positionQueued) {
      in.positionQueued = false;
      AskPosition(in.queuedPoint, in.queuedAllowed);
    }
  }

  // Needs a current incoming drag. An accepted effect gives flags 3 and an action; a refusal gives
  // flags 2 and action 0.
  void SendStatus(DWORD effect)
  {
    const Incoming &in = *incoming;
    // Bit 1: positions are wanted everywhere (the rectangle is empty).
    const long flags = (effect ? 1 : 0) | 2;
    Send(in.source, in.source, atoms.status, static_cast<long>(in.ours), flags, 0, 0,
         effect ? static_cast<long>(atoms.ActionOf(effect)) : 0);
  }

  // Does nothing without a drag, so it can be called at any time. The window is told first, while
  // the drag object is still at hand.
  void LeaveIncoming()
  {
    if (!incoming)
      return;
    user::IncomingDragLeave(incoming->topLevel, incoming->drag);
    XSelectInput(display, incoming->source, NoEventMask);
    incoming.reset();
  }

  void OnDrop(const XClientMessageEvent &e)
  {
    if (!FromSource(e)) {
      // A drop we know nothing of is refused at once, so that its source does not wait.
      const Window source = static_cast<Window>(e.data.l[0]);
      if (source && host.WindowOf(e.window) && !incoming)
        Send(source, source, atoms.finished, static_cast<long>(e.window), 0, 0, 0, 0);
      return;
    }
    // Zero is CurrentTime, which tells nothing about when the drop happened, so the latest
    // position's time is kept then.
    if (e.data.l[2])
      incoming->time->store(static_cast<unsigned long>(e.data.l[2]));
    // The window has not yet answered the last position, so the drop waits and OnPositionAnswered
    // carries it out.
    if (incoming->waiting) {
      incoming->dropQueued = true;
      return;
    }
    DropIncoming();
  }

  void DropIncoming()
  {
    Incoming &in = *incoming;
    in.waiting = true;
    in.waitingSince = Clock::now();
    // Copied because incoming is reset below: when the window answers, it may be empty or belong
    // to a new drag.
    const Window source = in.source;
    const Window ours = in.ours;
    const long version = in.version;
    // The drop's own wait is the target's reading of the data plus its work; the drag is over
    // for us either way, and the source hears its end when the target has answered.
    user::IncomingDrop(
        in.topLevel, in.drag, in.point, [this, source, ours, version, post = host.Poster()](DWORD effect) {
          post([this, source, ours, version, effect] { SendFinished(source, ours, version, effect); });
        });
    XSelectInput(display, source, NoEventMask);
    incoming.reset();
  }

  // Works from its arguments alone, as the drag's state is gone by now. Versions 3 and 4 get zero
  // in both fields even when the data was taken.
  void SendFinished(Window source, Window ours, long version, DWORD effect)
  {
    // Version 5 tells whether the drop was taken and what was done.
    const long taken = version >= 5 && effect ? 1 : 0;
    const long action = version >= 5 && effect ? static_cast<long>(atoms.ActionOf(effect)) : 0;
    Send(source, source, atoms.finished, static_cast<long>(ours), taken, action, 0, 0);
  }

  // --- Outgoing

  // Whether the window takes drags (itself or through its proxy): the window to send to.
  bool IsAware(Window window, Window &sendTo, long &version)
  {
    Window target = window;
    const std::vector<long> proxy = LongProperty(display, window, atoms.proxy, XA_WINDOW, 1);
    if (!proxy.empty()) {
      // A proxy counts only when it names itself as its proxy.
      const std::vector<long> own =
          LongProperty(display, static_cast<Window>(proxy[0]), atoms.proxy, XA_WINDOW, 1);
      if (!own.empty() && own[0] == proxy[0])
        target = static_cast<Window>(proxy[0]);
    }
    // Awareness is read from the window that will receive the messages, so a valid proxy answers
    // for the window behind it. The value is the version it speaks: 4 gives 4, 6 is lowered to our
    // 5, and 2 is refused.
    const std::vector<long> aware = LongProperty(display, target, atoms.aware, XA_ATOM, 1);
    if (aware.empty() || aware[0] < kOldestVersion)
      return false;
    sendTo = target;
    version = std::min(aware[0], kVersion);
    return true;
  }

  // The XdndAware window of another client under the point, 0 for none (or one of ours).
  Window AwareAt(POINT point, Window &sendTo, long &version)
  {
    Window window = root;
    // Goes down from the root one child at a time and stops at the first aware window, so a window
    // manager's frame without the property is passed through to the client inside it. One of our
    // own windows ends the search.
    for (int depth = 0; depth < kMaxDepth; ++depth) {
      int x = 0, y = 0;
      Window child = 0;
      // The translated coordinates are not used; the call serves to find the child of this window
      // that lies under the point.
      if (!XTranslateCoordinates(display, root, window, point.x, point.y, &x, &y, &child) || !child)
        return 0;
      if (host.WindowOf(child))
        return 0;
      if (IsAware(child, sendTo, version))
        return child;
      window = child;
    }
    return 0;
  }

  void SetAccepted(DWORD effect)
  {
    std::lock_guard<std::mutex> guard(lock);
    accepted = effect;
  }

  // Ends the drag's exchange with the target and wakes WaitOutgoingFinished with the result. The
  // outgoing drag itself stays until EndOutgoing, so Serve can still answer requests for its data.
  void Finish(DWORD effect)
  {
    if (outgoing && outgoing->target)
      XSelectInput(display, outgoing->target, NoEventMask);
    if (outgoing) {
      outgoing->target = 0;
      outgoing->dropped = false;
      outgoing->dropWanted = false;
    }
    std::lock_guard<std::mutex> guard(lock);
    accepted = DROPEFFECT_NONE;
    finished = true;
    finishedEffect = effect;
    changed.notify_all();
  }

  // Needs an outgoing drag, which each caller checks. With the target cleared, a status still on
  // its way is ignored by OnStatus.
  void LeaveTarget()
  {
    Outgoing &out = *outgoing;
    if (!out.target)
      return;
    Send(out.sendTo, out.target, atoms.leave, static_cast<long>(out.source), 0, 0, 0, 0);
    XSelectInput(display, out.target, NoEventMask);
    out.target = 0;
    out.statusPending = false;
    out.positionQueued = false;
    SetAccepted(DROPEFFECT_NONE);
  }

  void SendPosition()
  {
    Outgoing &out = *outgoing;
    out.positionQueued = false;
    out.statusPending = true;
    out.statusDeadline = Clock::now() + std::chrono::milliseconds(answerMs);
    out.sentPoint = out.point;
    out.sentAction = out.action;
    // Packed as in OnPosition: (300, 200) gives 0x012C00C8. The masks keep the sign bits of a
    // negative coordinate out of the other half.
    const long at =
        ((static_cast<long>(out.point.x) & 0xFFFF) << 16) | (static_cast<long>(out.point.y) & 0xFFFF);
    Send(out.sendTo, out.target, atoms.position, static_cast<long>(out.source), 0, at, CurrentTime,
         static_cast<long>(out.action));
  }

  // Follows the pointer: leaves the old target, enters the new one, then sends the position. After
  // the drop, moves are ignored, because the target is already at work on the data.
  void Over(POINT point, DWORD effect)
  {
    if (!outgoing || outgoing->dropped)
      return;
    Outgoing &out = *outgoing;
    Window sendTo = 0;
    long version = kVersion;
    const Window target = AwareAt(point, sendTo, version);
    if (target != out.target) {
      // The leave must come before the new target is stored, since it is addressed to the old one
      // and also clears that one's pending status and queued position.
      LeaveTarget();
      if (!target)
        return;
      out.target = target;
      out.sendTo = sendTo;
      out.version = version;
      out.sentPoint = POINT{-1, -1};
      XSelectInput(display, target, StructureNotifyMask);
      // An enter message holds three types. With more, bit 0 sends the target to the XdndTypeList
      // that BeginOutgoing wrote: five types at version 5 give 0x05000001.
      const bool many = out.types.size() > 3;
      long types[3] = {0, 0, 0};
      for (size_t i = 0; i < 3 && i < out.types.size(); ++i)
        types[i] = static_cast<long>(out.types[i]);
      Send(sendTo, target, atoms.enter, static_cast<long>(out.source), (version << 24) | (many ? 1 : 0),
           types[0], types[1], types[2]);
    }
    if (!out.target)
      return;
    out.point = point;
    out.action = atoms.ActionOf(effect);
    if (out.point.x == out.sentPoint.x && out.point.y == out.sentPoint.y && out.action == out.sentAction)
      return;
    // Only the latest point is kept while a status is due; OnStatus sends it when the answer
    // comes.
    if (out.statusPending)
      out.positionQueued = true;
    else
      SendPosition();
  }

  void OnStatus(const XClientMessageEvent &e)
  {
    // A status from a target we have left is ignored. The last test keeps a message that names
    // window 0 from matching when there is no target.
    if (!outgoing || e.window != outgoing->source || static_cast<Window>(e.data.l[0]) != outgoing->target ||
        !outgoing->target)
      return;
    Outgoing &out = *outgoing;
    out.statusPending = false;
    DWORD effect = DROPEFFECT_NONE;
    if (e.data.l[1] & 1) {
      effect = atoms.EffectOf(static_cast<Atom>(e.data.l[4]));
      // An older target may name no action: the one asked for.
      if (!effect && out.version < 2)
        effect = atoms.EffectOf(out.sentAction);
    }
    // An action that was not offered is no acceptance.
    if (!(effect & out.data.allowedEffects))
      effect = DROPEFFECT_NONE;
    // Stored before Drop is called, because Drop decides by this value whether the target gets the
    // data.
    SetAccepted(effect);
    if (out.dropWanted)
      Drop();
    else if (out.positionQueued && !out.dropped)
      SendPosition();
  }

  // Runs when the button goes up, and again from OnStatus or CheckTimes if a status was still due
  // then. The drop is sent only to a target whose last answer was an acceptance; otherwise the
  // drag ends at once with no effect.
  void Drop()
  {
    if (!outgoing)
      return;
    Outgoing &out = *outgoing;
    if (out.target && out.statusPending) {
      out.dropWanted = true;
      return;
    }
    out.dropWanted = false;
    // Read into a local so that the lock is free again: LeaveTarget and Finish take the same
    // mutex, which cannot be locked twice by one thread.
    DWORD now;
    {
      std::lock_guard<std::mutex> guard(lock);
      now = accepted;
    }
    if (!out.target || !now) {
      // Leave comes first, because Finish clears the target that the leave message is sent to.
      LeaveTarget();
      Finish(DROPEFFECT_NONE);
      return;
    }
    out.dropped = true;
    out.finishDeadline = Clock::now() + std::chrono::milliseconds(answerMs);
    Send(out.sendTo, out.target, atoms.drop, static_cast<long>(out.source), 0, CurrentTime, 0, 0);
  }

  void OnFinished(const XClientMessageEvent &e)
  {
    if (!outgoing || !outgoing->dropped || e.window != outgoing->source ||
        static_cast<Window>(e.data.l[0]) != outgoing->target)
      return;
    // Starts from the effect of the last status, which is the result for targets older than
    // version 5.
    DWORD effect;
    {
      std::lock_guard<std::mutex> guard(lock);
      effect = accepted;
    }
    // Version 5 says whether the target took it and what it did; before, finishing is taking.
    if (outgoing->version >= 5) {
      effect = (e.data.l[1] & 1) ? atoms.EffectOf(static_cast<Atom>(e.data.l[2])) : DROPEFFECT_NONE;
      // An effect that the drag did not allow is reported as none.
      effect &= outgoing->data.allowedEffects;
    }
    Finish(effect);
  }

  void Serve(const XSelectionRequestEvent &request)
  {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // None tells the requestor that it was refused. It is replaced only after the data has been
    // written to the property.
    reply.property = None;
    // Old clients may leave the property out; by the selection conventions the target's name is
    // then used as the property.
    const Atom property = request.property != None ? request.property : request.target;
    if (outgoing && request.owner == outgoing->source) {
      if (request.target == atoms.targets) {
        std::vector<Atom> list = outgoing->types;
        list.push_back(atoms.targets);
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(list.data()), static_cast<int>(list.size()));
        reply.property = property;
      } else if (auto type = AtomName(display, request.target)) {
        const unsigned format = FormatOfType(*type, htmlFormat);
        for (const auto &[have, block] : outgoing->data.blocks) {
          if (!format || have != format)
            continue;
          std::string answerType;
          const std::optional<std::string> bytes = BlockToType(format, block, *type, htmlFormat, answerType);
          // An answer too big for one request is refused rather than cut.
          const long most = std::max(XExtendedMaxRequestSize(display), XMaxRequestSize(display)) * 4 - 1024;
          // The limit is in bytes, while Xlib gives request sizes in units of 4 and returns 0 for
          // the extended size when the server lacks it. 65535 units give 262140 bytes, less 1024
          // kept for the request itself: 261116.
          if (bytes && static_cast<long>(bytes->size()) <= most) {
            XChangeProperty(display, request.requestor, property,
                            XInternAtom(display, answerType.c_str(), False), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(bytes->data()),
                            static_cast<int>(bytes->size()));
            reply.property = property;
          }
          break;
        }
      }
    }
    // Sent in every case, also as a refusal, so that the requestor is not left waiting.
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent *>(&reply));
    XFlush(display);
  }
};

CXdnd::CXdnd(Display *display, Host &host, std::string displayName, unsigned answerMs)
    : impl(std::make_unique<Impl>(display, host, std::move(displayName), answerMs))
{
  // The number is assigned at run time, so it is looked up by name once and then passed to the
  // format helpers.
  impl->htmlFormat = RegisterClipboardFormatW(L"HTML Format");
}

CXdnd::~CXdnd() = default;

void CXdnd::SetAware(unsigned long xid, bool aware)
{
  if (aware) {
    // A long, because Xlib reads format 32 data as longs.
    const long version = kVersion;
    XChangeProperty(impl->display, xid, impl->atoms.aware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&version), 1);
  } else {
    XDeleteProperty(impl->display, xid, impl->atoms.aware);
  }
}

// True means that the event belonged to drag and drop, even if it was ignored as stale; false
// leaves it to the caller.
bool CXdnd::Handle(XEvent &event)
{
  Impl &d = *impl;
  if (event.type == ClientMessage && event.xclient.format == 32) {
    const XClientMessageEvent &e = event.xclient;
    const Atom type = e.message_type;
    if (type == d.atoms.enter)
      d.OnEnter(e);
    else if (type == d.atoms.position)
      d.OnPosition(e);
    else if (type == d.atoms.leave) {
      if (d.FromSource(e))
        d.LeaveIncoming();
    } else if (type == d.atoms.drop)
      d.OnDrop(e);
    else if (type == d.atoms.status)
      d.OnStatus(e);
    else if (type == d.atoms.finished)
      d.OnFinished(e);
    else
      return false;
    return true;
  }
  if (event.type == SelectionRequest && event.xselectionrequest.selection == d.atoms.selection) {
    d.Serve(event.xselectionrequest);
    return true;
  }
  if (event.type == DestroyNotify) {
    const Window gone = event.xdestroywindow.window;
    bool ours = false;
    if (d.incoming && d.incoming->source == gone) {
      d.LeaveIncoming();
      ours = true;
    }
    if (d.outgoing && d.outgoing->target == gone) {
      // A target that vanished takes nothing, whether or not the drop was sent.
      const bool dropped = d.outgoing->dropped;
      // Cleared by hand rather than through LeaveTarget, as there is no window left to send a
      // leave to; Finish then finds no target to stop watching. Before the button goes up the drag
      // stays open and may find another target.
      d.outgoing->target = 0;
      d.outgoing->statusPending = false;
      d.SetAccepted(DROPEFFECT_NONE);
      if (dropped || d.outgoing->dropWanted)
        d.Finish(DROPEFFECT_NONE);
      ours = true;
    }
    return ours;
  }
  return false;
}

// Returns whether a drag is on in either direction, and with it whether there is still something
// to time.
bool CXdnd::CheckTimes()
{
  Impl &d = *impl;
  const auto now = Clock::now();
  if (d.outgoing) {
    Impl::Outgoing &out = *d.outgoing;
    if (out.dropped && now > out.finishDeadline)
      d.Finish(DROPEFFECT_NONE);
    else if (out.statusPending && now > out.statusDeadline) {
      // A silent target takes nothing; it is asked again at the next move.
      out.statusPending = false;
      out.sentPoint = POINT{-1, -1};
      d.SetAccepted(DROPEFFECT_NONE);
      // With the acceptance cleared and no status pending, this takes the refusing path: a leave,
      // then a finish with no effect.
      if (out.dropWanted)
        d.Drop();
    }
  }
  // Our own window thread did not answer in time: the source hears a refusal rather than
  // nothing. The late answer is then no news.
  if (d.incoming && d.incoming->waiting &&
      now - d.incoming->waitingSince > std::chrono::milliseconds(d.answerMs)) {
    d.incoming->waiting = false;
    d.SendStatus(DROPEFFECT_NONE);
  }
  return d.outgoing.has_value() || d.incoming.has_value();
}

bool CXdnd::BeginOutgoing(const user::OutgoingDrag &drag, unsigned long sourceWindow)
{
  Impl &d = *impl;
  Impl::Outgoing out;
  out.data = drag;
  out.source = sourceWindow;
  // One block may be offered under several type names. Their order matters, because the first
  // three are the ones an enter message carries.
  for (const auto &[format, block] : drag.blocks)
    for (const std::string &type : TypesOfFormat(format, d.htmlFormat))
      out.types.push_back(XInternAtom(d.display, type.c_str(), False));
  // With three types or fewer, the list a former drag may have left on the window is removed.
  if (out.types.size() > 3)
    XChangeProperty(d.display, sourceWindow, d.atoms.typeList, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(out.types.data()),
                    static_cast<int>(out.types.size()));
  else
    XDeleteProperty(d.display, sourceWindow, d.atoms.typeList);
  // Targets fetch the data by converting this selection, so it must be ours before the first enter
  // message goes out.
  XSetSelectionOwner(d.display, d.atoms.selection, sourceWindow, CurrentTime);
  d.outgoing = std::move(out);
  // The last drag left finished set; unless it is cleared here, WaitOutgoingFinished would return
  // at once with the old result.
  std::lock_guard<std::mutex> guard(d.lock);
  d.accepted = DROPEFFECT_NONE;
  d.finished = false;
  d.finishedEffect = DROPEFFECT_NONE;
  return true;
}

void CXdnd::OutgoingOver(POINT screenPoint, DWORD effect)
{
  impl->Over(screenPoint, effect);
}

void CXdnd::OutgoingLeave()
{
  // After the drop no leave is sent, since the target is then expected to answer with
  // XdndFinished.
  if (impl->outgoing && !impl->outgoing->dropped)
    impl->LeaveTarget();
}

void CXdnd::OutgoingDrop()
{
  impl->Drop();
}

void CXdnd::EndOutgoing()
{
  Impl &d = *impl;
  if (!d.outgoing)
    return;
  // A target that was entered but got no drop still hears a leave; one that got the drop is only
  // no longer watched.
  if (!d.outgoing->dropped)
    d.LeaveTarget();
  else if (d.outgoing->target)
    XSelectInput(d.display, d.outgoing->target, NoEventMask);
  // Given up only while it is still ours, so that a drag another client has started meanwhile
  // keeps its selection.
  if (XGetSelectionOwner(d.display, d.atoms.selection) == d.outgoing->source)
    XSetSelectionOwner(d.display, d.atoms.selection, None, CurrentTime);
  d.outgoing.reset();
  std::lock_guard<std::mutex> guard(d.lock);
  d.accepted = DROPEFFECT_NONE;
  // Frees a thread still in WaitOutgoingFinished. The effect is left alone, so a result stored by
  // Finish can still be read; without one it is DROPEFFECT_NONE from BeginOutgoing.
  d.finished = true;
  d.changed.notify_all();
}

unsigned long CXdnd::OutgoingWindow() const
{
  return impl->outgoing ? impl->outgoing->source : 0;
}

DWORD CXdnd::OutgoingAccepted()
{
  std::lock_guard<std::mutex> guard(impl->lock);
  return impl->accepted;
}

// Blocks until Finish or EndOutgoing sets finished, and returns at once if that has already
// happened. Running out of time gives DROPEFFECT_NONE. Another thread must go on calling Handle
// and CheckTimes meanwhile, as the end of a sent drop is noticed there.
DWORD CXdnd::WaitOutgoingFinished(std::chrono::milliseconds limit)
{
  std::unique_lock<std::mutex> guard(impl->lock);
  if (!impl->changed.wait_for(guard, limit, [&] { return impl->finished; }))
    return DROPEFFECT_NONE;
  return impl->finishedEffect;
}

} // namespace aur::platform::display
