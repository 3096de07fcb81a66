// gateway-sim [--small <kind>[@<base>]]... [address [port]]: serves the gateway protocol over
// UDP on the address (IPv6, link-local with "%interface"; ::1 by default) and port (0: one the
// system picks), with a small device of each --small option on its CAN bus ("ostrel", base
// 0xE8 by default; "kt6", at 0x0E4, 0x1E4, 0x4E4 or 0x5E4, 0x0E4 by default), prints
// "ready <port>" and takes line commands on standard input until it closes:
//   place <kind> <serial>        a device of that kind ("vrd") behind the gateway
//   remove <serial>              takes it away
//   fault <serial> <words...>    the device's own faults (vrd: refuse-stay on|off,
//                                fail-write <space>|off, corrupt-read <space>|off,
//                                silent on|off, restart-time <ms>)
//   dump <serial> <space> <address> <length>   memory in hexadecimal
//   log <serial>                 the device's request log
//   announce [address]           DNS-SD: the gateway as "_aurik-gw-can._udp", each device as
//                                "_aurik-<type>._udp" "<type>:<serial>" (needs python3-zeroconf)
//   withdraw                     ends the announcements
// Each command answers one line: "ok", a result, or "error: ...".
#include "tests/support/sim_can_bus.h"
#include "tests/support/sim_kt6.h"
#include "tests/support/sim_ostrel.h"
#include "tests/support/sim_tarn_bus.h"
#include "tests/support/sim_vrd_device.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <memory>
#include <net/if.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using aur::test::CSimTarnBus;
using aur::test::CSimTarnDevice;

// One announcement: the zeroconf peer, running until its input closes.
class CAnnouncer
{
public:
  CAnnouncer(const std::vector<std::string> &argv)
  {
    int in[2];
    // Close-on-exec, so that later announcers do not hold this one's input open.
    if (pipe2(in, O_CLOEXEC) != 0)
      return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(in[0], 0);
      // The peer's own lines would mix with the simulator's answers.
      dup2(2, 1);
      close(in[0]);
      close(in[1]);
      std::vector<char *> args;
      for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    m_input = in[1];
  }
  ~CAnnouncer()
  {
    if (m_input >= 0)
      close(m_input);
    if (m_pid > 0)
      waitpid(m_pid, nullptr, 0);
  }
  bool Started() const { return m_pid > 0; }

private:
  pid_t m_pid = -1;
  int m_input = -1;
};

std::string PeerScript()
{
  if (const char *root = std::getenv("AUR_SOURCE_DIR"))
    return std::string(root) + "/tests/support/zeroconf_peer.py";
  return AUR_SOURCE_DIR "/tests/support/zeroconf_peer.py";
}

std::string Hex(const std::vector<uint8_t> &bytes)
{
  std::string text;
  char byte[4];
  for (uint8_t b : bytes) {
    std::snprintf(byte, sizeof byte, "%02X", b);
    text += byte;
  }
  return text;
}

class CSimulator
{
public:
  CSimulator(std::string address, uint16_t port, uint32_t scope)
      : m_address(address), m_fake(address, port, scope), m_bus(m_fake), m_small(), m_canBus(m_fake)
  {
  }
  bool Start() { return m_fake.Start(); }

  // A small device on the CAN bus; "kind" or "kind@base". False for an unknown kind or base.
  bool PlaceSmall(const std::string &option)
  {
    const size_t at = option.find('@');
    const std::string kind = option.substr(0, at);
    const long base = at == std::string::npos ? -1 : std::strtol(option.c_str() + at + 1, nullptr, 0);
    if (kind == "ostrel") {
      m_small.push_back(std::make_unique<aur::test::CSimOstrel>(
          m_canBus, base < 0 ? aur::test::CSimOstrel::kBase : static_cast<uint16_t>(base)));
    } else if (kind == "kt6") {
      const auto &bases = aur::test::CSimKT6::kBases;
      if (base >= 0 && std::find(bases.begin(), bases.end(), base) == bases.end())
        return false;
      m_small.push_back(
          std::make_unique<aur::test::CSimKT6>(m_canBus, base < 0 ? bases[0] : static_cast<uint16_t>(base)));
    } else {
      return false;
    }
    // Every device sees every frame and answers those of its own ids.
    m_canBus.SetDevice([this](const aur::test::SimFrame &frame) {
      std::vector<aur::test::SimFrame> answers;
      for (const auto &device : m_small) {
        const auto more = device->Answer(frame);
        answers.insert(answers.end(), more.begin(), more.end());
      }
      return answers;
    });
    return true;
  }
  uint16_t Port() const { return m_fake.Target().port; }

