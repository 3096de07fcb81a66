// Memory transfers through the memory-access facade on loopback against the fake gateway, by
// chunk size and overlap; and CAN records taken through a message stream.
#include "counting_receiver.h"
#include "gw/msg_stream_protocol.h"
#include "gw/status.h"
#include "gw/tarn_protocol.h"
#include "protocol_fixture.h"
#include "tests/support/sim_can_bus.h"
#include "tests/support/sparse_memory.h"

#include <benchmark/benchmark.h>

namespace {

using namespace aur::gw;

constexpr uint32_t kBytes = 64 * 1024;

void MemoryTransfer(benchmark::State &state, bool write)
{
  aur::test::CFakeGateway fake;
  if (!fake.Start()) {
    state.SkipWithError("fake gateway did not start");
    return;
  }
  aur::test::CSparseMemory memory(fake);
  auto transport = std::make_shared<aur::gw::test::WatchingTransport>(fake.Target());
  CTarnProtocol tarn(transport);
  const auto chunk = static_cast<uint16_t>(state.range(0));
  const auto overlap = static_cast<uint8_t>(state.range(1));
  if (tarn.Open(0x600, 0x580, 0, chunk, chunk, overlap, 1, 0, 5, 1, false) < 0) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<uint8_t> data(kBytes, 0x5A);
  if (!write)
    tarn.Set(data.data(), kBytes, 1, 0, nullptr, nullptr);
  for (auto _ : state) {
    const int32_t status = write ? tarn.Set(data.data(), kBytes, 1, 0, nullptr, nullptr)
                                 : tarn.Examine(data.data(), kBytes, 1, 0, nullptr, nullptr);
    if (status < 0) {
      state.SkipWithError("transfer failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
  tarn.Close();
}

void MemoryWrite(benchmark::State &state)
{
  MemoryTransfer(state, true);
}
void MemoryRead(benchmark::State &state)
{
  MemoryTransfer(state, false);
}
BENCHMARK(MemoryWrite)->ArgsProduct({{256, 1024}, {1, 2, 4, 8}})->UseRealTime();
BENCHMARK(MemoryRead)->ArgsProduct({{256, 1024}, {1, 2, 4, 8}})->UseRealTime();

void StreamRecords(benchmark::State &state)
{
  aur::test::CFakeGateway fake;
  if (!fake.Start()) {
    state.SkipWithError("fake gateway did not start");
    return;
  }
  aur::test::CSimCanBus bus(fake);
  bus.SetStreamBatch(static_cast<uint32_t>(state.range(0)));
  auto transport = std::make_shared<aur::gw::test::WatchingTransport>(fake.Target());
  CMsgStreamProtocol stream(transport);
  if (stream.Open(0, 0, 0, 1, true, 0, 5, 1, false) < 0) {
    state.SkipWithError("open failed");
    return;
  }
  constexpr uint32_t kRecords = 20000;
  uint32_t first = 0;
  for (auto _ : state) {
    // One batch more than wanted, so the stop is seen and nothing streams on.
    bus.Produce(first, kRecords + static_cast<uint32_t>(state.range(0)));
    first += kRecords + static_cast<uint32_t>(state.range(0));
    aur::bench::CCountingReceiver receiver(kRecords);
    if (stream.StreamRx(100, &receiver, nullptr) != GW_S_STREAM_STOPPED) {
      state.SkipWithError("stream failed");
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
  // The simulated bus answers at most a few batches each 1 ms tick: above that the figure is
  // the simulator's rate, not the receive path's.
  state.SetLabel("rate bounded by the simulated bus (4 batches a 1 ms tick)");
  stream.Close();
}
BENCHMARK(StreamRecords)->Arg(20)->Arg(80)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
