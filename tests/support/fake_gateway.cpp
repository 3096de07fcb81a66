/*
 * Plays a gateway on a UDP IPv6 socket so that tests can examine a client's requests and choose
 * the answers. The receiver thread in Run splits a datagram into requests, records them, picks a
 * reply from an error override, the session check or the command table, and lets Deliver encode it
 * and apply a fault. Tests change the settings and read the records under the receiver's mutex.
 * Start must succeed before anything is exchanged, and Stop joins the thread before it closes the
 * descriptors.
 */
#include "tests/support/fake_gateway.h"

#include "tests/support/wire_bytes.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace aur::test {

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kSync[3] = {0x80, 0x81, 0x86};
constexpr uint8_t kResponseBit = 0x10;
constexpr uint8_t kErrorNotYourSession = 4;
constexpr uint8_t kErrorUnknownCommand = 1;
constexpr uint8_t kErrorBadRequest = 2;
// What a client's receive buffer holds; packed answers are split at this size.
constexpr size_t kClientDatagram = 1452;

// The length byte at offset 3 counts itself and what follows up to the CRC, and the CRC covers
// that same range, stored high byte first. With length 5 it covers bytes 3 to 7 and lands in bytes
// 8 and 9.
void PutCrc(Bytes &packet)
{
  const uint8_t length = packet[3];
  const uint16_t crc = CFakeGateway::Crc16(packet.data() + 3, length);
  packet[3 + length] = static_cast<uint8_t>(crc >> 8);
  packet[4 + length] = static_cast<uint8_t>(crc);
}

} // namespace

// Bitwise CRC with polynomial 0x1021, most significant bit first and no final inversion. reg is
// the starting value, so passing an earlier result continues a CRC over split data.
uint16_t CFakeGateway::Crc16(const uint8_t *data, size_t length, uint16_t reg)
{
  for (size_t i = 0; i < length; ++i) {
    reg ^= static_cast<uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      reg = static_cast<uint16_t>((reg & 0x8000) ? (reg << 1) ^ 0x1021 : reg << 1);
  }
  return reg;
}

// State shared by the receiver and the test's threads; stop is atomic because Run reads it without
// the lock.
struct CFakeGateway::Impl
{
  struct Entry
  {
    Handler handler;
    DataRule rule;
  };
  struct Outgoing
  {
    Clock::time_point at;
    Bytes bytes;
    sockaddr_in6 to;
  };

  std::string address;
  uint16_t port;
  uint32_t scopeId;
  int fd = -1;
  // A byte written to this pipe gets Run out of a poll that has no time limit.
  int wake[2] = {-1, -1};
  std::thread thread;
  std::atomic<bool> stop{false};

  // Recursive because handlers run with it held and may call the gateway's public methods, Push
  // for one. Waiting on such a mutex takes the _any kind of condition variable.
  mutable std::recursive_mutex lock;
  mutable std::condition_variable_any arrived;
  uint8_t major = 7;
  uint8_t minor = 0;
  uint8_t nextSession = 0x21;
  bool shortOpenOnly = false;
  bool versionUnknown = false;
  bool checkSessions = true;
  bool pack = false;
  std::map<uint8_t, uint8_t> errorFor;
  std::set<uint8_t> openSessions;
  std::map<uint8_t, Entry> table;
  std::deque<GatewayFaultRule> faults;
  std::vector<GatewayRequest> requests;
  size_t datagrams = 0;
  std::vector<std::string> problems;
  Bytes lastMode;
  std::vector<Outgoing> scheduled;
  // Known senders; the list is only appended to, so the index in a request's client field stays
  // valid for Push.
  std::vector<sockaddr_in6> clients;
  int client = -1;

  Impl(std::string a, uint16_t p, uint32_t s) : address(std::move(a)), port(p), scopeId(s)
  {
    InstallCommands();
  }

