// The template library's COM base: its exception, critical sections, threading models and the
// module, whose lock count says whether objects of the program are still alive.
#pragma once

#include "errhandlingapi.h"
#include "interlockedapi.h"
#include "synchapi.h"
#include "unknwn.h"

#include <atomic>

namespace ATL {

class CAtlException
{
public:
  HRESULT m_hr = E_FAIL;

  CAtlException() noexcept = default;
  explicit CAtlException(HRESULT hr) noexcept : m_hr(hr) {}
  operator HRESULT() const noexcept { return m_hr; }
};

[[noreturn]] inline void AtlThrow(HRESULT hr)
{
  throw CAtlException(hr);
}

[[noreturn]] inline void AtlThrowLastWin32()
{
  const DWORD error = GetLastError();
  AtlThrow(error ? HRESULT_FROM_WIN32(error) : E_FAIL);
}

// Recursive, as the Windows critical section it wraps.
class CComCriticalSection
{
public:
  CRITICAL_SECTION m_sec{};

  CComCriticalSection() noexcept = default;
  CComCriticalSection(const CComCriticalSection &) = delete;
  CComCriticalSection &operator=(const CComCriticalSection &) = delete;

  HRESULT Init() noexcept
  {
    if (!InitializeCriticalSectionAndSpinCount(&m_sec, 0)) {
      const DWORD error = GetLastError();
      return error ? HRESULT_FROM_WIN32(error) : E_OUTOFMEMORY;
    }
    return S_OK;
  }
  HRESULT Term() noexcept
  {
    DeleteCriticalSection(&m_sec);
    return S_OK;
  }
  HRESULT Lock() noexcept
  {
    EnterCriticalSection(&m_sec);
    return S_OK;
  }
  HRESULT Unlock() noexcept
  {
    LeaveCriticalSection(&m_sec);
    return S_OK;
  }
};

class CComAutoCriticalSection : public CComCriticalSection
{
public:
  CComAutoCriticalSection()
  {
    const HRESULT hr = Init();
    if (FAILED(hr))
      AtlThrow(hr);
  }
  ~CComAutoCriticalSection() { Term(); }
};

class CComFakeCriticalSection
{
public:
  HRESULT Init() noexcept { return S_OK; }
  HRESULT Term() noexcept { return S_OK; }
  HRESULT Lock() noexcept { return S_OK; }
  HRESULT Unlock() noexcept { return S_OK; }
};

// Holds a critical section for its scope.
template <class TLock> class CComCritSecLock
{
public:
  explicit CComCritSecLock(TLock &cs, bool bInitialLock = true) : m_cs(cs)
  {
    if (bInitialLock)
      Lock();
  }
  ~CComCritSecLock()
  {
    if (m_bLocked)
      Unlock();
  }
  CComCritSecLock(const CComCritSecLock &) = delete;
  CComCritSecLock &operator=(const CComCritSecLock &) = delete;

  HRESULT Lock()
  {
    const HRESULT hr = m_cs.Lock();
    m_bLocked = SUCCEEDED(hr);
    return hr;
  }
  void Unlock()
  {
    m_cs.Unlock();
    m_bLocked = false;
  }

private:
  TLock &m_cs;
  bool m_bLocked = false;
};

// Plain counts, for objects used by one thread at a time.
class CComSingleThreadModel
{
public:
  static ULONG Increment(LONG *p) noexcept { return ULONG(++*p); }
  static ULONG Decrement(LONG *p) noexcept { return ULONG(--*p); }
  typedef CComFakeCriticalSection AutoCriticalSection;
  typedef CComFakeCriticalSection CriticalSection;
  typedef CComSingleThreadModel ThreadModelNoCS;
};

class CComMultiThreadModel
{
public:
  static ULONG Increment(LONG *p) noexcept { return ULONG(InterlockedIncrement(p)); }
  static ULONG Decrement(LONG *p) noexcept { return ULONG(InterlockedDecrement(p)); }
  typedef CComAutoCriticalSection AutoCriticalSection;
  typedef CComCriticalSection CriticalSection;
  typedef CComMultiThreadModel ThreadModelNoCS;
};

typedef CComMultiThreadModel CComGlobalsThreadModel;
typedef CComMultiThreadModel CComObjectThreadModel;

// The program's module. Every CComObject holds a lock on it for its life, so that a server
// knows when it may end. A program that declares a module of its own (a class derived from
// this one) makes it the module; without one a default module keeps the count.
class CAtlModule
{
public:
  CAtlModule() noexcept;
  virtual ~CAtlModule() noexcept;
  CAtlModule(const CAtlModule &) = delete;
  CAtlModule &operator=(const CAtlModule &) = delete;

  // The new count.
  virtual LONG Lock() noexcept { return ++m_nLockCnt; }
  virtual LONG Unlock() noexcept { return --m_nLockCnt; }
  virtual LONG GetLockCount() noexcept { return m_nLockCnt.load(); }

  std::atomic<LONG> m_nLockCnt{0};

protected:
  struct DefaultModule
  {
  };
  // The default module is built at compile time, so that objects made during static
  // initialisation find it.
  constexpr explicit CAtlModule(DefaultModule) noexcept {}
};

class CAtlDefaultModule final : public CAtlModule
{
public:
  constexpr CAtlDefaultModule() noexcept : CAtlModule(DefaultModule{}) {}
};

// Never destroyed: objects released while the program exits still unlock it.
union CAtlDefaultModuleHolder {
  CAtlDefaultModule module;
  constexpr CAtlDefaultModuleHolder() noexcept : module() {}
  ~CAtlDefaultModuleHolder() {}
};

inline constinit CAtlDefaultModuleHolder _AtlDefaultModule;
inline constinit CAtlModule *_pAtlModule = &_AtlDefaultModule.module;

inline CAtlModule::CAtlModule() noexcept
{
  _pAtlModule = this;
}

inline CAtlModule::~CAtlModule() noexcept
{
  if (_pAtlModule == this)
    _pAtlModule = &_AtlDefaultModule.module;
}

} // namespace ATL
