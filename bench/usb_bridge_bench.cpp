// CAN records a second from a simulated adapter's bus through its gateway endpoint and UDP
// server to a network client's streamed receive (goal: far above a saturated bus's 9,000
// frames/s).
// Runs beside the simulated FTDI library.
#include "counting_receiver.h"
#include "gw/msg_stream_protocol.h"
#include "gw/udp_transport_basic.h"
#include "tests/support/ftdi_sim/ftdi_sim.h"
#include "usb/connections.h"
#include "usb/ftdi.h"
#include "usb/gateway.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

namespace {

void StreamThroughBridge(benchmark::State &state)
{
  constexpr uint32_t kLocation = 0x700;
  const auto batch = static_cast<uint32_t>(state.range(0));
  const auto offered = static_cast<uint32_t>(state.range(1));
  ftdi_sim::Reset();
  ftdi_sim::DevicePlan plan;
  plan.location = kLocation;
  ftdi_sim::Plug(plan);
  USB::IHandle *handle = USB::FTDI::Load() ? USB::FTDI::OpenByLocation(kLocation) : nullptr;
  if (handle == nullptr) {
    state.SkipWithError("no simulated adapter");
    return;
  }
  auto gateway = USB::GW::CreateGateway(handle);
  const uint16_t port = USB::UDP::CreateServer(gateway.get(), 23);
  auto transport = std::make_shared<aur::CUDPTransportBasic>();
  aur::CIPAddress address;
  address.family = 23;
  address.port = port;
  address.address[15] = 1;
  transport->SetAddress(address);
  aur::gw::CMsgStreamProtocol stream(transport);
  if (stream.Open(0, 0, 0, 1, false, 1, 10, 2, false) < 0) {
    state.SkipWithError("stream open failed");
    return;
  }
  ftdi_sim::SetStreamBatch(kLocation, batch);
  constexpr uint32_t kFrames = 30000;
  uint64_t total = 0;
  for (auto _ : state) {
    aur::bench::CCountingReceiver counter(kFrames);
    std::chrono::steady_clock::time_point start;
    std::thread producer([&] {
      while (ftdi_sim::StreamCount(kLocation) == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      start = std::chrono::steady_clock::now();
      ftdi_sim::Produce(kLocation, 0, kFrames, offered);
    });
    // The stream receive notices the stop only with the next answer, which never comes: the
    // time is taken up to the last record.
    stream.StreamRx(255, &counter, nullptr);
    producer.join();
    total += counter.received;
    if (counter.received < kFrames) {
      state.SkipWithError("records lost");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(counter.done - start).count());
  }
  stream.Close();
  gateway.reset();
  ftdi_sim::Reset();
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
// Arguments: records per streamed answer, records the bus offers a second. The bridge keeps
// up when records/s equals the offered rate.
BENCHMARK(StreamThroughBridge)
    ->Args({20, 20000})
    ->Args({60, 50000})
    ->Args({60, 100000})
    ->Args({60, 200000})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
