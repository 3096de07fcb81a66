/*
 * Hands work to the thread that owns a hidden window. Notifiers, calls and timer entries wait in
 * containers guarded by m_lock, while the window message carries only a pointer or an id.
 * WindowProc passes it to OnDeliver, OnCall or OnTimer, which take the entry out under the lock
 * and run it after releasing the lock. A message whose entry was withdrawn meanwhile finds nothing
 * and does nothing, so cancelling never has to search the message queue.
 */
#include "framework/notifier_win.h"

#include "framework/critical_section_lock.h"
#include "framework/notifier.h"

#include <algorithm>

namespace {

constexpr UINT kDeliver = WM_APP;
constexpr UINT kCall = WM_APP + 1;
const wchar_t kClassName[] = L"AurNotifier";

// Held apart from Instance(), so that InstanceIfCreated can look without making a window.
std::unique_ptr<CNotifierWin> &Holder()
{
  static std::unique_ptr<CNotifierWin> holder;
  return holder;
}

class CFunctionCall : public CNotifierWin::ICall
{
public:
  CFunctionCall(std::function<void()> function, const void *key) : m_function(std::move(function)), m_key(key)
  {
  }
  void Run() override { m_function(); }
  // Keys are compared as addresses, so a null-key matcher selects every call made without a key.
  bool Matches(const CNotifierWin::IMatcher &matcher) const override { return matcher.Key() == m_key; }

private:
  std::function<void()> m_function;
  const void *m_key;
};

class CKeyMatcher : public CNotifierWin::IMatcher
{
public:
  explicit CKeyMatcher(const void *key) : m_key(key) {}
  const void *Key() const override { return m_key; }

private:
  const void *m_key;
};

} // namespace

CNotifierWin &CNotifierWin::Instance()
{
  // Made once, on the thread that first needs it, which then owns the window.
  static CNotifierWin *instance = [] {
    Holder().reset(new CNotifierWin);
    return Holder().get();
  }();
  return *instance;
}

CNotifierWin *CNotifierWin::InstanceIfCreated()
{
  return Holder().get();
}

CNotifierWin &GetNotifierWin()
{
  return CNotifierWin::Instance();
}

CNotifierWin::CNotifierWin()
{
  InitializeCriticalSection(&m_lock);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  if (!GetClassInfoExW(instance, kClassName, &wc)) {
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);
  }
  // The this pointer reaches WindowProc in WM_NCCREATE. A failed creation leaves m_hwnd null, and
  // then posting and timers are refused.
  m_hwnd = CreateWindowExW(0, kClassName, nullptr, WS_CHILD | WS_DISABLED, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           instance, this);
}

CNotifierWin::~CNotifierWin()
{
  if (m_hwnd && IsWindow(m_hwnd))
    DestroyWindow(m_hwnd);
  m_hwnd = nullptr;
  // Work still waiting is freed without being run; notifiers are not owned here and are only
  // dropped from the queue.
  for (ICall *call : m_calls)
    delete call;
  m_calls.clear();
  for (auto &[id, call] : m_timers)
    delete call;
  m_timers.clear();
  m_notifiers.clear();
  DeleteCriticalSection(&m_lock);
}

