// The change handler that a text, bitmap, icon or font resource calls after each change. A
// resource owns the one handler it holds and deletes it when it is replaced or destroyed.
// Windows implement it with CNotifyEventDispatch<T> (ui/core), which calls a member function of
// the window.
#pragma once

class CNotifyEvent
{
public:
  virtual void Invoke() = 0;
  // Virtual because the holders delete implementations through this face.
  virtual ~CNotifyEvent() = default;
};
