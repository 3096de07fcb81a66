// The capture back end: the ASC log writer against python-can's ASCWriter on the same frames,
// and the receive path (gateway records to messages with capture times, handed to the owner
// and the log) by packet size, directly and through the fake gateway's stream.
#include "apps/busprobe/core/capture.h"
#include "apps/busprobe/core/log_writer.h"
#include "framework/text.h"
#include "gw/msg_stream_protocol.h"
#include "gw/status.h"
#include "protocol_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/sim_can_bus.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace aur::CAN;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kFrames = 1000000;
// kFrames has to stay a multiple of this, because Frames() makes whole batches only: 1000000 / 50
// gives 20000 batches and exactly the frame count that the rates are computed from.
constexpr uint32_t kBatch = 50;

// The process id keeps two runs at the same time out of each other's logs. Within one process
// every call gives the same path, so each benchmark removes the folder when it ends.
fs::path Folder()
{
  const fs::path folder = fs::temp_directory_path() / ("capture-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  return folder;
}

// Must yield the same frames as the script in PythonCanRate, or the ratio compares different work:
// the id wraps after 0x7FF (frame 2048 has id 0 again) and data byte b is the low byte of frame
// number + b. Frame 300 thus has id 0x12C and data starting with 0x2C.
std::vector<CMsgBatch> Frames()
{
  std::vector<CMsgBatch> batches;
  for (uint32_t n = 0; n < kFrames; n += kBatch) {
    CMsgBatch batch(kBatch);
    for (uint32_t i = 0; i < kBatch; ++i) {
      CMsg &m = batch[i];
      m.id = aur::gw::StandardIdWord((n + i) & 0x7FF);
      m.length = 8;
      for (uint8_t b = 0; b < 8; ++b)
        m.data[b] = static_cast<uint8_t>(n + i + b);
      m.time = int64_t{n + i} * 100;
    }
    batches.push_back(std::move(batch));
  }
  return batches;
}

// python-can's ASCWriter on the same frames (built before the clock starts), in frames/s.
double PythonCanRate(const fs::path &folder)
{
  // The clock includes writer.stop(), just as our side's time includes Close().
  const char *script = R"(
import sys, time, can
n = int(sys.argv[2])
msgs = [can.Message(timestamp=i * 0.0001, arbitration_id=i & 0x7FF, is_extended_id=False, channel=0,
                    data=bytes((i + b) & 0xFF for b in range(8))) for i in range(n)]
start = time.perf_counter()
writer = can.ASCWriter(sys.argv[1])
for m in msgs:
    writer.on_message_received(m)
writer.stop()
print(n / (time.perf_counter() - start))
)";
  const auto child = aur::test::RunChild(
      {aur::test::PythonPath(), "-c", script, (folder / "python.asc").string(), std::to_string(kFrames)}, {},
      std::chrono::minutes(5));
  // A child that fails yields 0 instead of ending the benchmark; if every run fails, the ratio is
  // reported as 0.
  return child.exitCode == 0 ? std::stod(child.out) : 0.0;
}

