/*
 * Connects simulated devices to a fake gateway: each handler checks the payload's size, picks out
 * its fields and passes the call to Answer, which finds the device on the session's bases and
 * turns its SimAnswer into a GatewayReply. Mode and Rebase are what change a session's bases. The
 * bus lock guards the devices and sessions, and each device has its own lock for its bases and
 * log. At takes a device's lock while it holds the bus's, so device code must not call the bus
 * with its own lock held.
 */
#include "tests/support/sim_tarn_bus.h"

#include "tests/support/sim_vrd_device.h"
#include "tests/support/wire_bytes.h"

#include <algorithm>
#include <cstdio>

namespace aur::test {

namespace {

// The 11-bit identifier of a standard identifier word.
uint16_t StandardId(uint32_t word)
{
  // Undoes the shift and drops the flag bits above: 0x4FC00000 gives 0x3F0.
  return static_cast<uint16_t>((word >> 18) & 0x7FF);
}
GatewayReply Status(uint8_t status)
{
  GatewayReply reply;
  reply.status = status;
  return reply;
}

constexpr uint8_t kMemoryAccessMode = 1;

// Plain memory in every space (device type 0x01): what is set reads back, unwritten bytes
// and erased ones read as 0xFF. The gateway tests' round trips run against it.
class CSimMemoryDevice final : public CSimTarnDevice
{
public:
  explicit CSimMemoryDevice(uint16_t serial) : CSimTarnDevice("memory", 0x01, serial) {}

