// Events of the toolkit: a list of owned handlers run in the order of registration, and the
// argument records of window events. Every record starts with the sender and a handled flag
// that starts true; for window messages the flag left after the handlers decides whether the
// native control still sees the message.
#pragma once

#include <cstddef>
#include <cstdint>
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

template <class Args> class CEvent
{
public:
  CEvent() = default;
  CEvent(const CEvent &) = delete;
  CEvent &operator=(const CEvent &) = delete;
  ~CEvent() { Clear(); }

  // The event owns the handler from now on.
  void Add(CEventHandlerT<Args> *handler) { m_handlers.push_back(handler); }

  // Removes (and deletes) every null entry and every entry equal to the handler; then deletes
  // the handler itself when asked to, or when it was one of the removed entries (so that it is
  // never deleted twice). A null handler changes nothing.
  void Remove(CEventHandlerT<Args> *handler, bool deleteHandler)
  {
    if (!handler)
      return;
    bool removedItself = false;
    for (auto it = m_handlers.begin(); it != m_handlers.end();) {
      CEventHandlerT<Args> *entry = *it;
      if (!entry || entry == handler || entry->Equals(handler)) {
        it = m_handlers.erase(it);
        if (entry == handler)
          removedItself = true;
        else
          delete entry;
      } else {
        ++it;
      }
    }
    if (removedItself || deleteHandler)
      delete handler;
  }

  bool HasHandlers() const { return !m_handlers.empty(); }

  // Handlers added during a raise wait for the next one.
  void Raise(const Args &args)
  {
    if (!m_enabled)
      return;
    const size_t count = m_handlers.size();
    for (size_t i = 0; i < count && i < m_handlers.size(); ++i) {
      if (m_handlers[i])
        m_handlers[i]->Invoke(args);
    }
  }

  void Clear()
  {
    std::vector<CEventHandlerT<Args> *> handlers;
    handlers.swap(m_handlers);
    for (CEventHandlerT<Args> *handler : handlers)
      delete handler;
  }

  void SetEnabled(bool enabled) { m_enabled = enabled; }
  bool IsEnabled() const { return m_enabled; }

private:
  bool m_enabled = true;
  std::vector<CEventHandlerT<Args> *> m_handlers;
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