void WriterAgainstPythonCan(benchmark::State &state)
{
  const fs::path folder = Folder();
  const auto frames = Frames();
  double seconds = 0, python = 0;
  for (auto _ : state) {
    // python-can runs between our runs, so that both meet the same machine load.
    state.PauseTiming();
    python += PythonCanRate(folder);
    state.ResumeTiming();
    // Write() is handed each batch by move, so every iteration needs its own copy. The copy is
    // made before start is taken: it counts in the benchmark's own time but not in frames_per_s.
    auto batches = frames;
    const auto start = Clock::now();
    CLogWriter writer(aur::Utf8ToWide((folder / "busprobe").string()), "bench", 0, 0);
    for (auto &batch : batches)
      writer.Write(std::move(batch));
    if (writer.Close() != ERROR_SUCCESS)
      state.SkipWithError("the log could not be written");
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  // Three iterations that take 1.5 s together give 3 * 1000000 / 1.5 = 2000000 frames/s.
  const double ours = kFrames * state.iterations() / seconds;
  python /= static_cast<double>(state.iterations());
  state.counters["frames_per_s"] = ours;
  state.counters["python_can_frames_per_s"] = python;
  state.counters["ratio"] = python > 0 ? ours / python : 0;
  fs::remove_all(folder);
}
// The count is fixed because each iteration also runs a whole Python process in paused time, which
// the library would not see when choosing a count itself.
BENCHMARK(WriterAgainstPythonCan)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Hands the engine's receiver to the benchmark instead of running a session.
class CProbeSessions : public ICaptureSessions
{
public:
  // Nothing runs behind this read, so there is nothing to cancel and it reports itself done at
  // once.
  class CIdleRead : public ICaptureRead
  {
  public:
    void Cancel() override {}
    bool WaitDone(std::chrono::milliseconds) override { return true; }
  };
  std::unique_ptr<ICaptureRead> StartRead(const CaptureTarget &, aur::gw::IRxControl &receiver) override
  {
    this->receiver = &receiver;
    return std::make_unique<CIdleRead>();
  }
  // Borrowed, not owned, and null until StartRead() is called: the benchmarks use it only after
  // capture.Start().
  aur::gw::IRxControl *receiver = nullptr;
};

// Ids and timestamps rise within a packet (record 79 has id 0x18FEF14F and timestamp 19750); the
// data bytes stay zero.
std::vector<can_msg> Packet(uint32_t count)
{
  std::vector<can_msg> records(count);
  for (uint32_t i = 0; i < count; ++i) {
    records[i].id = aur::gw::ExtendedIdWord(0x18FEF100 + i);
    records[i].length = 8;
    records[i].timestamp = i * 250;
  }
  return records;
}

void ReceivePath(benchmark::State &state)
{
  const fs::path folder = Folder();
  auto owned = std::make_unique<CProbeSessions>();
  // Taken before ownership moves into the capture; valid only while the capture keeps the object.
  CProbeSessions *probe = owned.get();
  CCapture capture(std::move(owned));
  size_t delivered = 0;
  // Counts what comes out at the owner's end, so the items reported are messages delivered, not
  // records fed in.
  capture.OnBatch = [&delivered](const CMsgBatch &batch) { delivered += batch.size(); };
  capture.Start(aur::Utf8ToWide((folder / "busprobe").string()), "bench", 0, 0);
  const auto packet = Packet(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state)
    probe->receiver->OnRx(packet.data(), static_cast<uint32_t>(packet.size()));
  // Stop comes before the count is read and before the folder with the log is removed.
  capture.Stop();
  state.SetItemsProcessed(static_cast<int64_t>(delivered));
  fs::remove_all(folder);
}
BENCHMARK(ReceivePath)->Arg(1)->Arg(20)->Arg(50)->Arg(80);

// Until the wanted count, then the stream stops at the next batch.
class CForwardingReceiver : public aur::gw::IRxControl
{
public:
  CForwardingReceiver(aur::gw::IRxControl &engine, size_t want) : m_engine(engine), m_want(want) {}
  // Records are counted by whole batches, so received may pass the wanted count by up to one batch
  // less a record.
  bool IsStopRequested() override { return received >= m_want; }
  void OnRx(const can_msg *records, uint32_t count) override
  {
    received += count;
    m_engine.OnRx(records, count);
  }
  bool Continue() override { return m_engine.Continue(); }
  size_t received = 0;

private:
  aur::gw::IRxControl &m_engine;
  size_t m_want;
};

void ReceiveThroughTheFakeGateway(benchmark::State &state)
{
  aur::test::CFakeGateway fake;
  if (!fake.Start()) {
    state.SkipWithError("fake gateway did not start");
    return;
  }
  aur::test::CSimCanBus bus(fake);
  const auto batch = static_cast<uint32_t>(state.range(0));
  bus.SetStreamBatch(batch);
  aur::gw::CMsgStreamProtocol stream(std::make_shared<aur::gw::test::WatchingTransport>(fake.Target()));
  if (stream.Open(0, 0, 0, 1, true, 0, 5, 1, false) < 0) {
    state.SkipWithError("open failed");
    return;
  }
  const fs::path folder = Folder();
  auto owned = std::make_unique<CProbeSessions>();
  CProbeSessions *probe = owned.get();
  CCapture capture(std::move(owned));
  capture.Start(aur::Utf8ToWide((folder / "busprobe").string()), "bench", 0, 0);
  constexpr uint32_t kRecords = 20000;
  uint32_t first = 0;
  for (auto _ : state) {
    // One batch more than the receiver wants, so the stream still has records when the stop
    // request is due. first moves on by the same amount, so the next iteration continues the
    // numbering.
    bus.Produce(first, kRecords + batch);
    first += kRecords + batch;
    CForwardingReceiver receiver(*probe->receiver, kRecords);
    // Only an end that the receiver asked for counts as success; any other result means the stream
    // broke off early.
    if (stream.StreamRx(100, &receiver, nullptr) != aur::gw::GW_S_STREAM_STOPPED) {
      state.SkipWithError("stream failed");
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
  // The simulated bus answers at most a few batches each 1 ms tick: above that the figure is
  // the simulator's rate, not the receive path's.
  state.SetLabel("rate bounded by the simulated bus (4 batches a 1 ms tick)");
  capture.Stop();
  stream.Close();
  fs::remove_all(folder);
}
// Real time, since much of an iteration is waiting for ticks: at 4 batches a tick, 20000 records
// need about 250 ms in batches of 20 and 63 ms in batches of 80.
BENCHMARK(ReceiveThroughTheFakeGateway)->Arg(20)->Arg(80)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
