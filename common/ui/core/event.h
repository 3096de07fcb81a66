// Events of the toolkit: a list of owned handlers run in the order of registration, and the
// argument records of window events. Every record starts with the sender and a handled flag
// that starts true; for window messages the flag left after the handlers decides whether the
// native control still sees the message.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>
#include <windows.h>

class IAurWindow;

namespace aur {

template <class Args> class CEventHandlerT
{
public:
  virtual void Invoke(const Args &args) = 0;
  // A new handler equal to this one, owned by the caller.
  virtual CEventHandlerT *Clone() const = 0;
  virtual bool Equals(const CEventHandlerT *other) const = 0;
  // Events delete their handlers through this face.
  virtual ~CEventHandlerT() = default;
};

// Calls a member function of its owner; the owner must outlive the registration.
template <class Owner, class Args> class CEventHandlerImplT : public CEventHandlerT<Args>
{
public:
  typedef void (Owner::*Method)(const Args &);

  CEventHandlerImplT(Owner *owner, Method method) : m_owner(owner), m_method(method) {}

  void Invoke(const Args &args) override
  {
    if (m_owner && m_method)
      (m_owner->*m_method)(args);
  }
  CEventHandlerT<Args> *Clone() const override { return new CEventHandlerImplT(m_owner, m_method); }
  bool Equals(const CEventHandlerT<Args> *other) const override
  {
    const auto *same = dynamic_cast<const CEventHandlerImplT *>(other);
    return same && same->m_owner == m_owner && same->m_method == m_method;
  }

private:
  Owner *m_owner = nullptr;
  Method m_method = nullptr;
};

template <class Owner, class Args>
CEventHandlerImplT<Owner, Args> *MakeEventHandler(Owner *owner, void (Owner::*method)(const Args &))
{
  return new CEventHandlerImplT<Owner, Args>(owner, method);
}

// Handlers may be added and removed on one thread while the event is raised on another: a
// raise runs over a snapshot of the list, skips a handler removed meanwhile, and Remove waits
// until a removed handler that runs on another thread has returned, so that its owner may go
// right after. No lock of the event is held while a handler runs, so handlers may add and
// remove (also themselves) and an event may be raised under a lock of the caller's.
template <class Args> class CEvent
{
public:
  CEvent() = default;
  CEvent(const CEvent &) = delete;
  CEvent &operator=(const CEvent &) = delete;
  ~CEvent() { Clear(); }

  // The event owns the handler from now on; null is ignored.
  void Add(CEventHandlerT<Args> *handler)
  {
    if (!handler)
      return;
    auto slot = std::make_shared<Slot>();
    slot->handler.reset(handler);
    std::lock_guard<std::mutex> guard(m_lock);
    m_slots.push_back(std::move(slot));
  }

  // Removes (and deletes) every entry equal to the handler; then deletes the handler itself
  // when asked to, unless it was one of the entries (so that it is never deleted twice). A
  // null handler changes nothing.
  void Remove(CEventHandlerT<Args> *handler, bool deleteHandler)
  {
    if (!handler)
      return;
    bool wasEntry = false;
    std::vector<std::shared_ptr<Slot>> removed;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      for (auto it = m_slots.begin(); it != m_slots.end();) {
        CEventHandlerT<Args> *entry = (*it)->handler.get();
        if (entry == handler || entry->Equals(handler)) {
          wasEntry = wasEntry || entry == handler;
          removed.push_back(std::move(*it));
          it = m_slots.erase(it);
        } else {
          ++it;
        }
      }
    }
    Retire(removed);
    if (deleteHandler && !wasEntry)
      delete handler;
  }

  bool HasHandlers() const
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_slots.empty();
  }

  // Handlers added during a raise wait for the next one.
  void Raise(const Args &args)
  {
    if (!m_enabled.load())
      return;
    std::vector<std::shared_ptr<Slot>> snapshot;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      snapshot = m_slots;
    }
    for (const std::shared_ptr<Slot> &slot : snapshot) {
      std::lock_guard<std::recursive_mutex> running(slot->running);
      if (!slot->removed.load())
        slot->handler->Invoke(args);
    }
  }

  void Clear()
  {
    std::vector<std::shared_ptr<Slot>> removed;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      removed.swap(m_slots);
    }
    Retire(removed);
  }

  // Adds a clone of each handler of the other event (menus merged into each other share their
  // handlers this way).
  void AddClonesOf(const CEvent &other)
  {
    if (&other == this)
      return;
    for (const std::shared_ptr<Slot> &slot : other.Snapshot())
      Add(slot->handler->Clone());
  }

  // Removes every handler equal to one of the other event's; the other event keeps its own.
  void RemoveEqualTo(const CEvent &other)
  {
    if (&other == this)
      return;
    for (const std::shared_ptr<Slot> &slot : other.Snapshot())
      Remove(slot->handler.get(), false);
  }

  void SetEnabled(bool enabled) { m_enabled.store(enabled); }
  bool IsEnabled() const { return m_enabled.load(); }

private:
  struct Slot
  {
    std::unique_ptr<CEventHandlerT<Args>> handler;
    // Held while the handler runs; recursive, so that a handler may remove itself.
    std::recursive_mutex running;
    std::atomic<bool> removed{false};
  };

  std::vector<std::shared_ptr<Slot>> Snapshot() const
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_slots;
  }

  // Marks the slots removed and waits out a run of theirs on another thread; the handlers go
  // with the last snapshot that holds them.
  static void Retire(const std::vector<std::shared_ptr<Slot>> &slots)
  {
    for (const std::shared_ptr<Slot> &slot : slots) {
      slot->removed.store(true);
      std::lock_guard<std::recursive_mutex> wait(slot->running);
    }
  }

  std::atomic<bool> m_enabled{true};
  mutable std::mutex m_lock;
  std::vector<std::shared_ptr<Slot>> m_slots;
};

} // namespace aur

// The head of every argument record. The flag is mutable so that handlers, which see the
// record as const, can clear it.
struct CEventArgs
{
  explicit CEventArgs(IAurWindow *senderWindow) : sender(senderWindow) {}

  IAurWindow *sender = nullptr;
  mutable bool handled = true;
};

struct CWin32Args : CEventArgs
{
  CWin32Args(IAurWindow *senderWindow, uint32_t first = 0, uint32_t second = 0, uint32_t third = 0)
      : CEventArgs(senderWindow), value1(first), value2(second), value3(third)
  {
  }

  // Key events: virtual-key code, repeat count, key flags.
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  uint32_t value3 = 0;
  // What a handler answers, e.g. 1 to veto a change the event announces.
  mutable LRESULT result = 0;
};

struct CWin32PosArgs : CEventArgs
{
  CWin32PosArgs(IAurWindow *senderWindow, const POINT &where, uint32_t keyFlags)
      : CEventArgs(senderWindow), point(where), flags(keyFlags)
  {
  }

  // Valid while the event is raised.
  const POINT &point;
  uint32_t flags = 0;
};

struct CWin32HWNDArgs : CEventArgs
{
  CWin32HWNDArgs(IAurWindow *senderWindow, HWND otherWindow) : CEventArgs(senderWindow), other(otherWindow) {}

  HWND other = nullptr;
};