  void InstallCommands()
  {
    table[0] = {[this](const GatewayRequest &r) { return Open(r); }, {}};
    table[1] = {[this](const GatewayRequest &r) {
                  openSessions.erase(r.session);
                  return GatewayReply{};
                },
                {}};
    table[2] = {[](const GatewayRequest &) { return GatewayReply{}; }, {}};
    table[6] = {[this](const GatewayRequest &r) { return Mode(r); }, {}};
    table[15] = {[this](const GatewayRequest &) { return Version(); }, {}};
  }

  // Hands out a session number. The length counts four header bytes before the payload, so 5 means
  // one payload byte and 6 or more the long form.
  GatewayReply Open(const GatewayRequest &r)
  {
    GatewayReply reply;
    // The long form carries the open option after the CAN interface.
    if (shortOpenOnly && r.length >= 6) {
      reply.status = 0x23;
      return reply;
    }
    if (r.length < 5) {
      reply.status = kErrorBadRequest;
      return reply;
    }
    const uint8_t session = nextSession;
    // Skips 0x00 and 0xFF: after 0xFE the counter passes both and stops at 0x01.
    do
      ++nextSession;
    while (nextSession == 0x00 || nextSession == 0xFF);
    openSessions.insert(session);
    reply.session = session;
    return reply;
  }

  GatewayReply Mode(const GatewayRequest &r)
  {
    GatewayReply reply;
    if (r.payload.size() != 12) {
      problems.push_back("mode request with " + std::to_string(r.payload.size()) + " payload bytes");
      reply.status = kErrorBadRequest;
      return reply;
    }
    lastMode = r.payload;
    return reply;
  }

  GatewayReply Version()
  {
    GatewayReply reply;
    if (versionUnknown)
      reply.status = 0x22;
    else
      reply.fields = {major, minor};
    return reply;
  }

