// Subjects and observers. A subject (an action, the font manager, a dock window ...) owns one
// notifier, made the first time somebody subscribes; observers subscribe to it with an event
// mask and a delivery mode. Each subject kind defines its own event bits; bit 0 is the
// notifier's: an event with it set is queued and delivered later on the notifier window's
// thread, any other is delivered at once (notifier.h).
#pragma once

#include <cstdint>
#include <windows.h>

class INotifier;
class ISubject;

class IObserver
{
public:
  virtual void OnNotify(ISubject *subject, uint32_t events) = 0;

protected:
  ~IObserver() = default;
};

class ISubject
{
public:
  // The subject's kind: 10 action, 11 font manager, 12 dock window.
  virtual int32_t GetSubjectType() = 0;
  // The subject's notifier, made with CNotifier::Create on first use and kept.
  virtual INotifier *GetNotifier() = 0;
  virtual void Subscribe(IObserver *observer, uint32_t mask, uint32_t mode) = 0;
  virtual void Unsubscribe(IObserver *observer, uint32_t mask) = 0;
  virtual bool IsSubscribed(IObserver *observer, uint32_t mask) = 0;
  virtual void SetObserverThread(IObserver *observer, DWORD threadId) = 0;
  // Kept for its place in the interface; answers 0 and no subject overrides it.
  virtual int32_t Reserved(int32_t value) = 0;

protected:
  ~ISubject() = default;
};

// Forwards the subscription operations to the notifier with the subject itself as the key.
// Subject classes supply GetSubjectType and GetNotifier; they raise an event with their
// notifier's Notify when the notifier exists, and destroy it in their destructor.
class CSubject : public ISubject
{
public:
  void Subscribe(IObserver *observer, uint32_t mask, uint32_t mode) override;
  void Unsubscribe(IObserver *observer, uint32_t mask) override;
  bool IsSubscribed(IObserver *observer, uint32_t mask) override;
  void SetObserverThread(IObserver *observer, DWORD threadId) override;
  int32_t Reserved(int32_t value) override;

  void ResumeObserver(IObserver *observer);
  void SuspendObserver(IObserver *observer);

protected:
  ~CSubject() = default;
};
