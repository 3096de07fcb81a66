// DNS-SD announcements of the simulator through the suite's own mDNS engine: an engine server
// of its own on a thread of its own, publishing over IPv6 the services it is given, under new
// names when another host holds the name, until they are withdrawn.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AvahiServer;
struct AvahiWin32Poll;
struct AvahiSEntryGroup;

namespace aur::sim {

struct MdnsService
{
  std::string type;
  std::string name;
  uint16_t port = 0;
  // Published as they stand, in order.
  std::vector<std::string> txt;
  // -1: every interface.
  int interfaceIndex = -1;
};

class CMdnsAnnouncer
{
public:
  CMdnsAnnouncer();
  ~CMdnsAnnouncer();
  CMdnsAnnouncer(const CMdnsAnnouncer &) = delete;
  CMdnsAnnouncer &operator=(const CMdnsAnnouncer &) = delete;

  // Starts the engine; false with the engine's reason when it cannot run here.
  bool Start(std::string &error);
  // Replaces what is announced (an empty list withdraws everything); returns once the engine
  // has taken the services, which it publishes as soon as its host name is established.
  void Announce(std::vector<MdnsService> services);
  // The host name the engine publishes under, empty before it has one.
  std::string HostName();
  // The names the services were published under so far (renamed ones included).
  std::vector<std::string> PublishedNames();

private:
  struct Group;
  void Loop();
  void RunOnEngine(std::function<void()> work);
  void PublishAll();
  void PublishGroup(Group &group);
  // The engine's callbacks, which reach the members above.
  friend struct MdnsCallbacks;

  AvahiWin32Poll *m_poll = nullptr;
  AvahiServer *m_server = nullptr;
  bool m_running = false;
  std::vector<std::unique_ptr<Group>> m_groups;
  std::thread m_thread;

  std::mutex m_lock;
  std::condition_variable m_done;
  std::vector<std::function<void()>> m_work;
  uint64_t m_queued = 0, m_finished = 0;
  bool m_quit = false;
  std::string m_hostName;
  std::vector<std::string> m_published;
};

} // namespace aur::sim
