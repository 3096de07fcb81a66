#include "system_responder.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dbus/dbus.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace findery {

namespace {

constexpr int kReplyMs = 1000;
// Responders answer a question about a unique name at once (a late one is still probing);
// the wait delays every start without one, so it stays short.
constexpr int kAnswerMs = 100;
// After a first answer, time for others on the link to give theirs.
constexpr int kMoreAnswersMs = 60;
constexpr uint16_t kTypeA = 1;
constexpr uint16_t kTypeAaaa = 28;
constexpr uint16_t kQueryId = 0x5AF1;

void Put16(std::vector<uint8_t> &out, uint16_t v)
{
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// A one-shot ("legacy unicast") question for the name's A and AAAA records, asked from a port
// other than 5353 so that responders answer this socket directly, leaving caches alone.
std::vector<uint8_t> Question(const std::string &host)
{
  std::vector<uint8_t> out;
  for (uint16_t v : {kQueryId, uint16_t(0), uint16_t(2), uint16_t(0), uint16_t(0), uint16_t(0)})
    Put16(out, v);
  for (uint16_t type : {kTypeA, kTypeAaaa}) {
    for (const std::string &label : {host, std::string("local")}) {
      out.push_back(static_cast<uint8_t>(label.size()));
      out.insert(out.end(), label.begin(), label.end());
    }
    out.push_back(0);
    Put16(out, type);
    Put16(out, 1);
  }
  return out;
}

// Reads a (perhaps compressed) name at `at` into dotted lower-case text; false when malformed.
bool ReadName(const uint8_t *p, size_t size, size_t &at, std::string &name)
{
  size_t pos = at;
  bool jumped = false;
  for (int hops = 0; hops < 32; ++hops) {
    if (pos >= size)
      return false;
    const uint8_t len = p[pos];
    if (len == 0) {
      if (!jumped)
        at = pos + 1;
      return true;
    }
    if ((len & 0xC0) == 0xC0) {
      if (pos + 1 >= size)
        return false;
      if (!jumped)
        at = pos + 2;
      jumped = true;
      pos = ((len & 0x3F) << 8) | p[pos + 1];
      continue;
    }
    if (len > 63 || pos + 1 + len > size)
      return false;
    if (!name.empty())
      name += '.';
    for (size_t k = 0; k < len; ++k)
      name += static_cast<char>(std::tolower(p[pos + 1 + k]));
    pos += 1 + len;
  }
  return false;
}

uint16_t Get16(const uint8_t *p)
{
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// The addresses an answer gives for `fqdn` (lower case), as 4 or 16 bytes each.
void AnswerAddresses(const uint8_t *p, size_t size, const std::string &fqdn, std::vector<std::string> &out)
{
  if (size < 12 || Get16(p) != kQueryId || !(p[2] & 0x80))
    return;
  const unsigned questions = Get16(p + 4);
  const unsigned records = Get16(p + 6) + Get16(p + 8) + Get16(p + 10);
  size_t at = 12;
  for (unsigned k = 0; k < questions; ++k) {
    std::string name;
    if (!ReadName(p, size, at, name) || at + 4 > size)
      return;
    at += 4;
  }
  for (unsigned k = 0; k < records; ++k) {
    std::string name;
    if (!ReadName(p, size, at, name) || at + 10 > size)
      return;
    const uint16_t type = Get16(p + at);
    const uint16_t length = Get16(p + at + 8);
    at += 10;
    if (at + length > size)
      return;
    if (name == fqdn && ((type == kTypeA && length == 4) || (type == kTypeAaaa && length == 16)))
      out.emplace_back(reinterpret_cast<const char *>(p + at), length);
    at += length;
  }
}

// One method of the responder's server object without arguments, whose answer is a string.
std::string AskServer(DBusConnection *bus, const char *method, int replyMs)
{
  DBusMessage *call = dbus_message_new_method_call("org.freedesktop.Avahi", "/", "org.freedesktop.Avahi.Server",
                                                   method);
  if (call == nullptr)
    return {};
  dbus_message_set_auto_start(call, FALSE);
  DBusError error;
  dbus_error_init(&error);
  DBusMessage *reply = dbus_connection_send_with_reply_and_block(bus, call, replyMs, &error);
  dbus_message_unref(call);
  std::string answer;
  const char *text = nullptr;
  if (reply && dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text)
    answer = text;
  if (reply)
    dbus_message_unref(reply);
  dbus_error_free(&error);
  return answer;
}

// Every address of this host, and the links that can carry multicast (by index, per family).
struct OwnLinks
{
  std::set<std::string> addresses;
  std::set<unsigned> v6;
  std::vector<in_addr> v4;
};

OwnLinks ReadOwnLinks()
{
  OwnLinks own;
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0)
    return own;
  for (ifaddrs *a = list; a; a = a->ifa_next) {
    if (a->ifa_addr == nullptr)
      continue;
    const bool multicast = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_MULTICAST) && !(a->ifa_flags & IFF_LOOPBACK);
    if (a->ifa_addr->sa_family == AF_INET) {
      const in_addr address = reinterpret_cast<const sockaddr_in *>(a->ifa_addr)->sin_addr;
      own.addresses.emplace(reinterpret_cast<const char *>(&address), 4);
      if (multicast)
        own.v4.push_back(address);
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      const in6_addr &address = reinterpret_cast<const sockaddr_in6 *>(a->ifa_addr)->sin6_addr;
      own.addresses.emplace(reinterpret_cast<const char *>(&address), 16);
      if (multicast)
        own.v6.insert(if_nametoindex(a->ifa_name));
    }
  }
  freeifaddrs(list);
  return own;
}

int AskingSocket(int family)
{
  const int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return -1;
  if (family == AF_INET6) {
    const int on = 1, hops = 255;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, sizeof hops);
  } else {
    const unsigned char ttl = 255;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  }
  return fd;
}

} // namespace

