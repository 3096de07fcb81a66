// The change handler that a window hands to each of its resources: calls one member function
// of the window.
#pragma once

#include "framework/notify_event.h"

template <class T> class CNotifyEventDispatch : public CNotifyEvent
{
public:
  typedef void (T::*Method)();

  CNotifyEventDispatch(T *owner, Method method) : m_owner(owner), m_method(method) {}

  static CNotifyEventDispatch *Create(T *owner, Method method)
  {
    return new CNotifyEventDispatch(owner, method);
  }

  void Invoke() override
  {
    if (m_owner && m_method)
      (m_owner->*m_method)();
  }

private:
  T *m_owner = nullptr;
  Method m_method = nullptr;
};
