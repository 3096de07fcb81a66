// Gateway command throughput on loopback against the fake gateway: one synchronous exchange
// at a time, and chunked transfers keeping a window of requests in flight.
#include "chunked_write.h"
#include "gw/min_req_cmd.h"
#include "gw/open_cmd.h"
#include "gw/udp_transport_basic.h"
#include "tests/support/fake_gateway.h"

#include <benchmark/benchmark.h>
#include <cstring>

namespace {

struct Conversation
{
  explicit Conversation(bool packAnswers)
  {
    fake.SetPackAnswers(packAnswers);
    aur::gw::AcceptChunkedWrites(fake, written);
    if (!fake.Start())
      return;
    aur::CIPAddress address;
    address.family = 23;
    address.port = fake.Target().port;
    std::memcpy(address.address, fake.Target().address.data(), 16);
    transport.SetAddress(address);
    if (!transport.Open())
      return;
    aur::gw::COpenCmd open(&transport, &counter, 1, 0, 5, false);
    ok = open.Execute({}) == 0;
    session = open.GetSession();
  }

  // Declared before the fake, whose handler writes into it until the fake stops.
  std::vector<uint8_t> written;
  aur::test::CFakeGateway fake;
  aur::CUDPTransportBasic transport;
  aur::gw::CSeqCounter counter{0xFF};
  uint8_t session = 0;
  bool ok = false;
};

void KeepAliveRoundTrip(benchmark::State &state)
{
  Conversation c(false);
  if (!c.ok) {
    state.SkipWithError("no conversation with the fake gateway");
    return;
  }
  for (auto _ : state) {
    aur::gw::CMinReqCmd keepAlive(&c.transport, &c.counter, 1, aur::gw::kCodeKeepAlive, c.session);
    if (keepAlive.Execute({}) != 0) {
      state.SkipWithError("keep-alive failed");
      break;
    }
    if (state.iterations() % 4096 == 0)
      c.fake.ClearRequests();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["requests/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(KeepAliveRoundTrip)->UseRealTime();

// Arguments: window, chunk size; each iteration writes 64 KiB.
void ChunkedWriteWindow(benchmark::State &state)
{
  Conversation c(true);
  if (!c.ok) {
    state.SkipWithError("no conversation with the fake gateway");
    return;
  }
  const auto window = static_cast<uint8_t>(state.range(0));
  const auto chunk = static_cast<uint16_t>(state.range(1));
  const std::vector<uint8_t> source(64 * 1024, 0x5A);
  int64_t requests = 0;
  for (auto _ : state) {
    aur::gw::ChunkedWrite write(&c.transport, &c.counter, c.session, source, chunk, window);
    if (write.Execute({}) != 0) {
      state.SkipWithError("chunked write failed");
      break;
    }
    requests += (source.size() + chunk - 1) / chunk;
    // The fake keeps every request it saw; only the throughput matters here.
    c.fake.ClearRequests();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
  state.counters["requests/s"] =
      benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kIsRate);
}
BENCHMARK(ChunkedWriteWindow)->Args({1, 256})->Args({4, 256})->Args({8, 256})->Args({8, 1024})->UseRealTime();

} // namespace

BENCHMARK_MAIN();
