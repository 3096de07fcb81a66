// Sending a full reference-sync image into the simulated Ostrel over a real small-device
// session, the verify of every run included, against the raw write of the same bytes.
#include "apps/ostrel/core/device_commands.h"
#include "tests/support/sim_ostrel.h"
#include "tests/support/small_device_bench.h"

#include <benchmark/benchmark.h>

namespace {

using aur::test::CSimOstrel;

// A dense image: no byte is the erased value, so every byte is written.
std::vector<uint8_t> DenseImage()
{
  std::vector<uint8_t> image(OT::kRefSyncSize);
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<uint8_t>((i * 31 + 7) % 255);
  return image;
}

class CRawWrite : public aur::cdf::ISmallDeviceModeCommand
{
public:
  explicit CRawWrite(const std::vector<uint8_t> *image)
      : ISmallDeviceModeCommand(aur::cstring("raw")), m_image(image)
  {
  }
  void Execute(IErrorMgr *errors, Session *, Connection *connection) override
  {
    connection->Write(errors, m_image->data(), static_cast<uint32_t>(m_image->size()), 100, 0, nullptr,
                      nullptr);
  }

private:
  const std::vector<uint8_t> *m_image;
};

template <class Make> void Run(benchmark::State &state, Make make)
{
  aur::test::CSmallDeviceBench bench;
  CSimOstrel device(bench.Bus());
  const std::vector<uint8_t> image = DenseImage();
  for (auto _ : state) {
    auto command = make(&image);
    const auto outcome = bench.Run(CSimOstrel::kBase, *command, std::chrono::seconds(120));
    if (!outcome.finished || outcome.failed) {
      state.SkipWithError("the write failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}

void SendRefSyncWithVerify(benchmark::State &state)
{
  Run(state, [](const std::vector<uint8_t> *image) {
    return std::make_unique<OT::cmd::CSendRefSync>(image, nullptr);
  });
}

void RawWrite(benchmark::State &state)
{
  Run(state, [](const std::vector<uint8_t> *image) { return std::make_unique<CRawWrite>(image); });
}

BENCHMARK(SendRefSyncWithVerify)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(RawWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