  bool Start()
  {
    fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
      problems.push_back(std::string("socket: ") + std::strerror(errno));
      return false;
    }
    sockaddr_in6 local{};
    local.sin6_family = AF_INET6;
    local.sin6_port = htons(port);
    local.sin6_scope_id = scopeId;
    if (inet_pton(AF_INET6, address.c_str(), &local.sin6_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
      problems.push_back("cannot bind " + address + ": " + std::strerror(errno));
      return false;
    }
    socklen_t length = sizeof local;
    // With port 0 the system picks one; reading it back lets Target name the real port.
    getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length);
    port = ntohs(local.sin6_port);
    thread = std::thread([this] { Run(); });
    return true;
  }

  // stop is set before the wake-up byte, so Run finds it when poll returns. The descriptors are
  // closed only after the join, when the receiver no longer uses them. A second call does nothing,
  // which the destructor relies on after an explicit Stop.
  void Stop()
  {
    if (thread.joinable()) {
      stop = true;
      const char c = 0;
      [[maybe_unused]] ssize_t n = write(wake[1], &c, 1);
      thread.join();
    }
    for (int *f : {&fd, &wake[0], &wake[1]})
      if (*f >= 0) {
        close(*f);
        *f = -1;
      }
  }

  // Sends what is due, then sleeps until the next scheduled answer or a datagram. The lock is
  // dropped during poll, so test threads can get in.
  void Run()
  {
    std::vector<uint8_t> buffer(65536);
    while (!stop) {
      int waitMs = -1;
      {
        std::lock_guard guard(lock);
        SendDue();
        for (const auto &o : scheduled) {
          // The cast cuts off fractions, so one is added: 2.7 ms left gives 3. Without it the loop
          // would spin through the last fraction with a wait of 0.
          const auto left =
              std::chrono::duration_cast<std::chrono::milliseconds>(o.at - Clock::now()).count() + 1;
          waitMs = waitMs < 0 ? static_cast<int>(left) : std::min(waitMs, static_cast<int>(left));
        }
      }
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (poll(fds, 2, waitMs) < 0 && errno != EINTR)
        break;
      if (fds[0].revents & POLLIN) {
        sockaddr_in6 from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (n >= 0) {
          std::lock_guard guard(lock);
          HandleDatagram(buffer.data(), static_cast<size_t>(n), from);
        }
      }
    }
  }

  void SendDue()
  {
    const auto now = Clock::now();
    for (auto it = scheduled.begin(); it != scheduled.end();) {
      if (it->at <= now) {
        sendto(fd, it->bytes.data(), it->bytes.size(), 0, reinterpret_cast<const sockaddr *>(&it->to),
               sizeof it->to);
        it = scheduled.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Decodes the request at p; false (with a problem noted) when the rest of the datagram
  // cannot be read.
  bool DecodeRequest(const uint8_t *p, size_t left, GatewayRequest &r, size_t &consumed)
  {
    if (left < 4 || std::memcmp(p, kSync, 3) != 0) {
      problems.push_back("request without sync bytes");
      return false;
    }
    const uint8_t length = p[3];
    // The least length, 4, covers the length, command, session and sequence bytes. The header
    // takes 3 + length + 2 bytes in all, so length 5 needs 10.
    if (length < 4 || left < 3u + length + 2u) {
      problems.push_back("truncated request, length byte " + std::to_string(length));
      return false;
    }
    const uint16_t crc = static_cast<uint16_t>(p[3 + length] << 8 | p[4 + length]);
    if (Crc16(p + 3, length) != crc) {
      problems.push_back("request with a wrong header CRC");
      return false;
    }
    r.length = length;
    r.command = p[4];
    // Command byte 0x26 gives code 6 and prefix 1; bit 4 between them is the response flag.
    r.code = p[4] & 0x0F;
    r.prefix = static_cast<uint8_t>(p[4] >> 5);
    r.session = p[5];
    r.sequence = p[6];
    r.payload.assign(p + 7, p + 3 + length);
    if (r.command & kResponseBit)
      problems.push_back("request with the response flag set");
    consumed = 3u + length + 2u;
    const auto entry = table.find(r.code);
    if (entry != table.end() && entry->second.rule.length) {
      const size_t n = entry->second.rule.length(r);
      // Without a crc rule the block is taken to carry one, so 16 data bytes make a block of 18.
      r.dataCrcPresent = !entry->second.rule.crc || entry->second.rule.crc(r);
      const size_t block = n + (r.dataCrcPresent ? 2 : 0);
      if (left < consumed + block) {
        problems.push_back("request data block cut short");
        return false;
      }
      r.data.assign(p + consumed, p + consumed + n);
      // Noted but still served, unlike a bad header CRC: the block's length is known, so the next
      // request can be found.
      if (r.dataCrcPresent &&
          Crc16(p + consumed, n) != static_cast<uint16_t>(p[consumed + n] << 8 | p[consumed + n + 1]))
        problems.push_back("request data block with a wrong CRC");
      consumed += block;
    }
    r.wire.assign(p, p + consumed);
    return true;
  }

  // The length byte counts five fixed bytes plus the fields; the data block follows the header CRC
  // and is not counted. A reply session of 0 or more replaces the request's, which Open uses to
  // hand out a new one.
  Bytes Encode(const GatewayRequest &r, const GatewayReply &reply, uint8_t sequence) const
  {
    const size_t length = 5 + reply.fields.size();
    Bytes packet(3 + length + 2);
    std::memcpy(packet.data(), kSync, 3);
    packet[3] = static_cast<uint8_t>(length);
    packet[4] = r.command | kResponseBit;
    packet[5] = reply.session >= 0 ? static_cast<uint8_t>(reply.session) : r.session;
    packet[6] = sequence;
    packet[7] = reply.status;
    std::copy(reply.fields.begin(), reply.fields.end(), packet.begin() + 8);
    PutCrc(packet);
    if (!reply.data.empty()) {
      packet.insert(packet.end(), reply.data.begin(), reply.data.end());
      if (reply.dataCrc) {
        const uint16_t crc = Crc16(reply.data.data(), reply.data.size());
        packet.push_back(static_cast<uint8_t>(crc >> 8));
        packet.push_back(static_cast<uint8_t>(crc));
      }
    }
    return packet;
  }

  // The fault that applies to the next answer to a request of this code, if any.
  bool TakeFault(uint8_t code, GatewayFaultRule &rule)
  {
    // The first rule that matches decides; a negative code matches any request. With every 3 and
    // count 2, answers 3 and 6 are harmed and the rule is then gone.
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      if (it->code >= 0 && it->code != code)
        continue;
      // A rule that waits for its every-th answer lets this one pass, unharmed by later rules.
      if (++it->seen < it->every)
        return false;
      it->seen = 0;
      rule = *it;
      if (--it->count <= 0)
        faults.erase(it);
      return true;
    }
    return false;
  }

  // Encodes the answer and hands it to queue (bytes, delay), or sends it straight to the client,
  // as the next fault rule for its code says.
  template <class Queue>
  void Deliver(const GatewayRequest &r, const GatewayReply &reply, uint8_t sequence, const sockaddr_in6 &to,
               Queue &queue)
  {
    Bytes answer = Encode(r, reply, sequence);
    GatewayFaultRule fault;
    if (!TakeFault(r.code, fault)) {
      queue(std::move(answer), Clock::duration{});
      return;
    }
    const uint8_t length = answer[3];
    switch (fault.fault) {
    case GatewayFault::Drop:
      break;
    case GatewayFault::Delay:
      queue(std::move(answer), fault.delay);
      break;
    case GatewayFault::Duplicate:
      // Sent directly, past the queue, so that packing cannot merge the two copies into one
      // datagram.
      Send(answer, to);
      Send(answer, to);
      break;
    case GatewayFault::CorruptHeaderCrc:
      answer[4 + length] ^= 0x01;
      queue(std::move(answer), Clock::duration{});
      break;
    case GatewayFault::CorruptDataCrc:
      // 5 + length is where the header packet ends, so an answer without a data block goes out
      // unharmed.
      if (answer.size() > 5u + length)
        answer.back() ^= 0x01;
      queue(std::move(answer), Clock::duration{});
      break;
    case GatewayFault::CorruptSync:
      answer[0] = 0x00;
      queue(std::move(answer), Clock::duration{});
      break;
    case GatewayFault::ClearResponseFlag:
      answer[4] &= static_cast<uint8_t>(~kResponseBit);
      // The CRC is made anew so that the flag is the only thing wrong.
      PutCrc(answer);
      queue(std::move(answer), Clock::duration{});
      break;
    case GatewayFault::StaleSequence:
      // The stale copy goes out first and the right one after it; sequence 0 gives 255.
      Send(Encode(r, reply, static_cast<uint8_t>(sequence - 1)), to);
      queue(std::move(answer), Clock::duration{});
      break;
    case GatewayFault::WrongCommand:
      // Moves to the next code within the low four bits: 0x3F becomes 0x30, the upper half
      // unchanged.
      answer[4] = static_cast<uint8_t>((answer[4] & 0xF0) | ((answer[4] + 1) & 0x0F));
      PutCrc(answer);
      queue(std::move(answer), Clock::duration{});
      break;
    }
  }

  // Called with the lock held. Answers gather in now and leave after the last request, unless a
  // fault sends or delays them.
  void HandleDatagram(const uint8_t *p, size_t n, const sockaddr_in6 &from)
  {
    const size_t index = datagrams++;
    client = -1;
    for (size_t i = 0; i < clients.size(); ++i)
      if (std::memcmp(&clients[i], &from, sizeof from) == 0)
        client = static_cast<int>(i);
    if (client < 0) {
      client = static_cast<int>(clients.size());
      clients.push_back(from);
    }
    std::vector<Bytes> now;
    auto queue = [&](Bytes bytes, Clock::duration delay = {}) {
      if (delay == Clock::duration{})
        now.push_back(std::move(bytes));
      else
        scheduled.push_back({Clock::now() + delay, std::move(bytes), from});
    };
    size_t offset = 0;
    while (offset < n) {
      GatewayRequest r;
      size_t consumed = 0;
      // After an unreadable request the start of the next one is unknown, so the rest is dropped;
      // earlier requests still get their answers.
      if (!DecodeRequest(p + offset, n - offset, r, consumed))
        break;
      offset += consumed;
      r.datagram = index;
      r.client = client;
      requests.push_back(r);
      // Waiters need the lock, so they go on only once the whole datagram is handled.
      arrived.notify_all();

      GatewayReply reply;
      const auto entry = table.find(r.code);
      // An error set for the code wins over the session check, and that over the table. Code 0 is
      // exempt because an open request has no session yet.
      if (const auto error = errorFor.find(r.code); error != errorFor.end())
        reply.status = error->second;
      else if (r.code != 0 && checkSessions && !openSessions.count(r.session))
        reply.status = kErrorNotYourSession;
      else if (entry == table.end())
        reply.status = kErrorUnknownCommand;
      else
        reply = entry->second.handler(r);
      // A handler can stay silent here and answer later through Push.
      if (!reply.send)
        continue;

      Deliver(r, reply, r.sequence, from, queue);
    }
    if (!pack) {
      for (const auto &bytes : now)
        Send(bytes, from);
      return;
    }
    Bytes datagram;
    for (const auto &bytes : now) {
      // A single answer is not split: 1000, 400 and 100 bytes go out as 1400 and 100, and one
      // larger than the limit travels alone.
      if (!datagram.empty() && datagram.size() + bytes.size() > kClientDatagram) {
        Send(datagram, from);
        datagram.clear();
      }
      datagram.insert(datagram.end(), bytes.begin(), bytes.end());
    }
    if (!datagram.empty())
      Send(datagram, from);
  }

  void Send(const Bytes &bytes, const sockaddr_in6 &to)
  {
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
  }
};

CFakeGateway::CFakeGateway(std::string address, uint16_t port, uint32_t scopeId)
    : m_impl(std::make_unique<Impl>(std::move(address), port, scopeId))
{
}

CFakeGateway::~CFakeGateway()
{
  Stop();
}

bool CFakeGateway::Start()
{
  return m_impl->Start();
}

void CFakeGateway::Stop()
{
  m_impl->Stop();
}

GatewayTarget CFakeGateway::Target() const
{
  GatewayTarget target;
  inet_pton(AF_INET6, m_impl->address.c_str(), target.address.data());
  target.port = m_impl->port;
  target.scopeId = m_impl->scopeId;
  target.text = "[" + m_impl->address + "]:" + std::to_string(m_impl->port);
  return target;
}

void CFakeGateway::SetVersion(uint8_t major, uint8_t minor)
{
  std::lock_guard guard(m_impl->lock);
  m_impl->major = major;
  m_impl->minor = minor;
}

void CFakeGateway::SetNextSession(uint8_t session)
{
  std::lock_guard guard(m_impl->lock);
  m_impl->nextSession = session;
}

void CFakeGateway::SetShortOpenOnly(bool on)
{
  std::lock_guard guard(m_impl->lock);
  m_impl->shortOpenOnly = on;
}

void CFakeGateway::SetVersionUnknown(bool on)
{
  std::lock_guard guard(m_impl->lock);
  m_impl->versionUnknown = on;
}

void CFakeGateway::SetErrorFor(uint8_t code, uint8_t errorByte)
{
  std::lock_guard guard(m_impl->lock);
  if (errorByte == 0)
    m_impl->errorFor.erase(code);
  else
    m_impl->errorFor[code] = errorByte;
}

void CFakeGateway::SetCheckSessions(bool on)
{
  std::lock_guard guard(m_impl->lock);
  m_impl->checkSessions = on;
}

void CFakeGateway::SetPackAnswers(bool on)
{
  std::lock_guard guard(m_impl->lock);
  m_impl->pack = on;
}

// The block length is the number at payload offset 4, and a set bit 0 in payload byte 7 means that
// no CRC follows: 16 with that bit clear gives 18 bytes. A payload under 8 bytes has no block.
CFakeGateway::DataRule CFakeGateway::MemorySetRule()
{
  DataRule rule;
  rule.length = [](const GatewayRequest &r) {
    return r.payload.size() >= 8 ? size_t{Be16(&r.payload[4])} : 0;
  };
  rule.crc = [](const GatewayRequest &r) { return r.payload.size() >= 8 && !(r.payload[7] & 1); };
  return rule;
}

// The handler and the rule run on the receiver thread with the lock held, so they must not wait
// for further requests or call Stop, which joins that thread.
void CFakeGateway::SetHandler(uint8_t code, Handler handler, DataRule rule)
{
  std::lock_guard guard(m_impl->lock);
  m_impl->table[code] = {std::move(handler), std::move(rule)};
}

bool CFakeGateway::Push(const GatewayRequest &request, const GatewayReply &reply, uint8_t sequence,
                        const std::function<bool()> &stillDue)
{
  std::lock_guard guard(m_impl->lock);
  if (request.client < 0 || static_cast<size_t>(request.client) >= m_impl->clients.size())
    return false;
  // Asked under the lock, so no request can be handled between this check and the sending.
  if (stillDue && !stillDue())
    return false;
  const sockaddr_in6 to = m_impl->clients[request.client];
  auto send = [&](Bytes bytes, Clock::duration delay) {
    if (delay == Clock::duration{})
      m_impl->Send(bytes, to);
    else
      m_impl->scheduled.push_back({Clock::now() + delay, std::move(bytes), to});
  };
  m_impl->Deliver(request, reply, sequence, to, send);
  return true;
}

void CFakeGateway::InjectFault(GatewayFaultRule rule)
{
  std::lock_guard guard(m_impl->lock);
  m_impl->faults.push_back(rule);
}

void CFakeGateway::ClearFaults()
{
  std::lock_guard guard(m_impl->lock);
  m_impl->faults.clear();
}

std::vector<GatewayRequest> CFakeGateway::Requests() const
{
  std::lock_guard guard(m_impl->lock);
  return m_impl->requests;
}

size_t CFakeGateway::RequestCount() const
{
  std::lock_guard guard(m_impl->lock);
  return m_impl->requests.size();
}

size_t CFakeGateway::DatagramCount() const
{
  std::lock_guard guard(m_impl->lock);
  return m_impl->datagrams;
}

// Also restarts the datagram index that later requests carry; clients, sessions and problems stay.
void CFakeGateway::ClearRequests()
{
  std::lock_guard guard(m_impl->lock);
  m_impl->requests.clear();
  m_impl->datagrams = 0;
}

// Returns at once if enough requests are already on record. Not for use in a handler: the wait
// releases only one level of the recursive lock, and the receiver itself would be blocked.
bool CFakeGateway::WaitForRequests(size_t count, std::chrono::milliseconds limit) const
{
  std::unique_lock guard(m_impl->lock);
  return m_impl->arrived.wait_for(guard, limit, [&] { return m_impl->requests.size() >= count; });
}

std::vector<std::string> CFakeGateway::Problems() const
{
  std::lock_guard guard(m_impl->lock);
  return m_impl->problems;
}

std::vector<uint8_t> CFakeGateway::LastMode() const
{
  std::lock_guard guard(m_impl->lock);
  return m_impl->lastMode;
}

} // namespace aur::test
