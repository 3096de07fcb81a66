// gateway-sim [--small <kind>[@<base>]]... [--canif <buses>] [--gw-ver <n>] [--name <instance>]
//             [address [port]]:
// serves the gateway protocol over UDP on the address (IPv6, link-local with "%interface"; ::1
// by default) and port (0: one the system picks), with a small device of each --small option on
// its CAN bus ("ostrel", base 0xE8 by default; "kt6", at 0x0E4, 0x1E4, 0x4E4 or 0x5E4, 0x0E4 by
// default), prints "ready <port>" and takes line commands on standard input until it closes:
//   place <kind> <serial> [<version>]   a device of that kind ("vrd", or "memory": plain memory
//                                in every space) behind the gateway; a vrd
//                                at firmware <version> ("1.05"; 1.0 by default)
//   remove <serial>              takes it away
//   fault <serial> <words...>    the device's own faults (vrd: refuse-stay on|off,
//                                fail-write <space>|off, corrupt-read <space>|off,
//                                silent on|off, restart-time <ms>)
//   dump <serial> <space> <address> <length>   memory in hexadecimal
//   log <serial>                 the device's request log
//   produce <count> [<per-second>]   numbered frames on the CAN bus for the streamed receive,
//                                standard and extended ids alternating, each frame's data
//                                counting up from its number (so a lost frame shows); the
//                                numbering goes on from one produce to the next; between
//                                frames the stream is answered with empty batches in time
//   announce                     DNS-SD through the suite's mDNS engine, on the interface of a
//                                link-local address (else on every interface): the gateway as
//                                "_aurik-gw-can._udp" with a gateway's TXT strings (canif from
//                                --canif, 1 by default), each device as "_aurik-<type>._udp"
//                                "<type>:<serial>"
//   withdraw                     ends the announcements
//   ostrel <what> ...            the first --small ostrel device: version <n>; copyright <text>;
//                                status <mode> <speed> <rpm> <knob1..4> [<debug1..8>];
//                                flash <file> (its bytes from address 0, the rest erased);
//                                dump <address> <length> (the flash in hexadecimal);
//                                silent on|off; refuse-erase on|off; corrupt-next (the next
//                                flash write stores its first byte with bit 0 flipped); erases
//   transmitted                  the CAN ids sent on the bus so far, each once, in the order
//                                they first came ("0E6 0E7 1E6"; "-" for none); "transmitted
//                                forget": from now on only what comes next
//   kt6 <base> copyright <text>  the KT6 at that base: its copyright text (\r and \n as
//                                escapes), its record ("record": the 59 bytes in hexadecimal;
//                                "record <hex>" sets them), "version <n>", "commit-polls <n>"
//                                (-1: it never commits), "accept on|off"
// Each command answers one line: "ok", a result, or "error: ...".
#include "mdns_announcer.h"
#include "tests/support/hex_text.h"
#include "tests/support/sim_can_bus.h"
#include "tests/support/sim_kt6.h"
#include "tests/support/sim_ostrel.h"
#include "tests/support/sim_tarn_bus.h"
#include "tests/support/sim_vrd_device.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <net/if.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using aur::test::CSimTarnBus;
using aur::test::CSimTarnDevice;

using aur::test::HexText;