std::string LocalResponderHostName()
{
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  const std::string host(name, std::strcspn(name, "."));
  if (host.empty())
    return {};
  std::string fqdn;
  for (char c : host + ".local")
    fqdn += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const OwnLinks own = ReadOwnLinks();
  const std::vector<uint8_t> question = Question(host);
  const int fds[2] = {AskingSocket(AF_INET), AskingSocket(AF_INET6)};
  for (const in_addr &link : own.v4) {
    if (fds[0] < 0 || setsockopt(fds[0], IPPROTO_IP, IP_MULTICAST_IF, &link, sizeof link) != 0)
      continue;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(5353);
    to.sin_addr.s_addr = htonl(0xE00000FB);
    sendto(fds[0], question.data(), question.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
  }
  for (unsigned index : own.v6) {
    if (fds[1] < 0 || setsockopt(fds[1], IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index) != 0)
      continue;
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(5353);
    inet_pton(AF_INET6, "ff02::fb", &to.sin6_addr);
    to.sin6_scope_id = index;
    sendto(fds[1], question.data(), question.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
  }

  std::vector<std::string> answered;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
  bool extended = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      break;
    pollfd polls[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    if (poll(polls, 2, static_cast<int>(left.count())) <= 0)
      break;
    for (const pollfd &p : polls) {
      if (p.fd < 0 || !(p.revents & POLLIN))
        continue;
      uint8_t packet[9000];
      ssize_t got;
      while ((got = recv(p.fd, packet, sizeof packet, 0)) > 0)
        AnswerAddresses(packet, static_cast<size_t>(got), fqdn, answered);
    }
    if (!answered.empty() && !extended) {
      extended = true;
      end = std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(kMoreAnswersMs));
    }
  }
  for (int fd : fds)
    if (fd >= 0)
      close(fd);
  if (answered.empty())
    return {};
  for (const std::string &address : answered)
    if (own.addresses.count(address) == 0)
      return {};
  return fqdn;
}

namespace {

constexpr const char *kResponder = "org.freedesktop.Avahi";
// A responder that has just taken its bus name answers once its engine runs.
constexpr int kWatchReplyMs = 3000;

DBusConnection *OpenSystemBus()
{
  DBusError error;
  dbus_error_init(&error);
  // A private connection, closed again: the library's shared one would outlive the call, and
  // a lost bus must not end the process.
  DBusConnection *bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
  dbus_error_free(&error);
  if (bus)
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
  return bus;
}

void CloseBus(DBusConnection *bus)
{
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
}

} // namespace

std::string SystemResponderHostName()
{
  DBusConnection *bus = OpenSystemBus();
  if (bus == nullptr)
    return {};
  std::string name = AskServer(bus, "GetHostNameFqdn", kReplyMs);
  CloseBus(bus);
  return name;
}

CResponderWatch::~CResponderWatch()
{
  Stop();
}

bool CResponderWatch::Start(const std::string &known, Changed changed)
{
  Stop();
  m_bus = OpenSystemBus();
  if (m_bus == nullptr)
    return false;
  DBusError error;
  dbus_error_init(&error);
  // The responder's coming and going, and every signal of its server (a rename passes through
  // its registering state).
  dbus_bus_add_match(m_bus,
                     "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                     "member='NameOwnerChanged',arg0='org.freedesktop.Avahi'",
                     &error);
  if (!dbus_error_is_set(&error))
    dbus_bus_add_match(
        m_bus, "type='signal',sender='org.freedesktop.Avahi',interface='org.freedesktop.Avahi.Server'",
        &error);
  const bool watching = !dbus_error_is_set(&error);
  dbus_error_free(&error);
  if (!watching || pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    CloseBus(m_bus);
    m_bus = nullptr;
    return false;
  }
  m_known = known;
  m_changed = std::move(changed);
  m_thread = std::thread([this] { Run(); });
  return true;
}

void CResponderWatch::Stop()
{
  if (m_thread.joinable()) {
    const char stop = 1;
    (void)!write(m_wake[1], &stop, 1);
    m_thread.join();
  }
  for (int &fd : m_wake) {
    if (fd >= 0)
      close(fd);
    fd = -1;
  }
  if (m_bus)
    CloseBus(m_bus);
  m_bus = nullptr;
}

void CResponderWatch::Report(const std::string &fqdn)
{
  if (fqdn == m_known)
    return;
  m_known = fqdn;
  m_changed(fqdn);
}

void CResponderWatch::Run()
{
  // One that came between the caller's look and the watch.
  Report(AskServer(m_bus, "GetHostNameFqdn", kReplyMs));
  int fd = -1;
  dbus_connection_get_unix_fd(m_bus, &fd);
  for (;;) {
    while (DBusMessage *message = dbus_connection_pop_message(m_bus)) {
      const char *name = nullptr, *from = nullptr, *to = nullptr;
      const char *sender = dbus_message_get_sender(message);
      // Only the bus itself tells who owns a name: a signal sent to this connection directly
      // could come from anyone.
      if (dbus_message_is_signal(message, "org.freedesktop.DBus", "NameOwnerChanged")) {
        if (sender && std::strcmp(sender, "org.freedesktop.DBus") == 0 &&
            dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &from,
                                  DBUS_TYPE_STRING, &to, DBUS_TYPE_INVALID) &&
            std::strcmp(name, kResponder) == 0)
          Report(to[0] == '\0' ? std::string() : AskServer(m_bus, "GetHostNameFqdn", kWatchReplyMs));
      } else if (dbus_message_has_interface(message, "org.freedesktop.Avahi.Server")) {
        // Asked again: a name being registered is answered once it is the responder's.
        const std::string now = AskServer(m_bus, "GetHostNameFqdn", kWatchReplyMs);
        if (!now.empty())
          Report(now);
      }
      dbus_message_unref(message);
    }
    pollfd polls[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (poll(polls, 2, -1) < 0 && errno != EINTR)
      return;
    if (polls[1].revents)
      return;
    // A lost bus ends the watch; the responder's name is then no longer known to change.
    if (!dbus_connection_read_write(m_bus, 0))
      return;
  }
}

} // namespace findery
