// The sessions' transport with the traffic log off and on: datagrams sent and received per
// second on loopback, against a bound socket that answers each one. The goal is the same rate
// either way: the senders only copy into the log's queue.
#include "framework/app_context.h"
#include "framework/prefs_mgr.h"
#include "gw/logging_transport.h"
#include "gw/traffic_log.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

aur::CIPAddress Loopback(uint16_t port)
{
  aur::CIPAddress address;
  address.family = 23;
  address.port = port;
  address.address[15] = 1;
  return address;
}

void RoundTrips(benchmark::State &state)
{
  if (state.range(0) != 0) {
    // The log goes to a folder of the benchmark's own and is left there for a look.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "aur-traffic-bench";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    setenv("TMPDIR", folder.c_str(), 1);
    aur::gw::CTrafficLog::MakeOnce("Aurik.Comms");
  } else if (aur::gw::CTrafficLog::Get()) {
    state.SkipWithError("the log is on already: run the off case first");
    return;
  }
  aur::CUDPTransportBasic server;
  server.SetAddress(Loopback(0));
  if (!server.OpenBound()) {
    state.SkipWithError("no loopback socket");
    return;
  }
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    uint8_t buffer[1500];
    uint32_t received = 0;
    aur::CIPAddress sender;
    while (!stop) {
      if (server.WaitReadable(50) && server.RecvFrom(buffer, sizeof buffer, &received, &sender))
        server.SendTo(buffer, received, sender);
    }
  });
  aur::gw::CTransport client;
  uint8_t datagram[64] = {0x80, 0x81};
  uint8_t answer[1500];
  uint32_t received = 0;
  class Peek : public aur::CUDPTransportBasic
  {
  public:
    static uint16_t PortOf(const aur::CUDPTransportBasic &t)
    {
      return static_cast<const Peek &>(t).m_address.port;
    }
  };
  client.SetAddress(Loopback(Peek::PortOf(server)));
  client.Open();
  for (auto _ : state) {
    client.Send(datagram, sizeof datagram);
    if (!client.WaitReadable(1000) || !client.Recv(answer, sizeof answer, &received)) {
      state.SkipWithError("no answer");
      break;
    }
  }
  stop = true;
  echo.join();
  state.SetItemsProcessed(state.iterations() * 2);
  state.SetLabel(state.range(0) ? "log on" : "log off");
}
BENCHMARK(RoundTrips)->Arg(0)->Arg(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