LRESULT CALLBACK CNotifierWin::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_NCCREATE) {
    auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto *self = reinterpret_cast<CNotifierWin *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self) {
    switch (message) {
    case kDeliver:
      self->OnDeliver(lParam);
      return 0;
    case kCall:
      self->OnCall(lParam);
      return 0;
    case WM_TIMER:
      self->OnTimer(wParam);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      if (self->m_hwnd == hwnd)
        self->m_hwnd = nullptr;
      break;
    default:
      break;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void CNotifierWin::PostNotifier(CNotifier *notifier)
{
  HWND hwnd = nullptr;
  {
    CCriticalSectionLock lock(m_lock);
    if (!m_hwnd)
      return;
    hwnd = m_hwnd;
    // Queued before posting: the window's thread may handle the message at once, and OnDeliver
    // skips a notifier it does not find. Each call adds its own entry, matched by one message.
    m_notifiers.push_back(notifier);
  }
  PostMessageW(hwnd, kDeliver, 0, reinterpret_cast<LPARAM>(notifier));
}

void CNotifierWin::ForgetNotifier(CNotifier *notifier)
{
  CCriticalSectionLock lock(m_lock);
  // Messages already posted still arrive, but OnDeliver then finds no entry and leaves the pointer
  // unused.
  std::erase(m_notifiers, notifier);
}

bool CNotifierWin::PostCall(ICall *call)
{
  if (!call)
    return false;
  HWND hwnd = nullptr;
  {
    CCriticalSectionLock lock(m_lock);
    hwnd = m_hwnd;
    if (hwnd)
      m_calls.insert(call);
  }
  if (hwnd && PostMessageW(hwnd, kCall, 0, reinterpret_cast<LPARAM>(call)))
    return true;
  // Not posted: nothing would ever run or free it.
  {
    CCriticalSectionLock lock(m_lock);
    m_calls.erase(call);
  }
  delete call;
  return false;
}

int CNotifierWin::CancelCalls(IMatcher *matcher)
{
  int count = 0;
  {
    CCriticalSectionLock lock(m_lock);
    // A null matcher skips the loop and gives 0. Matching calls are destroyed under the lock, so
    // their destructors must not wait for a thread that needs it.
    for (auto it = m_calls.begin(); matcher && it != m_calls.end();) {
      if ((*it)->Matches(*matcher)) {
        delete *it;
        it = m_calls.erase(it);
        ++count;
      } else {
        ++it;
      }
    }
  }
  delete matcher;
  return count;
}

UINT_PTR CNotifierWin::SetTimer(UINT_PTR id, UINT period, ICall *call)
{
  HWND hwnd = nullptr;
  {
    CCriticalSectionLock lock(m_lock);
    hwnd = m_hwnd;
    if (!hwnd) {
      // Without the window a system timer would belong to nobody that runs the call.
      delete call;
      return 0;
    }
    // With ids 1, 2 and 4 in use, the search stops at 3. Ids whose call is null count as used too.
    if (id == 0) {
      id = 1;
      while (m_timers.count(id))
        ++id;
    }
    auto found = m_timers.find(id);
    if (found != m_timers.end() && found->second) {
      delete found->second;
      found->second = nullptr;
    }
    // An existing entry given a null call needs no store, as it was set to null above; a new id is
    // stored even with a null call, which keeps it reserved.
    if (call || found == m_timers.end())
      m_timers[id] = call;
  }
  const UINT_PTR set = ::SetTimer(hwnd, id, period, nullptr);
  // Without a system timer the call would never run, so it is freed and the id becomes free again.
  if (!set) {
    CCriticalSectionLock lock(m_lock);
    auto found = m_timers.find(id);
    if (found != m_timers.end()) {
      delete found->second;
      m_timers.erase(found);
    }
  }
  return set;
}

void CNotifierWin::KillTimer(UINT_PTR id)
{
  CCriticalSectionLock lock(m_lock);
  if (m_hwnd && IsWindow(m_hwnd))
    ::KillTimer(m_hwnd, id);
  // A WM_TIMER already in the message queue survives the system call; with the entry gone, OnTimer
  // has nothing to run.
  auto found = m_timers.find(id);
  if (found == m_timers.end())
    return;
  delete found->second;
  m_timers.erase(found);
}

int CNotifierWin::KillTimers(IMatcher *matcher)
{
  int count = 0;
  {
    CCriticalSectionLock lock(m_lock);
    for (auto it = m_timers.begin(); matcher && it != m_timers.end();) {
      if (it->second && it->second->Matches(*matcher)) {
        if (m_hwnd && IsWindow(m_hwnd))
          ::KillTimer(m_hwnd, it->first);
        delete it->second;
        it = m_timers.erase(it);
        ++count;
      } else {
        ++it;
      }
    }
  }
  delete matcher;
  return count;
}

void CNotifierWin::OnDeliver(LPARAM lParam)
{
  auto *notifier = reinterpret_cast<CNotifier *>(lParam);
  if (!notifier)
    return;
  bool found = false;
  {
    CCriticalSectionLock lock(m_lock);
    auto it = std::find(m_notifiers.begin(), m_notifiers.end(), notifier);
    if (it != m_notifiers.end()) {
      m_notifiers.erase(it);
      found = true;
    }
  }
  // Called without m_lock, because a notifier's lock must not be taken while this one is held.
  if (found)
    notifier->DeliverPending();
}

void CNotifierWin::OnCall(LPARAM lParam)
{
  std::unique_ptr<ICall> call;
  {
    CCriticalSectionLock lock(m_lock);
    auto *posted = reinterpret_cast<ICall *>(lParam);
    if (posted && m_calls.erase(posted))
      call.reset(posted);
  }
  // An exception from the call goes on to the message loop; the call is freed on the way.
  if (call)
    call->Run();
}

void CNotifierWin::OnTimer(WPARAM id)
{
  ICall *call = nullptr;
  {
    CCriticalSectionLock lock(m_lock);
    // Every timer fires once.
    if (m_hwnd)
      ::KillTimer(m_hwnd, id);
    // The entry leaves the map before the call runs, so the call may set a timer with the same id
    // again.
    auto found = m_timers.find(id);
    if (found != m_timers.end()) {
      call = found->second;
      m_timers.erase(found);
    }
  }
  if (!call)
    return;
  // Exceptions end here, unlike in OnCall; the separate delete below therefore runs even when the
  // call threw.
  try {
    call->Run();
  } catch (...) {
  }
  try {
    delete call;
  } catch (...) {
  }
}

namespace aur::notifier {

CNotifierWin::ICall *MakeCall(std::function<void()> function, const void *key)
{
  return new CFunctionCall(std::move(function), key);
}

// CancelCalls and KillTimers delete the matcher they get, so each use needs a new one.
CNotifierWin::IMatcher *MakeMatcher(const void *key)
{
  return new CKeyMatcher(key);
}

} // namespace aur::notifier