  std::string Handle(const std::string &line)
  {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
      words.push_back(word);
    if (words.empty())
      return "";
    const std::string &command = words[0];
    auto serialAt = [&](size_t i) {
      return static_cast<uint16_t>(std::strtoul(words[i].c_str(), nullptr, 0));
    };
    if (command == "place" && words.size() == 3) {
      auto device = aur::test::MakeSimDevice(words[1], serialAt(2));
      if (!device)
        return "error: unknown device kind " + words[1];
      m_bus.Place(std::move(device));
      return "ok";
    }
    if (command == "remove" && words.size() == 2)
      return Find(serialAt(1)) && RemoveSerial(serialAt(1)) ? "ok" : "error: no such device";
    if (command == "fault" && words.size() >= 3) {
      CSimTarnDevice *device = Find(serialAt(1));
      std::string answer;
      if (!device)
        return "error: no such device";
      return device->Command({words.begin() + 2, words.end()}, answer) ? answer : "error: unknown fault";
    }
    if (command == "dump" && words.size() == 5) {
      auto *device = dynamic_cast<aur::test::CSimVrdDevice *>(Find(serialAt(1)));
      if (!device)
        return "error: no such device";
      return Hex(device->Memory(static_cast<uint8_t>(serialAt(2)),
                                static_cast<uint32_t>(std::strtoul(words[3].c_str(), nullptr, 0)),
                                static_cast<uint32_t>(std::strtoul(words[4].c_str(), nullptr, 0))));
    }
    if (command == "log" && words.size() == 2) {
      CSimTarnDevice *device = Find(serialAt(1));
      if (!device)
        return "error: no such device";
      std::string text;
      for (const std::string &entry : device->RequestLog())
        text += (text.empty() ? "" : "; ") + entry;
      return text.empty() ? "-" : text;
    }
    if (command == "announce")
      return Announce(words.size() > 1 ? words[1] : AnnouncedAddress());
    if (command == "withdraw") {
      m_announcers.clear();
      return "ok";
    }
    return "error: unknown command";
  }

private:
  CSimTarnDevice *Find(uint16_t serial)
  {
    for (CSimTarnDevice *device : m_bus.Devices())
      if (device->Serial() == serial)
        return device;
    return nullptr;
  }
  bool RemoveSerial(uint16_t serial)
  {
    CSimTarnDevice *device = Find(serial);
    return device && m_bus.Remove(device->DeviceType(), serial);
  }
  std::string AnnouncedAddress() const
  {
    const std::string plain = m_address.substr(0, m_address.find('%'));
    return plain == "::" ? "::1" : plain;
  }
  std::string Announce(const std::string &address)
  {
    m_announcers.clear();
    const std::string port = std::to_string(Port());
    std::vector<std::vector<std::string>> announcements{
        {"/usr/bin/python3", PeerScript(), "_aurik-gw-can._udp", "0B::Simulated gateway", port, address,
         "txtvers=1", "canif=1", "cankbaud=1000", "gw_set=1024", "gw_examine=1024", "gw_pkt=65000",
         "gw_overlap=2", "gw_ver=7"}};
    for (CSimTarnDevice *device : m_bus.Devices()) {
      char type[24];
      std::snprintf(type, sizeof type, "_aurik-%02X._udp", device->DeviceType());
      std::vector<std::string> argv{"/usr/bin/python3",     PeerScript(), type,
                                    device->InstanceName(), port,         address};
      for (const std::string &item : device->TxtItems(Port()))
        argv.push_back(item);
      announcements.push_back(argv);
    }
    for (const auto &argv : announcements) {
      m_announcers.push_back(std::make_unique<CAnnouncer>(argv));
      if (!m_announcers.back()->Started())
        return "error: the announcer did not start";
    }
    return "ok";
  }

  std::string m_address;
  aur::test::CFakeGateway m_fake;
  CSimTarnBus m_bus;
  // Before the bus, whose thread hands them frames until the bus is gone.
  std::vector<std::unique_ptr<aur::test::CSimSmallDevice>> m_small;
  aur::test::CSimCanBus m_canBus;
  std::vector<std::unique_ptr<CAnnouncer>> m_announcers;
};

} // namespace

int main(int argc, char **argv)
{
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> small, positional;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--small" && i + 1 < argc)
      small.push_back(argv[++i]);
    else
      positional.push_back(argv[i]);
  }
  std::string address = positional.size() > 0 ? positional[0] : "::1";
  const uint16_t port =
      positional.size() > 1 ? static_cast<uint16_t>(std::strtoul(positional[1].c_str(), nullptr, 0)) : 0;
  uint32_t scope = 0;
  if (const size_t percent = address.find('%'); percent != std::string::npos) {
    const std::string name = address.substr(percent + 1);
    scope = if_nametoindex(name.c_str());
    if (scope == 0)
      scope = static_cast<uint32_t>(std::strtoul(name.c_str(), nullptr, 10));
  }
  const std::string bound = address.substr(0, address.find('%'));
  in6_addr parsed{};
  if (inet_pton(AF_INET6, bound.c_str(), &parsed) != 1) {
    std::cerr << "gateway-sim: not an IPv6 address: " << address << "\n";
    return 2;
  }
  CSimulator simulator(bound, port, scope);
  for (const std::string &option : small)
    if (!simulator.PlaceSmall(option)) {
      std::cerr << "gateway-sim: unknown small device " << option << "\n";
      return 2;
    }
  if (!simulator.Start()) {
    std::cerr << "gateway-sim: cannot bind " << address << " port " << port << "\n";
    return 1;
  }
  std::cout << "ready " << simulator.Port() << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    const std::string answer = simulator.Handle(line);
    if (!answer.empty())
      std::cout << answer << std::endl;
  }
  return 0;
}