  SimAnswer Set(uint8_t space, uint32_t address, const std::vector<uint8_t> &data) override
  {
    std::lock_guard guard(m_lock);
    // Addresses are kept byte by byte, so overlapping and scattered writes need no allocation
    // rule; the last write to an address wins.
    for (size_t i = 0; i < data.size(); ++i)
      m_memory[space][address + static_cast<uint32_t>(i)] = data[i];
    return {};
  }
  SimAnswer Examine(uint8_t space, uint32_t address, uint32_t length) override
  {
    std::lock_guard guard(m_lock);
    SimAnswer answer;
    // Filled with 0xFF first, so the answer has the full length asked for even where nothing was
    // set.
    answer.data.assign(length, 0xFF);
    const auto &memory = m_memory[space];
    for (uint32_t i = 0; i < length; ++i)
      if (const auto b = memory.find(address + i); b != memory.end())
        answer.data[i] = b->second;
    return answer;
  }
  SimAnswer Erase(uint8_t space, uint32_t address, uint32_t length) override
  {
    std::lock_guard guard(m_lock);
    auto &memory = m_memory[space];
    // The sum wraps when the range reaches the top of the address space: 0xFFFFFFF0 plus 0x20 is
    // 0x10. Everything from the address upwards then goes. A length of zero gives an empty range
    // and removes nothing.
    const auto end = address + length < address ? memory.end() : memory.lower_bound(address + length);
    memory.erase(memory.lower_bound(address), end);
    return {};
  }
  SimAnswer SetResp(const std::vector<uint8_t> &) override { return {}; }
  bool Answers() override { return true; }

private:
  std::map<uint8_t, std::map<uint32_t, uint8_t>> m_memory;
};

std::mutex g_kindsLock;
// The map is built on first use, so a kind can be registered from another file's static
// initialiser. Callers hold g_kindsLock for as long as they use the reference.
std::map<std::string, SimDeviceFactory> &Kinds()
{
  static std::map<std::string, SimDeviceFactory> kinds{
      {"vrd", [](uint16_t serial) { return std::make_unique<CSimVrdDevice>(serial); }},
      {"memory", [](uint16_t serial) { return std::make_unique<CSimMemoryDevice>(serial); }},
  };
  return kinds;
}

} // namespace

// --- Devices

CSimTarnDevice::CSimTarnDevice(std::string kind, uint8_t deviceType, uint16_t serial)
    : m_kind(std::move(kind)), m_type(deviceType), m_serial(serial)
{
}

CSimTarnDevice::~CSimTarnDevice() = default;

std::string CSimTarnDevice::InstanceName() const
{
  // The longest name, two hex digits, a colon and five decimal digits, fits with room to spare.
  char name[16];
  std::snprintf(name, sizeof name, "%02X:%u", m_type, m_serial);
  return name;
}

uint16_t CSimTarnDevice::RequestBase() const
{
  std::lock_guard guard(m_lock);
  return m_request;
}

uint16_t CSimTarnDevice::ResponseBase() const
{
  std::lock_guard guard(m_lock);
  return m_response;
}

// Both bases change under one lock. It takes the device's lock itself, so a device must release
// that before it moves.
void CSimTarnDevice::MoveTo(uint16_t request, uint16_t response)
{
  std::lock_guard guard(m_lock);
  m_request = request;
  m_response = response;
}

std::vector<std::string> CSimTarnDevice::RequestLog() const
{
  std::lock_guard guard(m_lock);
  return m_log;
}

void CSimTarnDevice::ClearRequestLog()
{
  std::lock_guard guard(m_lock);
  m_log.clear();
}

// Takes no lock: the caller is a request method that already holds it, and locking again would
// deadlock.
void CSimTarnDevice::Log(const std::string &line)
{
  m_log.push_back(line);
}

bool CSimTarnDevice::Command(const std::vector<std::string> &, std::string &)
{
  return false;
}

// Announces the default bases even after the device has moved, and leaves the port unused. A model
// overrides this to announce something else.
std::vector<std::string> CSimTarnDevice::TxtItems(uint16_t) const
{
  char request[16], response[16];
  std::snprintf(request, sizeof request, "reqbase=0x%X", kSimDefaultRequestBase);
  std::snprintf(response, sizeof response, "resbase=0x%X", kSimDefaultResponseBase);
  return {"txtvers=1",       "canif=0",      "cankbaud=1000", "hw=0x0F000001",
          request,           response,       "comver=2",      "gw_set=1024",
          "gw_examine=1024", "gw_pkt=65000", "gw_overlap=2",  "gw_name=Simulated gateway"};
}

void RegisterSimDeviceKind(const std::string &kind, SimDeviceFactory factory)
{
  std::lock_guard guard(g_kindsLock);
  // A kind registered again under the same name replaces the earlier factory, the built-in ones
  // included.
  Kinds()[kind] = std::move(factory);
}

std::unique_ptr<CSimTarnDevice> MakeSimDevice(const std::string &kind, uint16_t serial)
{
  SimDeviceFactory factory;
  {
    std::lock_guard guard(g_kindsLock);
    const auto found = Kinds().find(kind);
    if (found == Kinds().end())
      return nullptr;
    // The factory is copied and run after the lock is released, so it may itself register or make
    // kinds.
    factory = found->second;
  }
  return factory(serial);
}

std::vector<std::string> SimDeviceKinds()
{
  std::lock_guard guard(g_kindsLock);
  std::vector<std::string> names;
  for (const auto &entry : Kinds())
    names.push_back(entry.first);
  return names;
}

// --- The bus

CSimTarnBus::CSimTarnBus(CFakeGateway &fake)
{
  fake.SetHandler(
      3,
      [this](const GatewayRequest &r) {
        // The address is in bytes 0 to 3 and the space in byte 6; the size check must come before
        // these reads. Too short a payload is answered with status 2 and reaches no device.
        if (r.payload.size() < 8)
          return Status(2);
        return Answer(r, [&](CSimTarnDevice &d) { return d.Set(r.payload[6], Be32(&r.payload[0]), r.data); });
      },
      CFakeGateway::MemorySetRule());
  fake.SetHandler(4, [this](const GatewayRequest &r) {
    if (r.payload.size() < 8)
      return Status(2);
    GatewayReply reply = Answer(r, [&](CSimTarnDevice &d) {
      return d.Examine(r.payload[6], Be32(&r.payload[0]), Be16(&r.payload[4]));
    });
    // Just a successful examine carries the length fields, high byte first: 1024 bytes give 0x04,
    // 0x00. Bit 0 of the last payload byte turns the data CRC off.
    if (reply.send && reply.status == 0) {
      const size_t length = reply.data.size();
      reply.fields = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
      reply.dataCrc = !(r.payload[7] & 1);
    }
    return reply;
  });
  fake.SetHandler(5, [this](const GatewayRequest &r) {
    // The length has four bytes here, against two in an examine, which moves the space to byte 8.
    if (r.payload.size() < 9)
      return Status(2);
    return Answer(r, [&](CSimTarnDevice &d) {
      return d.Erase(r.payload[8], Be32(&r.payload[0]), Be32(&r.payload[4]));
    });
  });
  fake.SetHandler(6, [this](const GatewayRequest &r) { return Mode(r); });
  fake.SetHandler(10, [this](const GatewayRequest &r) {
    if (r.payload.size() < 13)
      return Status(2);
    // The payload has room for eight data bytes after the count, so a count of 20 is cut to 8 and
    // the copy stays inside the 13 bytes checked above.
    const size_t n = std::min<size_t>(r.payload[4], 8);
    const std::vector<uint8_t> data(r.payload.begin() + 5, r.payload.begin() + 5 + static_cast<long>(n));
    return Answer(r, [&](CSimTarnDevice &d) { return d.SetResp(data); });
  });
  fake.SetHandler(11, [this](const GatewayRequest &r) { return Rebase(r); });
}

CSimTarnBus::~CSimTarnBus() = default;

// The bus owns the device, and the returned pointer is good until a later Place or Remove drops
// it. A null device changes nothing and gives null.
CSimTarnDevice *CSimTarnBus::Place(std::unique_ptr<CSimTarnDevice> device)
{
  if (!device)
    return nullptr;
  std::lock_guard guard(m_lock);
  std::erase_if(m_devices, [&](const std::shared_ptr<CSimTarnDevice> &d) {
    return d->DeviceType() == device->DeviceType() && d->Serial() == device->Serial();
  });
  m_devices.push_back(std::move(device));
  return m_devices.back().get();
}

bool CSimTarnBus::Remove(uint8_t deviceType, uint16_t serial)
{
  std::lock_guard guard(m_lock);
  // True when a device was removed. A request in progress holds its own reference, so the device
  // lives until that request is done.
  return std::erase_if(m_devices, [&](const std::shared_ptr<CSimTarnDevice> &d) {
           return d->DeviceType() == deviceType && d->Serial() == serial;
         }) != 0;
}

CSimTarnDevice *CSimTarnBus::Find(uint8_t deviceType, uint16_t serial) const
{
  std::lock_guard guard(m_lock);
  for (const auto &d : m_devices)
    if (d->DeviceType() == deviceType && d->Serial() == serial)
      return d.get();
  return nullptr;
}

std::vector<CSimTarnDevice *> CSimTarnBus::Devices() const
{
  std::lock_guard guard(m_lock);
  std::vector<CSimTarnDevice *> devices;
  for (const auto &d : m_devices)
    devices.push_back(d.get());
  return devices;
}

// A session without a mode request uses the default bases and gets no entry for it. Both bases
// must match, and of several devices on the same pair the one placed first answers. The shared
// pointer keeps the device alive after the lock is released.
std::shared_ptr<CSimTarnDevice> CSimTarnBus::At(uint8_t session)
{
  std::lock_guard guard(m_lock);
  const Bases bases = m_sessions.count(session) ? m_sessions[session] : Bases{};
  for (const auto &d : m_devices)
    if (d->RequestBase() == bases.request && d->ResponseBase() == bases.response)
      return d;
  return nullptr;
}

GatewayReply CSimTarnBus::Answer(const GatewayRequest &r,
                                 const std::function<SimAnswer(CSimTarnDevice &)> &ask)
{
  GatewayReply reply;
  // Nobody on the bases: the request goes out on the bus and nothing comes back.
  const std::shared_ptr<CSimTarnDevice> device = At(r.session);
  // The device runs without the bus lock, so a slow one does not hold up other sessions' lookups.
  const SimAnswer answer = device ? ask(*device) : SimAnswer::Silent();
  if (answer.silent) {
    reply.send = false;
    return reply;
  }
  reply.status = answer.status;
  reply.data = answer.data;
  return reply;
}

GatewayReply CSimTarnBus::Mode(const GatewayRequest &r)
{
  if (r.payload.size() != 12)
    return Status(2);
  // The bases come from the two identifier words at 0 and 4, and the mode from byte 8. Other modes
  // get the same reply but leave the session's bases alone.
  if (r.payload[8] == kMemoryAccessMode) {
    std::lock_guard guard(m_lock);
    m_sessions[r.session] = {StandardId(Be32(&r.payload[0])), StandardId(Be32(&r.payload[4]))};
  }
  return GatewayReply{};
}

GatewayReply CSimTarnBus::Rebase(const GatewayRequest &r)
{
  if (r.payload.size() < 6)
    return Status(2);
  const uint8_t type = r.payload[1];
  const uint16_t serial = Be16(&r.payload[2]);
  // Each base is sent as one byte without its low four bits: 0x3F stands for 0x3F0.
  const uint16_t request = static_cast<uint16_t>(r.payload[4] << 4);
  const uint16_t response = static_cast<uint16_t>(r.payload[5] << 4);
  std::shared_ptr<CSimTarnDevice> device;
  {
    std::lock_guard guard(m_lock);
    // Looked up by type and serial number, so the device is found whatever bases it or the session
    // has now.
    for (const auto &d : m_devices)
      if (d->DeviceType() == type && d->Serial() == serial)
        device = d;
  }
  // No reply goes out, and device and session keep their bases.
  if (!device || !device->Answers()) {
    GatewayReply reply;
    reply.send = false;
    return reply;
  }
  device->MoveTo(request, response);
  std::lock_guard guard(m_lock);
  // Other sessions keep the old bases and no longer reach the device until they set their own
  // anew.
  m_sessions[r.session] = {request, response};
  return GatewayReply{};
}

} // namespace aur::test
