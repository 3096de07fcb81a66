/*
 * Forwards subscription requests to the object GetNotifier returns, passing this subject along so
 * that the notifier can tell which subject an observer means. Nothing is recorded here, so the
 * notifier alone decides how repeated or unmatched calls behave.
 */
#include "framework/subject.h"

#include "framework/notifier.h"

void CSubject::Subscribe(IObserver *observer, uint32_t mask, uint32_t mode)
{
  GetNotifier()->Subscribe(observer, this, mode, mask);
}

void CSubject::Unsubscribe(IObserver *observer, uint32_t mask)
{
  GetNotifier()->Unsubscribe(observer, this, mask);
}

bool CSubject::IsSubscribed(IObserver *observer, uint32_t mask)
{
  return GetNotifier()->IsSubscribed(observer, this, mask);
}

void CSubject::SetObserverThread(IObserver *observer, DWORD threadId)
{
  GetNotifier()->SetThread(observer, this, threadId);
}

// Ignores the value and returns 0.
int32_t CSubject::Reserved(int32_t value)
{
  (void)value;
  return 0;
}

void CSubject::ResumeObserver(IObserver *observer)
{
  GetNotifier()->Resume(observer, this);
}

void CSubject::SuspendObserver(IObserver *observer)
{
  GetNotifier()->Suspend(observer, this);
}
