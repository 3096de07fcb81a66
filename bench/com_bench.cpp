// Calls between processes' COM: a call's round trip through a proxy, its stub and back, and
// events from a server to ten clients, each over a connection of its own (socket pairs, as
// the local server's sockets are).
#include "platform/com/channel.h"
#include "remote_sample_object.h"

#include <benchmark/benchmark.h>
#include <oleauto.h>
#include <sys/socket.h>
#include <vector>

namespace {

using aur::com::CChannel;

// Answers member 1 with its argument.
class CSink final : public IDispatch
{
public:
  STDMETHOD(QueryInterface)(REFIID riid, void **ppv) override
  {
    *ppv = (riid == IID_IUnknown || riid == IID_IDispatch) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return 2; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  STDMETHOD(GetTypeInfoCount)(UINT *p) override
  {
    *p = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return DISP_E_UNKNOWNNAME; }
  STDMETHOD(Invoke)
  (DISPID, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result, EXCEPINFO *, UINT *) override
  {
    *result = params->rgvarg[0];
    return S_OK;
  }
};

struct Connection
{
  std::shared_ptr<CChannel> server, client;
  IRemoteSample2 *local = nullptr; // the server's object
  IRemoteSample2 *proxy = nullptr; // the client's proxy of it

  Connection()
  {
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    server = CChannel::Open(pair[0], true);
    client = CChannel::Open(pair[1], false);
    local = sample::MakeSample();
    uint8_t tag = 0;
    uint64_t id = 0;
    server->Export(local, __uuidof(IRemoteSample2), tag, id);
    client->Import(true, id, __uuidof(IRemoteSample2), reinterpret_cast<void **>(&proxy));
  }
  ~Connection()
  {
    proxy->Release();
    local->Release();
    client->Close();
    server->Close();
  }
};

void CallRoundTrip(benchmark::State &state)
{
  Connection connection;
  LONG total = 0;
  for (auto _ : state) {
    connection.proxy->Sum(1, 2, 3, 4, 5, 6, 0, &total);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CallRoundTrip)->UseRealTime();

void CallWithTexts(benchmark::State &state)
{
  Connection connection;
  BSTR a = SysAllocString(L"_aurik-gw-can._udp"), b = SysAllocString(L"0F:1234");
  for (auto _ : state) {
    BSTR joined = nullptr;
    connection.proxy->Join(a, b, &joined);
    SysFreeString(joined);
  }
  SysFreeString(a);
  SysFreeString(b);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CallWithTexts)->UseRealTime();

// One event to each of ten clients per iteration, as the service fires them: in turn, each
// answered before the next.
void EventsToTenClients(benchmark::State &state)
{
  std::vector<std::unique_ptr<Connection>> clients;
  CSink sink;
  for (int i = 0; i < 10; ++i) {
    clients.push_back(std::make_unique<Connection>());
    clients.back()->proxy->Advise(&sink);
  }
  LONG answered = 0;
  for (auto _ : state)
    for (auto &connection : clients)
      connection->local->Fire(1, &answered);
  state.SetItemsProcessed(state.iterations() * 10);
  for (auto &connection : clients)
    connection->local->Advise(nullptr);
}
BENCHMARK(EventsToTenClients)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
