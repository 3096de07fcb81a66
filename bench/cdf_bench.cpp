// Device sessions: from Queue to the command's Execute and commands a second on an open
// connection; and CAN records a second through the stream session's read into a receiver.
#include "cdf/command.h"
#include "cdf/connections.h"
#include "cdf/mode_sessions.h"
#include "counting_receiver.h"
#include "discovery/discovery.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/sim_can_bus.h"
#include "tests/support/sparse_memory.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
using aur::cstring;

class FixedDetails final : public aur::discovery::IDetails
{
public:
  explicit FixedDetails(const aur::test::GatewayTarget &target) : m_target(target) {}
  void Release() override {}
  uint16_t GetFamily() const override { return 23; }
  const uint8_t *GetAddress() const override { return m_target.address.data(); }
  uint16_t GetPort() const override { return m_target.port; }
  std::string GetTxt() const override
  {
    return R"("canif=0" "reqbase=0x3F0" "resbase=0x3E0" "gw_set=256" "gw_examine=256" "gw_overlap=1")";
  }
  std::string GetHostName() const override { return "gw.local"; }
  std::vector<std::string> GetTxtItems() const override
  {
    return {"canif=0", "reqbase=0x3F0", "resbase=0x3E0", "gw_set=256", "gw_examine=256", "gw_overlap=1"};
  }

private:
  aur::test::GatewayTarget m_target;
};

aur::cdf::CLocation LocationOf(const aur::test::GatewayTarget &target)
{
  FixedDetails details(target);
  return aur::cdf::CLocation("_aurik-gw-can._udp", "0B:1:Bench", 1, &details);
}

class CTimedRead final : public aur::cdf::ITarnModeCommand
{
public:
  explicit CTimedRead(uint32_t bytes) : ITarnModeCommand(cstring("timed")), m_buffer(bytes) {}
  void Execute(IErrorMgr *errors, Session *, Connection *connection) override
  {
    started = Clock::now();
    if (!m_buffer.empty())
      connection->Read(errors, m_buffer.data(), static_cast<uint32_t>(m_buffer.size()), 1, 0, nullptr,
                       nullptr);
  }
  Clock::time_point started;

private:
  std::vector<uint8_t> m_buffer;
};

// range(0): bytes each command reads from the device; 0 runs nothing on the wire.
void QueueToExecute(benchmark::State &state)
{
  aur::test::CFakeGateway fake;
  if (!fake.Start()) {
    state.SkipWithError("fake gateway did not start");
    return;
  }
  aur::test::CSparseMemory memory(fake);
  aur::cdf::CTarnModeSession session(cstring("G"), cstring("Bench"), 0, 1);
  const aur::cdf::CLocation location = LocationOf(fake.Target());
  session.Impl()->locate = [location] { return location; };
  CTimedRead command(static_cast<uint32_t>(state.range(0)));
  // Opens the connection; the commands that follow within 500 ms find it open.
  session.Queue(&command);
  command.WaitDone();
  double latency = 0;
  for (auto _ : state) {
    const auto queued = Clock::now();
    session.Queue(&command);
    command.WaitDone();
    latency += std::chrono::duration<double, std::micro>(command.started - queued).count();
    if (command.IsFailed()) {
      state.SkipWithError("command failed");
      break;
    }
  }
  state.counters["queue_to_execute_us"] = latency / double(state.iterations());
  state.counters["commands_per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(QueueToExecute)->Arg(0)->Arg(16)->UseRealTime();

// range(0): records a stream batch carries at most.
void StreamRead(benchmark::State &state)
{
  aur::test::CFakeGateway fake;
  if (!fake.Start()) {
    state.SkipWithError("fake gateway did not start");
    return;
  }
  aur::test::CSimCanBus bus(fake);
  bus.SetStreamBatch(static_cast<uint32_t>(state.range(0)));
  aur::cdf::CMsgStreamModeSession session(L"Bench", cstring("G"), 0, 0xFFFFFFFF, 0, 1, false);
  const aur::cdf::CLocation location = LocationOf(fake.Target());
  session.Impl()->locate = [location] { return location; };
  constexpr uint32_t kRecords = 50000;
  uint64_t total = 0;
  uint32_t first = 0;
  for (auto _ : state) {
    aur::bench::CCountingReceiver receiver(kRecords);
    aur::cdf::CRead read(&receiver, nullptr, 100);
    bus.Produce(first, kRecords + 2 * uint32_t(state.range(0)));
    first += kRecords + 2 * uint32_t(state.range(0));
    session.Queue(&read);
    read.WaitDone();
    if (read.IsFailed()) {
      state.SkipWithError("read failed");
      break;
    }
    total += receiver.received;
  }
  state.counters["records_per_s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
  // The simulated bus answers at most a few batches each 1 ms tick: above that the figure is
  // the simulator's rate, not the receive path's.
  state.SetLabel("rate bounded by the simulated bus (4 batches a 1 ms tick)");
}
BENCHMARK(StreamRead)->Arg(20)->Arg(80)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
