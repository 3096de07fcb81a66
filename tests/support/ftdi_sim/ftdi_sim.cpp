// The simulated D2XX library. Each adapter's firmware is a fake gateway on loopback reached
// through a private socket: what the host writes to the adapter goes to it one write per
// datagram, and its answers are appended to the adapter's read stream.
#include "tests/support/ftdi_sim/ftdi_sim.h"

#include "service/findery/usb/d2xx.h"
#include "service/findery/usb/hesk_simulation.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/ftdi_sim/adapter_bus.h"
#include "tests/support/sparse_memory.h"

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace ftdi_sim {

namespace {

using aur::test::CFakeGateway;
using aur::test::GatewayReply;
using aur::test::GatewayRequest;
using Bytes = std::vector<uint8_t>;

// Win32 error codes that the FT_W32 calls below leave in t_lastError: 997 for a read that has to
// wait, 996 for one that is still waiting, 995 for one ended by a purge, a close or a lost
// adapter, 1167 for a dead handle or a failed open.
constexpr DWORD kErrorIoPending = 997;
constexpr DWORD kErrorIoIncomplete = 996;
constexpr DWORD kErrorOperationAborted = 995;
constexpr DWORD kErrorDeviceNotConnected = 1167;
constexpr uint32_t kProgramStart = 0x0C0000;
constexpr uint32_t kProgramEnd = 0x0FBFFF;
constexpr uint8_t kExamineCode = 4;
constexpr uint8_t kRefusedStatus = 5;

// Kept per thread, as Win32 does, so a failing read in one thread does not change the error
// another thread is about to fetch.
thread_local DWORD t_lastError = 0;

// The first byte is the most significant: 00 0C 00 00 gives 0x0C0000. The top three bytes are
// widened to 32 bits unsigned before the shift, so a first byte of 0x80 or more cannot shift into
// the sign bit of an int.
uint32_t Be32(const uint8_t *p)
{
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

struct Device;

// What an FT_HANDLE points to. A closed handle stays allocated in g_handles, so a late call with
// it, or a thread still waiting on it, can look at it and find it dead. It holds one pending read
// at a time.
struct Handle
{
  std::shared_ptr<Device> device;
  // The device's generation at the time of opening; once the two differ, the handle is dead for
  // good.
  uint64_t generation = 0;
  bool closed = false;
  // The read that is pending, and the purges seen since it was issued.
  uint8_t *readBuffer = nullptr;
  DWORD readLength = 0;
  // The value of aborts when the pending read was issued. A difference from aborts means that a
  // purge came after the read.
  uint64_t readAborts = 0;
  uint64_t aborts = 0;
  // The length of the last write, reported as the overlapped result when no read is pending.
  DWORD lastWrite = 0;
};

// One adapter with its firmware. Handles and restart threads share ownership, so it outlives its
// removal from g_devices. The fields that change while it runs are guarded by g_lock, apart from
// the two atomics, which Pump also reads without it.
struct Device
{
  DevicePlan plan;
  bool present = false;
  // Raised by a restart, an unplug and a reset, which invalidates the handles opened before
  // without having to find them.
  uint64_t generation = 0;
  // Not owning, and not cleared by a restart, so it may point to a handle of an older generation;
  // test it with Live before taking the adapter as open.
  Handle *open = nullptr;
  bool inLoader = false;
  uint16_t applicationVersion = 0;

  // The memory and the bus are built on this gateway, so it has to be created before them.
  std::unique_ptr<CFakeGateway> fake;
  std::unique_ptr<aur::test::CSparseMemory> memory;
  std::unique_ptr<CAdapterBus> bus;
  int socket = -1;
  // A pipe whose one purpose is to get Pump out of a poll that has no timeout.
  int wake[2] = {-1, -1};
  std::thread pump;
  std::atomic<bool> stop{false};

  // The bytes the host has yet to read. Datagram boundaries are gone here: two answers of 12 bytes
  // are one run of 24, and a read may end in the middle of either.
  std::deque<uint8_t> rx;
  std::vector<uint16_t> commands;
  std::map<uint8_t, size_t> requestCounts;
  bool zeroCompletion = false;
  bool loseAnswer = false;
  bool oversize = false;
  std::atomic<int> refusedExamines{0};
  int mismatches = 0;
};

// Not recursive: a function that locks it must not be called with it held. Threads must not be
// joined under it either, since Pump and the restart threads take it.
std::mutex g_lock;
// Notified when a waiting read may be able to finish: bytes arrived, a purge, a close, or a new
// device generation.
std::condition_variable g_changed;
std::map<uint32_t, std::shared_ptr<Device>> g_devices;
std::vector<std::unique_ptr<Handle>> g_handles;
// One thread for each restart, kept until Reset joins it.
std::vector<std::thread> g_restarts;
std::chrono::milliseconds g_restartDelay{300};
uint32_t g_createStatus = 0;
uint32_t g_getStatus = 0;

// Must be called with g_lock held.
void SetFirmwareFields(Device &d)
{
  const uint16_t version = d.inLoader ? d.plan.loaderVersion : d.applicationVersion;
  // The version is stored low byte first: 226 becomes E2 00.
  d.memory->Write(2, 0, {static_cast<uint8_t>(version), static_cast<uint8_t>(version >> 8)});
  std::string identity = d.inLoader ? Hesk::FW::Simulation::kLoaderIdentity : d.plan.identity;
  // The field is written at its full 64 bytes, so a short text also wipes the tail of a longer one
  // before it, and a longer text is cut.
  Bytes text(64, 0);
  std::memcpy(text.data(), identity.data(), std::min<size_t>(identity.size(), 64));
  d.memory->Write(3, 0, text);
}

// The version the image in program memory carries after its tag, or 0.
uint16_t ImageVersion(Device &d)
{
  // The end address is inclusive, hence the + 1: 0x3C000 bytes are read.
  const Bytes program = d.memory->Read(0, kProgramStart, kProgramEnd - kProgramStart + 1);
  // Built from the range and not from a C string, because an image may hold zero bytes ahead of
  // the tag.
  const std::string text(program.begin(), program.end());
  const size_t at = text.find("Hesk V");
  unsigned major = 0, minor = 0;
  // The number starts 6 characters on, after "Hesk V". "Hesk V2.26" gives 2 * 100 + 26 = 226, and
  // "Hesk V2.5" gives 205.
  if (at == std::string::npos || std::sscanf(text.c_str() + at + 6, "%u.%u", &major, &minor) != 2)
    return 0;
  return static_cast<uint16_t>(major * 100 + minor);
}

// The return is left to a thread, because the caller holds g_lock and is in the middle of
// answering the request that caused the restart.
void Restart(const std::shared_ptr<Device> &d)
{
  // Called with g_lock held: the adapter leaves the bus, and comes back a while later.
  d->present = false;
  // Open handles die here. The new value is remembered so that the thread can tell whether an
  // unplug happened while it slept.
  const uint64_t generation = ++d->generation;
  if (!d->stop)
    d->bus->PowerOff();
  g_changed.notify_all();
  // The thread owns a reference to the device and sleeps before it takes g_lock, so the rest of
  // the simulation runs on during the delay.
  g_restarts.emplace_back([d, generation] {
    std::this_thread::sleep_for(g_restartDelay);
    std::lock_guard guard(g_lock);
    if (!d->stop) {
      d->inLoader = false;
      // An image without a readable version leaves the previous application version in place.
      if (const uint16_t version = ImageVersion(*d))
        d->applicationVersion = version;
      // Has to follow the two assignments above, since it picks the version and the identity from
      // inLoader and applicationVersion.
      SetFirmwareFields(*d);
      // Unplugged (or plugged afresh) meanwhile: that is where the adapter stays.
      if (d->generation == generation)
        d->present = true;
    }
  });
}

// Handles a memory write (code 3). The payload holds the address in bytes 0 to 3, the length in
// bytes 4 and 5 and the space in byte 6; the data comes separately. Runs on a call from the fake
// gateway, without g_lock held.
GatewayReply Set(const std::weak_ptr<Device> &weak, const GatewayRequest &r)
{
  GatewayReply reply;
  const auto d = weak.lock();
  if (!d || r.payload.size() < 8) {
    reply.status = 2;
    return reply;
  }
  const uint32_t address = Be32(&r.payload[0]);
  const uint8_t space = r.payload[6];
  std::lock_guard guard(g_lock);
  // Two bytes written to space 6 are a command word, low byte first: 01 02 is 0x0201. It is
  // recorded even if it has no effect in the present state, and it is not stored in memory.
  if (space == 6 && r.data.size() == 2) {
    const uint16_t code = static_cast<uint16_t>(r.data[0] | r.data[1] << 8);
    d->commands.push_back(code);
    if (code == Hesk::FW::Simulation::kEnterLoaderCode && d->plan.hasLoader && !d->inLoader) {
      d->inLoader = true;
      SetFirmwareFields(*d);
    } else if (code == Hesk::FW::Simulation::kLeaveLoaderCode && d->inLoader) {
      Restart(d);
    }
    return reply;
  }
  // Only the loader may write program memory.
  if (space == 0 && !d->inLoader) {
    reply.status = 5;
    return reply;
  }
  Bytes data = r.data;
  // The injected mismatch flips the lowest bit of the middle byte, index 4 in a block of 8, while
  // the reply still reports success. An empty write, or one below the program area, does not use
  // up the count.
  if (space == 0 && address >= kProgramStart && d->mismatches > 0 && !data.empty()) {
    --d->mismatches;
    data[data.size() / 2] ^= 0x01;
  }
  d->memory->Write(space, address, data);
  return reply;
}

// The body of the device's thread, which moves answers from the firmware's socket to rx. The raw
// pointer holds because StopDevice joins the thread before the device's parts go.
void Pump(Device *d)
{
  // Larger than the biggest UDP datagram, so an answer is never cut by recv.
  Bytes buffer(70000);
  while (!d->stop) {
    pollfd fds[2] = {{d->socket, POLLIN, 0}, {d->wake[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0)
      continue;
    if (!(fds[0].revents & POLLIN))
      continue;
    const ssize_t n = recv(d->socket, buffer.data(), buffer.size(), 0);
    if (n <= 0)
      continue;
    Bytes answer(buffer.begin(), buffer.begin() + n);
    // The last refused examine has its answer: later ones are served again, before the host
    // can send the next one.
    if (answer.size() > 4 && (answer[4] & 0x0F) == kExamineCode && d->refusedExamines > 0 &&
        --d->refusedExamines == 0)
      d->fake->SetErrorFor(kExamineCode, 0);
    // Taken after SetErrorFor, not before: the fake gateway calls Set, which wants g_lock, while
    // it holds its own lock.
    std::lock_guard guard(g_lock);
    // Drops one whole datagram, so the stream stays aligned to packets for the answers that
    // follow.
    if (d->loseAnswer) {
      d->loseAnswer = false;
      continue;
    }
    // Waits for an examine answer with status 0, so an error answer does not use up the fault.
    if (d->oversize && answer.size() >= 12 && (answer[4] & 0x0F) == 4 && answer[7] == 0) {
      d->oversize = false;
      answer[8] = 0xFF;
      answer[9] = 0xFF;
      // The header CRC is made to fit the false length, so the host gets past the CRC check and
      // meets the length itself. With a length byte of 7 the CRC covers bytes 3 to 9 and goes into
      // bytes 10 and 11, high byte first.
      const uint16_t crc = CFakeGateway::Crc16(answer.data() + 3, answer[3]);
      answer[3 + answer[3]] = static_cast<uint8_t>(crc >> 8);
      answer[4 + answer[3]] = static_cast<uint8_t>(crc);
    }
    d->rx.insert(d->rx.end(), answer.begin(), answer.end());
    g_changed.notify_all();
  }
}

// Builds an adapter that is not yet listed. The rules and handlers are set before the gateway
// starts, and the pump comes last because it uses the socket, the pipe and the gateway at once.
std::shared_ptr<Device> MakeDevice(const DevicePlan &plan)
{
  auto d = std::make_shared<Device>();
  d->plan = plan;
  d->inLoader = plan.startInLoader;
  d->applicationVersion = plan.applicationVersion;
  d->fake = std::make_unique<CFakeGateway>();
  d->fake->SetVersion(plan.gatewayMajor, 0);
  d->memory = std::make_unique<aur::test::CSparseMemory>(*d->fake);
  d->bus = std::make_unique<CAdapterBus>(*d->fake);
  // The handler is kept by the gateway, which the device owns; a shared pointer in it would be a
  // cycle that keeps the device alive for ever.
  std::weak_ptr<Device> weak = d;
  CFakeGateway::DataRule setRule;
  // The data length is in payload bytes 4 and 5, high byte first: 01 00 is 256. A payload under 8
  // bytes counts as no data here and is refused in Set.
  setRule.length = [](const GatewayRequest &r) {
    return r.payload.size() >= 8 ? size_t{static_cast<size_t>(r.payload[4] << 8 | r.payload[5])} : 0;
  };
  setRule.crc = [](const GatewayRequest &r) { return r.payload.size() >= 8 && !(r.payload[7] & 1); };
  d->fake->SetHandler(
      3, [weak](const GatewayRequest &r) { return Set(weak, r); }, setRule);
  d->fake->Start();
  SetFirmwareFields(*d);

  d->socket = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  [[maybe_unused]] int piped = pipe2(d->wake, O_CLOEXEC);
  const aur::test::GatewayTarget target = d->fake->Target();
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  to.sin6_port = htons(target.port);
  std::memcpy(&to.sin6_addr, target.address.data(), 16);
  // USB loses nothing: the stream from the firmware must not overflow (as root the buffer
  // may exceed the system's usual limit).
  int size = 16 << 20;
  if (setsockopt(d->socket, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
    setsockopt(d->socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  // Connecting lets send and recv work without an address, and keeps out datagrams from any other
  // sender.
  connect(d->socket, reinterpret_cast<sockaddr *>(&to), sizeof to);
  d->pump = std::thread(Pump, d.get());
  return d;
}

// Call without g_lock: Pump may be waiting for it to deliver an answer, and the join would then
// never return.
void StopDevice(Device &d)
{
  d.stop = true;
  const char c = 0;
  [[maybe_unused]] ssize_t written = write(d.wake[1], &c, 1);
  if (d.pump.joinable())
    d.pump.join();
  // The bus works on the gateway, so it goes first.
  d.bus.reset();
  d.fake.reset();
  // Closed after the join, so Pump cannot poll a descriptor number that has been given to
  // something else.
  for (int *fd : {&d.socket, &d.wake[0], &d.wake[1]})
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
}

// The caller holds g_lock. Null for a location that was never plugged in, or not since the last
// Reset.
std::shared_ptr<Device> Find(uint32_t location)
{
  const auto found = g_devices.find(location);
  return found == g_devices.end() ? nullptr : found->second;
}

// Must be called with g_lock held, with at least length bytes buffered.
void TakeBytes(Device &d, void *buffer, DWORD length)
{
  std::copy_n(d.rx.begin(), length, static_cast<uint8_t *>(buffer));
  d.rx.erase(d.rx.begin(), d.rx.begin() + length);
}

// The adapter at a location, looked up under the lock; its firmware objects stay valid while
// the pointer is held.
std::shared_ptr<Device> Locked(uint32_t location)
{
  std::lock_guard guard(g_lock);
  return Find(location);
}

// Null for a null or closed handle, and for one from before a restart or unplug: opened at
// generation 3, it is dead at 4, even when the adapter is back. The caller holds g_lock.
Handle *Live(FT_HANDLE h)
{
  auto *handle = static_cast<Handle *>(h);
  if (handle == nullptr || handle->closed || handle->generation != handle->device->generation)
    return nullptr;
  return handle;
}

} // namespace

// The shared state is emptied under the lock, but the threads are joined outside it because they
// need it to finish. A restart still in its delay is waited for, 300 ms by default.
void Reset()
{
  std::vector<std::thread> restarts;
  std::map<uint32_t, std::shared_ptr<Device>> devices;
  {
    std::lock_guard guard(g_lock);
    for (auto &entry : g_devices) {
      // A restart thread that wakes after this sees stop and leaves the device alone, while the
      // new generation fails the reads still waiting.
      entry.second->stop = true;
      ++entry.second->generation;
    }
    g_changed.notify_all();
    restarts.swap(g_restarts);
    devices.swap(g_devices);
    g_createStatus = g_getStatus = 0;
  }
  // Restart threads go first, since they still look at their devices.
  for (auto &t : restarts)
    t.join();
  for (auto &entry : devices)
    StopDevice(*entry.second);
}

void Plug(const DevicePlan &plan)
{
  std::shared_ptr<Device> fresh;
  {
    std::lock_guard guard(g_lock);
    if (auto d = Find(plan.location)) {
      // For a known location the running firmware is kept: applicationVersion and startInLoader of
      // the new plan are read just when a device is made, so they change nothing here.
      d->plan = plan;
      d->present = true;
      return;
    }
  }
  // Made with g_lock released, and entered in the map when it is complete, so no listing sees a
  // half-built adapter.
  fresh = MakeDevice(plan);
  std::lock_guard guard(g_lock);
  fresh->present = true;
  g_devices[plan.location] = fresh;
}

void Unplug(uint32_t location)
{
  std::lock_guard guard(g_lock);
  if (auto d = Find(location)) {
    d->present = false;
    // Also tells a restart in progress not to list the adapter again when its delay is over.
    ++d->generation;
    d->open = nullptr;
    d->rx.clear();
    // A real adapter forgets its streams with its power; left running here, they would push
    // answers of the old sessions onto the stream of the adapter plugged back in.
    d->bus->PowerOff();
    g_changed.notify_all();
  }
}

bool IsOpen(uint32_t location)
{
  std::lock_guard guard(g_lock);
  auto d = Find(location);
  // The pointer alone is not enough, because a restart leaves it set.
  return d && d->open != nullptr && Live(d->open) != nullptr;
}

bool IsListed(uint32_t location)
{
  std::lock_guard guard(g_lock);
  auto d = Find(location);
  return d && d->present;
}

void SetRestartDelay(std::chrono::milliseconds delay)
{
  std::lock_guard guard(g_lock);
  g_restartDelay = delay;
}

void SetListStatus(uint32_t createStatus, uint32_t getStatus)
{
  std::lock_guard guard(g_lock);
  g_createStatus = createStatus;
  g_getStatus = getStatus;
}

uint16_t ApplicationVersion(uint32_t location)
{
  std::lock_guard guard(g_lock);
  auto d = Find(location);
  return d ? d->applicationVersion : 0;
}

bool InLoader(uint32_t location)
{
  std::lock_guard guard(g_lock);
  auto d = Find(location);
  return d && d->inLoader;
}

std::vector<uint8_t> ReadMemory(uint32_t location, uint8_t space, uint32_t address, size_t length)
{
  std::lock_guard guard(g_lock);
  auto d = Find(location);
  return d ? d->memory->Read(space, address, length) : Bytes{};
}

std::vector<uint16_t> Commands(uint32_t location)
{
  std::lock_guard guard(g_lock);
  auto d = Find(location);
  return d ? d->commands : std::vector<uint16_t>{};
}

size_t RequestCount(uint32_t location, uint8_t code)
{
  // The lock is released again before the gateway is asked, for the lock order described in
  // Inject.
  const std::shared_ptr<Device> d = Locked(location);
  size_t count = 0;
  if (d)
    for (const auto &r : d->fake->Requests())
      count += r.code == code;
  return count;
}

void Inject(uint32_t location, Fault fault)
{
  if (fault == Fault::RefuseExamine) {
    // Outside the lock: the fake calls our handlers, which take it, under its own.
    if (const auto d = Locked(location)) {
      // Counted before the error is switched on. In the other order Pump could see a refused
      // answer with the count still at 0, and the refusal would last for one examine more.
      ++d->refusedExamines;
      d->fake->SetErrorFor(kExamineCode, kRefusedStatus);
    }
    return;
  }
  std::lock_guard guard(g_lock);
  auto d = Find(location);
  if (!d)
    return;
  switch (fault) {
  case Fault::BadCrc:
    d->fake->InjectFault({aur::test::GatewayFault::CorruptHeaderCrc, 1, -1, {}});
    break;
  case Fault::Unsolicited: {
    // Put straight onto the stream, without the gateway. The 5 in byte 3 is the header length, so
    // the CRC covers bytes 3 to 7 and fills bytes 8 and 9.
    Bytes packet = {0x80, 0x81, 0x86, 5, 0x02, 0x01, 0x07, 0x00, 0, 0};
    const uint16_t crc = CFakeGateway::Crc16(packet.data() + 3, 5);
    packet[8] = static_cast<uint8_t>(crc >> 8);
    packet[9] = static_cast<uint8_t>(crc);
    d->rx.insert(d->rx.end(), packet.begin(), packet.end());
    g_changed.notify_all();
    break;
  }
  case Fault::OversizeBlock:
    d->oversize = true;
    break;
  case Fault::LoseAnswer:
    d->loseAnswer = true;
    break;
  case Fault::ReadBackMismatch:
    ++d->mismatches;
    break;
  case Fault::ZeroCompletion:
    d->zeroCompletion = true;
    break;
  case Fault::RefuseExamine:
    break;
  }
}

void PutPresence(uint32_t location, const uint8_t data[7])
{
  aur::test::SimFrame frame;
  // The low 16 bits of the constants are zero and take the CRC: a CRC of 0x1234 gives the
  // identifier 0x9CF81234.
  frame.id = 0x80000000u | 0x1CF80000u | CFakeGateway::Crc16(data, 7);
  frame.length = 7;
  std::memcpy(frame.data, data, 7);
  PutFrame(location, frame);
}

void PutFrame(uint32_t location, const aur::test::SimFrame &frame)
{
  const std::shared_ptr<Device> d = Locked(location);
  if (d)
    d->bus->Put(frame);
}

void Produce(uint32_t location, uint32_t first, uint32_t count, uint32_t perSecond)
{
  const std::shared_ptr<Device> d = Locked(location);
  if (d)
    d->bus->Produce(first, count, perSecond);
}

void SetStreamBatch(uint32_t location, uint32_t records)
{
  const std::shared_ptr<Device> d = Locked(location);
  if (d)
    d->bus->SetStreamBatch(records);
}

size_t StreamCount(uint32_t location)
{
  const std::shared_ptr<Device> d = Locked(location);
  return d ? d->bus->StreamCount() : 0;
}

std::vector<aur::test::SimFrame> Transmitted(uint32_t location)
{
  const std::shared_ptr<Device> d = Locked(location);
  std::vector<aur::test::SimFrame> frames;
  if (d)
    frames = d->bus->Transmitted();
  return frames;
}

} // namespace ftdi_sim

using ftdi_sim::Device;
using ftdi_sim::g_changed;
using ftdi_sim::g_lock;
using ftdi_sim::Handle;
using ftdi_sim::Live;
using ftdi_sim::t_lastError;
using namespace ftdi_sim;

// Unmangled, visible names, so that a program which expects the real library finds these functions
// in its place.
#define D2XX extern "C" __attribute__((visibility("default")))

namespace {

// A program that a test starts cannot call Plug: AUR_FTDI_SIM_ADAPTERS, hexadecimal locations
// separated by commas, plugs in adapters of the default plan before the first listing.
void PlugFromEnvironment()
{
  static std::once_flag once;
  std::call_once(once, [] {
    const char *list = std::getenv("AUR_FTDI_SIM_ADAPTERS");
    if (!list || !*list)
      return;
    // No test resets them: their firmware threads are stopped before the library's statics go.
    std::atexit(Reset);
    // "1,2A" plugs in locations 0x1 and 0x2A. Parsing ends at the first item that is not a number
    // and keeps the adapters before it.
    for (const char *at = list; *at;) {
      char *end = nullptr;
      const unsigned long location = std::strtoul(at, &end, 16);
      if (end == at)
        break;
      DevicePlan plan;
      plan.location = static_cast<uint32_t>(location);
      Plug(plan);
      at = *end == ',' ? end + 1 : end;
    }
  });
}

} // namespace

D2XX FT_STATUS FT_CreateDeviceInfoList(LPDWORD count)
{
  // Before the lock, because Plug takes g_lock itself.
  PlugFromEnvironment();
  std::lock_guard guard(g_lock);
  if (ftdi_sim::g_createStatus != 0)
    return ftdi_sim::g_createStatus;
  DWORD n = 0;
  for (const auto &entry : ftdi_sim::g_devices)
    n += entry.second->present;
  *count = n;
  return FT_OK;
}

// On entry count is the room in nodes, on return the number filled in; adapters beyond the room
// are left out.
D2XX FT_STATUS FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE *nodes, LPDWORD count)
{
  std::lock_guard guard(g_lock);
  if (ftdi_sim::g_getStatus != 0)
    return ftdi_sim::g_getStatus;
  DWORD n = 0;
  for (const auto &entry : ftdi_sim::g_devices) {
    const Device &d = *entry.second;
    if (!d.present || n >= *count)
      continue;
    FT_DEVICE_LIST_INFO_NODE &node = nodes[n++];
    // Zeroed first, so the copy of at most size - 1 characters below always ends in a zero.
    node = {};
    node.Flags =
        (d.plan.openedElsewhere || (d.open != nullptr && Live(d.open) != nullptr)) ? FT_FLAGS_OPENED : 0;
    node.ID = d.plan.deviceId;
    node.LocId = d.plan.location;
    std::strncpy(node.Description, d.plan.description.c_str(), sizeof node.Description - 1);
  }
  *count = n;
  return FT_OK;
}

D2XX FT_HANDLE FT_W32_CreateFile(LPCWSTR name, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD flags,
                                 HANDLE)
{
  std::lock_guard guard(g_lock);
  // With FT_OPEN_BY_LOCATION the name is not a string: the location number itself is passed in the
  // pointer.
  const auto location = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name));
  auto d = ftdi_sim::Find(location);
  if (!(flags & FT_OPEN_BY_LOCATION) || !d || !d->present || d->plan.openedElsewhere ||
      (d->open != nullptr && Live(d->open) != nullptr)) {
    t_lastError = kErrorDeviceNotConnected;
    return FT_INVALID_HANDLE;
  }
  auto handle = std::make_unique<Handle>();
  handle->device = d;
  handle->generation = d->generation;
  d->open = handle.get();
  // A new session starts with an empty stream and does not see answers meant for the one before.
  d->rx.clear();
  // Moving the unique_ptr, or growing the vector later, does not move the Handle, so d->open stays
  // valid.
  ftdi_sim::g_handles.push_back(std::move(handle));
  return d->open;
}

// A read is all or nothing: with 10 bytes buffered and 12 wanted it takes none and becomes
// pending. The caller's buffer is then kept, and has to stay valid until
// FT_W32_GetOverlappedResult has ended the read.
D2XX BOOL FT_W32_ReadFile(FT_HANDLE h, LPVOID buffer, DWORD length, LPDWORD done, LPOVERLAPPED)
{
  std::lock_guard guard(g_lock);
  Handle *handle = Live(h);
  *done = 0;
  if (handle == nullptr) {
    t_lastError = kErrorDeviceNotConnected;
    return FALSE;
  }
  Device &d = *handle->device;
  if (d.zeroCompletion) {
    d.zeroCompletion = false;
    return TRUE;
  }
  if (d.rx.size() >= length) {
    TakeBytes(d, buffer, length);
    *done = length;
    return TRUE;
  }
  handle->readBuffer = static_cast<uint8_t *>(buffer);
  handle->readLength = length;
  handle->readAborts = handle->aborts;
  t_lastError = kErrorIoPending;
  return FALSE;
}

// Ends the pending read, if there is one. The bytes are copied here, in the caller's thread, and
// not when they arrive.
D2XX BOOL FT_W32_GetOverlappedResult(FT_HANDLE h, LPOVERLAPPED overlapped, LPDWORD done, BOOL wait)
{
  std::unique_lock guard(g_lock);
  auto *handle = static_cast<Handle *>(h);
  *done = 0;
  if (handle->readBuffer == nullptr) {
    // Writes complete at once.
    *done = handle->lastWrite;
    return overlapped != nullptr;
  }
  const auto ready = [&] {
    return Live(h) == nullptr || handle->aborts != handle->readAborts ||
           handle->device->rx.size() >= handle->readLength;
  };
  if (!wait && !ready()) {
    t_lastError = kErrorIoIncomplete;
    return FALSE;
  }
  // The wait releases g_lock, which lets Pump append to the stream meanwhile.
  g_changed.wait(guard, ready);
  // The read is over whichever way it ended, so an aborted buffer is never written to later.
  uint8_t *buffer = std::exchange(handle->readBuffer, nullptr);
  // An abort wins over arrived data: the bytes stay in the stream.
  if (Live(h) == nullptr || handle->aborts != handle->readAborts) {
    t_lastError = kErrorOperationAborted;
    return FALSE;
  }
  TakeBytes(*handle->device, buffer, handle->readLength);
  *done = handle->readLength;
  return TRUE;
}

D2XX BOOL FT_W32_WriteFile(FT_HANDLE h, LPVOID buffer, DWORD length, LPDWORD done, LPOVERLAPPED)
{
  std::lock_guard guard(g_lock);
  Handle *handle = Live(h);
  *done = 0;
  if (handle == nullptr) {
    t_lastError = kErrorDeviceNotConnected;
    return FALSE;
  }
  Device &d = *handle->device;
  // One send is one datagram, so a packet has to be written in a single call. An empty write sends
  // nothing, as it would otherwise reach the gateway as an empty datagram.
  if (length > 0 && send(d.socket, buffer, length, 0) != static_cast<ssize_t>(length))
    return FALSE;
  if (length >= 5)
    ++d.requestCounts[static_cast<const uint8_t *>(buffer)[4] & 0x0F];
  handle->lastWrite = length;
  *done = length;
  return TRUE;
}

D2XX BOOL FT_W32_PurgeComm(FT_HANDLE h, DWORD mask)
{
  std::lock_guard guard(g_lock);
  auto *handle = static_cast<Handle *>(h);
  if (mask & 3) {
    // A counter and not a flag, so a purge ends just the read issued before it. A read issued at 2
    // is aborted when this makes it 3, and the next one starts from 3.
    ++handle->aborts;
    g_changed.notify_all();
  }
  return TRUE;
}

D2XX BOOL FT_W32_CancelIo(FT_HANDLE h)
{
  // Called without g_lock, which FT_W32_PurgeComm takes.
  return FT_W32_PurgeComm(h, 3);
}

D2XX BOOL FT_W32_CloseHandle(FT_HANDLE h)
{
  std::lock_guard guard(g_lock);
  auto *handle = static_cast<Handle *>(h);
  // Marked and not freed, because another thread may be waiting on this handle; the notification
  // below wakes it to find the handle dead.
  handle->closed = true;
  // An old handle may be closed after the adapter was opened again, and must not take the new
  // one's place away.
  if (handle->device->open == handle)
    handle->device->open = nullptr;
  g_changed.notify_all();
  return TRUE;
}

D2XX BOOL FT_W32_GetCommTimeouts(FT_HANDLE, FTTIMEOUTS *timeouts)
{
  *timeouts = {};
  return TRUE;
}

D2XX DWORD FT_W32_GetLastError(FT_HANDLE)
{
  return t_lastError;
}

#ifndef FTDI_SIM_NO_EVENT_NOTIFICATION
// Accepts the event but never signals it; completion is learnt through FT_W32_GetOverlappedResult.
D2XX FT_STATUS FT_SetEventNotification(FT_HANDLE, DWORD, PVOID)
{
  return FT_OK;
}
#endif
