#include "framework/clr_host.h"
#include "framework/system.h"

namespace aur {
namespace {

template <class T> void ReleaseIf(T *&object)
{
  if (object)
    object->Release();
  object = nullptr;
}

// Asks every runtime loaded in the process for its shutdown; false when the meta-host is
// not to be had.
bool ShutDownLoadedRuntimes(clr::CreateInstanceFunction create)
{
  clr::IMetaHost *host = nullptr;
  if (FAILED(create(clr::kClsidMetaHost, clr::kIidMetaHost, reinterpret_cast<LPVOID *>(&host))) || !host)
    return false;
  clr::IEnumUnknownLike *runtimes = nullptr;
  if (SUCCEEDED(host->EnumerateLoadedRuntimes(GetCurrentProcess(), &runtimes)) && runtimes) {
    clr::IUnknownLike *item = nullptr;
    ULONG fetched = 0;
    while (runtimes->Next(1, &item, &fetched) == S_OK && fetched == 1 && item) {
      clr::IRuntimeInfo *runtime = nullptr;
      if (SUCCEEDED(item->QueryInterface(clr::kIidRuntimeInfo, reinterpret_cast<void **>(&runtime))) &&
          runtime) {
        LPVOID proc = nullptr;
        if (SUCCEEDED(runtime->GetProcAddress("CoEEShutDownCOM", &proc)) && proc)
          reinterpret_cast<clr::ShutDownFunction>(proc)();
      }
      ReleaseIf(runtime);
      ReleaseIf(item);
      fetched = 0;
    }
  }
  ReleaseIf(runtimes);
  ReleaseIf(host);
  return true;
}

} // namespace

void ShutDownClrCom()
{
  // Looked up, not loaded: the loader's reference count stays as it was.
  HMODULE loader = GetModuleHandleW(L"MsCorEE.dll");
  if (!loader)
    return;
  auto shutDown = reinterpret_cast<clr::ShutDownFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(loader, "CoEEShutDownCOM")));
  auto create = reinterpret_cast<clr::CreateInstanceFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(loader, "CLRCreateInstance")));
  if (create && ShutDownLoadedRuntimes(create))
    return;
  if (shutDown)
    shutDown();
}

} // namespace aur