class CSimulator
{
public:
  CSimulator(std::string address, uint16_t port, uint32_t scope, int buses, int version, std::string name)
      : m_address(address), m_scope(scope), m_buses(buses), m_version(version), m_name(std::move(name)),
        m_fake(address, port, scope), m_bus(m_fake), m_small(), m_canBus(m_fake)
  {
    // A quiet bus still gets its stream answered in time, with empty batches.
    m_canBus.SetIdleAnswers(true);
  }
  // The buses and devices are destroyed before the fake gateway whose thread calls them.
  ~CSimulator() { m_fake.Stop(); }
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
      const uint16_t at = base < 0 ? bases[0] : static_cast<uint16_t>(base);
      auto device = std::make_unique<aur::test::CSimKT6>(m_canBus, at);
      m_kt6[at] = device.get();
      m_small.push_back(std::move(device));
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
    // A word that is no number up to the limit gives a value past it, which no device has.
    auto numberAt = [&](size_t i, unsigned long limit, int base = 0) {
      char *end = nullptr;
      errno = 0;
      const unsigned long value = std::strtoul(words[i].c_str(), &end, base);
      const bool whole = !words[i].empty() && words[i][0] != '-' && *end == '\0' && errno == 0;
      return whole && value <= limit ? value : limit + 1;
    };
    const size_t serialWord = command == "place" ? 2 : 1;
    if ((command == "place" || command == "remove" || command == "fault" || command == "dump" ||
         command == "log") &&
        words.size() > serialWord && numberAt(serialWord, 0xFFFF) > 0xFFFF)
      return "error: a serial number is a number from 0 to 65535, not " + words[serialWord];
    auto serialAt = [&](size_t i) { return static_cast<uint16_t>(numberAt(i, 0xFFFF)); };
    if (command == "place" && (words.size() == 3 || words.size() == 4)) {
      auto device = aur::test::MakeSimDevice(words[1], serialAt(2));
      if (!device)
        return "error: unknown device kind " + words[1];
      if (words.size() == 4) {
        auto *vrd = dynamic_cast<aur::test::CSimVrdDevice *>(device.get());
        if (!vrd || !vrd->SetFirmware(words[3]))
          return "error: bad firmware version " + words[3];
      }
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
      const unsigned long space = numberAt(2, 0xFF);
      const unsigned long address = numberAt(3, 0xFFFFFFFF);
      const unsigned long length = numberAt(4, 0xFFFFFFFF);
      if (space > 0xFF || address > 0xFFFFFFFF || length > 0xFFFFFFFF)
        return "error: dump takes a space (0 to 255), an address and a length";
      if (length == 0)
        return "-";
      // An empty answer would print no line, and a reader waiting for one would wait for ever.
      const std::string hex = HexText(device->Memory(
          static_cast<uint8_t>(space), static_cast<uint32_t>(address), static_cast<uint32_t>(length)));
      return hex.empty() ? "error: no memory there" : hex;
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
    if (command == "produce" && (words.size() == 2 || words.size() == 3)) {
      const unsigned long count = numberAt(1, 100'000'000, 10);
      const unsigned long rate = words.size() == 3 ? numberAt(2, 10'000'000, 10) : 0;
      if (count == 0 || count > 100'000'000 || rate > 10'000'000)
        return "error: produce takes a count of 1 to 100000000 and a rate up to 10000000 a second";
      m_canBus.Produce(m_nextFrame, static_cast<uint32_t>(count), static_cast<uint32_t>(rate));
      m_nextFrame += static_cast<uint32_t>(count);
      return "ok";
    }
    if (command == "ostrel" && words.size() >= 2)
      return HandleOstrel(line, words);
    if (command == "transmitted" && words.size() == 2 && words[1] == "forget") {
      m_transmittedFrom = m_canBus.TransmittedFrames().size();
      return "ok";
    }
    if (command == "transmitted" && words.size() == 1) {
      std::vector<uint32_t> ids;
      const auto frames = m_canBus.TransmittedFrames();
      for (size_t i = std::min(m_transmittedFrom, frames.size()); i < frames.size(); ++i) {
        const auto &sent = frames[i];
        // Extended ids (format 2) sit in bits 28 to 0 of the word, standard ones in bits 28 to 18.
        const bool extended = (sent.frame.id >> 30) == 2;
        const uint32_t id = extended ? sent.frame.id & 0x1FFFFFFF : (sent.frame.id >> 18) & 0x7FF;
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
          ids.push_back(id);
      }
      std::string text;
      char number[16];
      for (const uint32_t id : ids) {
        std::snprintf(number, sizeof number, "%03X", id);
        text += (text.empty() ? "" : " ") + std::string(number);
      }
      return text.empty() ? "-" : text;
    }
    if (command == "kt6" && words.size() >= 3)
      return Kt6(line, words);
    if (command == "announce" && words.size() == 1)
      return Announce();
    if (command == "withdraw") {
      if (m_announcer)
        m_announcer->Announce({});
      return "ok";
    }
    return "error: unknown command";
  }

private:
  std::string HandleOstrel(const std::string &line, const std::vector<std::string> &words)
  {
    aur::test::CSimOstrel *device = nullptr;
    for (const auto &small : m_small)
      if ((device = dynamic_cast<aur::test::CSimOstrel *>(small.get())) != nullptr)
        break;
    if (!device)
      return "error: no ostrel device (--small ostrel)";
    const std::string &what = words[1];
    std::vector<unsigned long> numbers;
    for (size_t i = 2; i < words.size(); ++i) {
      char *end = nullptr;
      numbers.push_back(std::strtoul(words[i].c_str(), &end, 0));
      if (*end != '\0')
        numbers.back() = ~0UL;
    }
    auto fits = [&](size_t from, unsigned long limit) {
      return std::all_of(numbers.begin() + static_cast<long>(from), numbers.end(),
                         [limit](unsigned long n) { return n <= limit; });
    };
    if (what == "version" && numbers.size() == 1 && fits(0, 0xFFFF)) {
      device->SetVersion(static_cast<uint16_t>(numbers[0]));
      return "ok";
    }
    if (what == "copyright") {
      // The rest of the line as it stands, spaces kept.
      const size_t first = line.find_first_not_of(' ', line.find("copyright") + 9);
      const std::string text = first == std::string::npos ? std::string() : line.substr(first);
      if (text.size() > 255)
        return "error: the copyright text takes at most 255 bytes";
      device->SetCopyright(text);
      return "ok";
    }
    if (what == "status" && (numbers.size() == 7 || numbers.size() == 15) && fits(0, 0xFFFF) &&
        numbers[0] <= 0xFF && numbers[1] <= 0xFF) {
      aur::test::CSimOstrel::Status status;
      status.modeIndex = static_cast<uint8_t>(numbers[0]);
      status.speedMode = static_cast<uint8_t>(numbers[1]);
      status.rpm = static_cast<uint16_t>(numbers[2]);
      for (size_t i = 0; i < 4; ++i)
        status.knobs[i] = static_cast<uint16_t>(numbers[3 + i]);
      for (size_t i = 0; i < 8 && numbers.size() == 15; ++i)
        status.debug[i] = static_cast<uint16_t>(numbers[7 + i]);
      device->SetStatus(status);
      return "ok";
    }
    if (what == "flash" && words.size() == 3) {
      std::ifstream in(words[2], std::ios::binary);
      if (!in.is_open())
        return "error: cannot read " + words[2];
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (in.bad())
        return "error: cannot read " + words[2];
      if (bytes.size() > aur::test::CSimOstrel::kFlashSize)
        return "error: larger than the flash";
      device->LoadFlash(bytes);
      return "ok";
    }
    if (what == "dump" && numbers.size() == 2 && fits(0, aur::test::CSimOstrel::kFlashSize) &&
        numbers[0] + numbers[1] <= aur::test::CSimOstrel::kFlashSize)
      return HexText(device->Flash(static_cast<uint32_t>(numbers[0]), numbers[1]));
    if ((what == "silent" || what == "refuse-erase") && words.size() == 3 &&
        (words[2] == "on" || words[2] == "off")) {
      if (what == "silent")
        device->SetSilent(words[2] == "on");
      else
        device->SetRefuseErase(words[2] == "on");
      return "ok";
    }
    if (what == "corrupt-next" && words.size() == 2) {
      device->CorruptNextWrite(100);
      return "ok";
    }
    if (what == "erases" && words.size() == 2)
      return std::to_string(device->Erases());
    return "error: unknown ostrel command";
  }

