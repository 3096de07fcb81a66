// A stand-in for the .NET runtime's loader, with the two exports ShutDownClrCom looks up and
// counters that show what was called and whether every object handed out was released.
#include "framework/clr_host.h"

#include <atomic>
#include <string_view>

using namespace aur::clr;

namespace {

std::atomic<int> g_loaderShutDowns{0};
std::atomic<int> g_runtimeShutDowns{0};
std::atomic<long> g_liveObjects{0};
int g_runtimes = 0;
bool g_failCreate = false;

// {00000000-0000-0000-C000-000000000046}
constexpr IID kIidUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

template <class Interface> class Counted : public Interface
{
public:
  Counted() { ++g_liveObjects; }
  virtual ~Counted() { --g_liveObjects; }
  ULONG AddRef() override { return ++m_references; }
  ULONG Release() override
  {
    const ULONG left = --m_references;
    if (left == 0)
      delete this;
    return left;
  }

protected:
  HRESULT Answer(REFIID iid, const IID &own, void **object)
  {
    if (iid == own || iid == kIidUnknown) {
      AddRef();
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

private:
  ULONG m_references = 1;
};

void WINAPI RuntimeShutDown()
{
  ++g_runtimeShutDowns;
}

class Runtime : public Counted<IRuntimeInfo>
{
public:
  HRESULT QueryInterface(REFIID iid, void **object) override { return Answer(iid, kIidRuntimeInfo, object); }
  HRESULT GetVersionString(LPWSTR, DWORD *) override { return E_NOTIMPL; }
  HRESULT GetRuntimeDirectory(LPWSTR, DWORD *) override { return E_NOTIMPL; }
  HRESULT IsLoaded(HANDLE, BOOL *) override { return E_NOTIMPL; }
  HRESULT LoadErrorString(UINT, LPWSTR, DWORD *, LONG) override { return E_NOTIMPL; }
  HRESULT LoadLibraryW(LPCWSTR, HMODULE *) override { return E_NOTIMPL; }
  HRESULT GetProcAddress(LPCSTR name, LPVOID *proc) override
  {
    *proc =
        std::string_view(name) == "CoEEShutDownCOM" ? reinterpret_cast<LPVOID>(&RuntimeShutDown) : nullptr;
    return *proc ? S_OK : E_FAIL;
  }
};

class RuntimeList : public Counted<IEnumUnknownLike>
{
public:
  HRESULT QueryInterface(REFIID iid, void **object) override { return Answer(iid, kIidUnknown, object); }
  HRESULT Next(ULONG count, IUnknownLike **items, ULONG *fetched) override
  {
    if (count != 1 || m_next >= g_runtimes) {
      *fetched = 0;
      return S_FALSE;
    }
    ++m_next;
    items[0] = new Runtime;
    *fetched = 1;
    return S_OK;
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override { return E_NOTIMPL; }
  HRESULT Clone(IEnumUnknownLike **) override { return E_NOTIMPL; }

private:
  int m_next = 0;
};

class MetaHost : public Counted<IMetaHost>
{
public:
  HRESULT QueryInterface(REFIID iid, void **object) override { return Answer(iid, kIidMetaHost, object); }
  HRESULT GetRuntime(LPCWSTR, REFIID, LPVOID *) override { return E_NOTIMPL; }
  HRESULT GetVersionFromFile(LPCWSTR, LPWSTR, DWORD *) override { return E_NOTIMPL; }
  HRESULT EnumerateInstalledRuntimes(IEnumUnknownLike **) override { return E_NOTIMPL; }
  HRESULT EnumerateLoadedRuntimes(HANDLE, IEnumUnknownLike **runtimes) override
  {
    *runtimes = new RuntimeList;
    return S_OK;
  }
};

} // namespace

extern "C" {

__attribute__((visibility("default"))) void WINAPI CoEEShutDownCOM()
{
  ++g_loaderShutDowns;
}

__attribute__((visibility("default"))) HRESULT WINAPI CLRCreateInstance(REFCLSID clsid, REFIID iid,
                                                                        LPVOID *object)
{
  *object = nullptr;
  if (g_failCreate || clsid != kClsidMetaHost || iid != kIidMetaHost)
    return E_FAIL;
  *object = static_cast<IMetaHost *>(new MetaHost);
  return S_OK;
}

__attribute__((visibility("default"))) void FakeClrSetUp(int runtimes, int failCreate)
{
  g_runtimes = runtimes;
  g_failCreate = failCreate != 0;
  g_loaderShutDowns = 0;
  g_runtimeShutDowns = 0;
}

__attribute__((visibility("default"))) void FakeClrCounts(int *loader, int *runtime, long *live)
{
  *loader = g_loaderShutDowns;
  *runtime = g_runtimeShutDowns;
  *live = g_liveObjects;
}
}
