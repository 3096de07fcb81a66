// The process's table of class objects, and object creation through it; a class served by
// another process is reached through its local server.
#include "class_socket.h"
#include "combaseapi.h"

#include <mutex>
#include <vector>

namespace {

// One row per successful CoRegisterClassObject call, so the same class can have several rows, each
// with its own cookie and contexts.
struct Registration
{
  CLSID clsid;
  // A counted reference that belongs to the table: taken on registration and given back by
  // CoRevokeClassObject.
  IUnknown *object;
  // CLSCTX bits, matched by overlap: a row registered with 5 (in-process 1, local server 4)
  // answers a request for 4, since 5 & 4 is not zero, but not one for 2.
  DWORD contexts;
  DWORD flags;
  DWORD cookie;
};

// The lock guards the rows and the counter alike; hold it for each read or change of either.
struct ClassTable
{
  std::mutex lock;
  std::vector<Registration> entries;
  DWORD nextCookie{1};
};

ClassTable &TheTable()
{
  static ClassTable table;
  return table;
}

} // namespace

extern "C" HRESULT WINAPI CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext,
                                                DWORD flags, LPDWORD lpdwRegister)
{
  if (!pUnk || !lpdwRegister)
    return E_INVALIDARG;
  ClassTable &table = TheTable();
  std::lock_guard guard(table.lock);
  // A single-use class object is already taken while it is registered once.
  for (const Registration &entry : table.entries)
    if (entry.clsid == rclsid && (entry.contexts & dwClsContext) && entry.flags == REGCLS_SINGLEUSE)
      return CO_E_OBJISREG;
  // Other processes can reach the class from now on, unless it waits for CoResumeClassObjects.
  if ((dwClsContext & CLSCTX_LOCAL_SERVER) && !(flags & REGCLS_SUSPENDED))
    if (const HRESULT hr = aur::com::StartClassListener(rclsid); FAILED(hr))
      return hr;
  // The reference is taken after the checks that can fail, so the early returns have nothing to
  // undo.
  pUnk->AddRef();
  *lpdwRegister = table.nextCookie++;
  table.entries.push_back({rclsid, pUnk, dwClsContext, flags, *lpdwRegister});
  return S_OK;
}

extern "C" HRESULT WINAPI CoResumeClassObjects(void)
{
  aur::com::ResumeServer();
  ClassTable &table = TheTable();
  std::lock_guard guard(table.lock);
  // Classes that already listen get S_OK from StartClassListener, so resuming twice starts nothing
  // twice; the first failure ends the walk.
  for (const Registration &entry : table.entries)
    if (entry.contexts & CLSCTX_LOCAL_SERVER)
      if (const HRESULT hr = aur::com::StartClassListener(entry.clsid); FAILED(hr))
        return hr;
  return S_OK;
}

extern "C" HRESULT WINAPI CoRevokeClassObject(DWORD dwRegister)
{
  IUnknown *object = nullptr;
  CLSID clsid{};
  bool stillServed = false;
  {
    ClassTable &table = TheTable();
    std::lock_guard guard(table.lock);
    for (auto it = table.entries.begin(); it != table.entries.end(); ++it)
      if (it->cookie == dwRegister) {
        object = it->object;
        clsid = it->clsid;
        table.entries.erase(it);
        break;
      }
    // The socket belongs to the class, not to the cookie: it must stay open while another
    // local-server row names the same CLSID.
    for (const Registration &entry : table.entries)
      stillServed = stillServed || (entry.clsid == clsid && (entry.contexts & CLSCTX_LOCAL_SERVER));
  }
  if (!object)
    return CO_E_OBJNOTREG;
  if (!stillServed)
    aur::com::StopClassListener(clsid);
  // Released outside the lock: the object's end may register or revoke others.
  object->Release();
  return S_OK;
}

extern "C" HRESULT WINAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid,
                                           LPVOID *ppv)
{
  if (!ppv)
    return E_POINTER;
  *ppv = nullptr;
  IUnknown *object = nullptr;
  {
    ClassTable &table = TheTable();
    std::lock_guard guard(table.lock);
    for (const Registration &entry : table.entries)
      if (entry.clsid == rclsid && (entry.contexts & dwClsContext)) {
        object = entry.object;
        // Counted under the lock, because a CoRevokeClassObject on another thread could otherwise
        // release the last reference before QueryInterface runs below.
        object->AddRef();
        break;
      }
  }
  if (!object)
    return REGDB_E_CLASSNOTREG;
  const HRESULT result = object->QueryInterface(riid, ppv);
  object->Release();
  return result;
}

extern "C" HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                           REFIID riid, LPVOID *ppv)
{
  if (!ppv)
    return E_POINTER;
  *ppv = nullptr;
  IClassFactory *factory = nullptr;
  const HRESULT found =
      CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void **>(&factory));
  // Objects in this process win: the local server is tried when no row matches, not when a
  // registered object refuses IClassFactory. An outer object cannot aggregate one across
  // processes.
  if (found == REGDB_E_CLASSNOTREG && (dwClsContext & CLSCTX_LOCAL_SERVER)) {
    if (pUnkOuter)
      return CLASS_E_NOAGGREGATION;
    return aur::com::CreateFromLocalServer(rclsid, riid, ppv);
  }
  if (FAILED(found))
    return found;
  const HRESULT made = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  if (FAILED(made))
    *ppv = nullptr;
  return made;
}