  std::string Kt6(const std::string &line, const std::vector<std::string> &words)
  {
    const auto found = m_kt6.find(static_cast<uint16_t>(std::strtoul(words[1].c_str(), nullptr, 0)));
    if (found == m_kt6.end())
      return "error: no KT6 at " + words[1];
    aur::test::CSimKT6 &device = *found->second;
    const std::string &what = words[2];
    if (what == "copyright") {
      // The rest of the line as it was typed, with \r and \n for line breaks.
      const size_t from = line.find_first_not_of(' ', line.find("copyright") + 9);
      const std::string text = from == std::string::npos ? "" : line.substr(from);
      std::string unescaped;
      for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'n')) {
          unescaped += text[++i] == 'r' ? '\r' : '\n';
        } else {
          unescaped += text[i];
        }
      }
      device.SetCopyright(unescaped);
      return "ok";
    }
    if (what == "record" && words.size() == 3)
      return HexText(device.Record());
    if (what == "record" && words.size() == 4) {
      std::vector<uint8_t> bytes;
      const std::string &hex = words[3];
      if (hex.size() != aur::test::CSimKT6::kRecordSize * 2 ||
          hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return "error: a record is 59 bytes in hexadecimal";
      for (size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
      device.SetRecord(bytes);
      return "ok";
    }
    if (what == "version" && words.size() == 4) {
      device.SetVersion(static_cast<uint16_t>(std::strtoul(words[3].c_str(), nullptr, 0)));
      return "ok";
    }
    if (what == "commit-polls" && words.size() == 4) {
      device.SetCommitPolls(std::atoi(words[3].c_str()));
      return "ok";
    }
    if (what == "accept" && words.size() == 4 && (words[3] == "on" || words[3] == "off")) {
      device.SetAccept(words[3] == "on");
      return "ok";
    }
    return "error: unknown kt6 command";
  }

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
  std::string Announce()
  {
    if (!m_announcer) {
      auto announcer = std::make_unique<aur::sim::CMdnsAnnouncer>();
      std::string error;
      if (!announcer->Start(error))
        return "error: " + error;
      m_announcer = std::move(announcer);
    }
    const int interfaceIndex = m_scope ? static_cast<int>(m_scope) : -1;
    // What a gateway announces of itself, in its order.
    std::vector<aur::sim::MdnsService> services{
        {"_aurik-gw-can._udp",
         m_name,
         Port(),
         {"txtvers=1", "canif=" + std::to_string(m_buses), "cankbaud=1000", "gw_set=1024", "gw_examine=1024",
          "gw_pkt=65000", "gw_overlap=2", "gw_ver=" + std::to_string(m_version)},
         interfaceIndex}};
    for (CSimTarnDevice *device : m_bus.Devices()) {
      char type[24];
      std::snprintf(type, sizeof type, "_aurik-%02X._udp", device->DeviceType());
      services.push_back({type, device->InstanceName(), Port(), device->TxtItems(Port()), interfaceIndex});
    }
    m_announcer->Announce(std::move(services));
    return "ok";
  }

  std::string m_address;
  uint32_t m_scope;
  int m_buses;
  int m_version;
  std::string m_name;
  aur::test::CFakeGateway m_fake;
  CSimTarnBus m_bus;
  // Before the bus, whose thread hands them frames until the bus is gone.
  std::vector<std::unique_ptr<aur::test::CSimSmallDevice>> m_small;
  aur::test::CSimCanBus m_canBus;
  uint32_t m_nextFrame = 0;
  std::map<uint16_t, aur::test::CSimKT6 *> m_kt6;
  size_t m_transmittedFrom = 0;
  // Last, so that it withdraws everything before the gateway goes.
  std::unique_ptr<aur::sim::CMdnsAnnouncer> m_announcer;
};

} // namespace

int main(int argc, char **argv)
{
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> small, positional;
  int buses = 1;
  int version = 7;
  std::string name = "0B::Simulated gateway";
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--small" && i + 1 < argc) {
      small.push_back(argv[++i]);
    } else if (option == "--canif" && i + 1 < argc) {
      buses = std::atoi(argv[++i]);
      if (buses < 1 || buses > 255) {
        std::cerr << "gateway-sim: --canif takes 1 to 255 buses\n";
        return 2;
      }
    } else if (option == "--gw-ver" && i + 1 < argc) {
      // The firmware version the announcement gives (7 by default).
      version = std::atoi(argv[++i]);
      if (version < 0 || version > 255) {
        std::cerr << "gateway-sim: --gw-ver takes 0 to 255\n";
        return 2;
      }
    } else if (option == "--name" && i + 1 < argc) {
      name = argv[++i];
      if (name.empty() || name.size() > 63) {
        std::cerr << "gateway-sim: --name takes 1 to 63 bytes (one DNS label)\n";
        return 2;
      }
    } else {
      positional.push_back(option);
    }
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
  CSimulator simulator(bound, port, scope, buses, version, name);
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
