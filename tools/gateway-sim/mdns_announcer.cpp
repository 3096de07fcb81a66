/*
 * Runs an Avahi server on its own thread and keeps a set of DNS-SD services registered with it.
 * Announce hands a closure to that thread and waits for it; the closure replaces the groups, which
 * are published at once if the server is running, otherwise when ServerState reports it running.
 * Collisions come back through the callbacks, which pick another name and publish again. Once the
 * thread runs, the groups and the running flag are touched only there, without a lock, while
 * m_lock guards the work queue, its counters and the names read by callers.
 */
#include "mdns_announcer.h"

#include "discovery/win32_poll.h"

#include <cstdio>

#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-core/core.h>
#include <avahi-core/log.h>
#include <avahi-core/publish.h>

namespace aur::sim {

struct CMdnsAnnouncer::Group
{
  // GroupState receives only the Group as its userdata and reaches the announcer through this.
  CMdnsAnnouncer *owner = nullptr;
  MdnsService service;
  AvahiSEntryGroup *group = nullptr;
};

struct MdnsCallbacks
{
  static void ServerState(AvahiServer *server, AvahiServerState state, void *userdata)
  {
    auto *self = static_cast<CMdnsAnnouncer *>(userdata);
    switch (state) {
    case AVAHI_SERVER_RUNNING: {
      // The engine can call this from inside avahi_server_new, before Start has the return value,
      // and PublishGroup needs the pointer.
      self->m_server = server;
      self->m_running = true;
      {
        // The lock ends before PublishAll: publishing can lead into GroupState, which takes the
        // same non-recursive mutex.
        std::lock_guard hold(self->m_lock);
        self->m_hostName = avahi_server_get_host_name(server);
      }
      self->PublishAll();
      break;
    }
    case AVAHI_SERVER_COLLISION: {
      // Another host has our name: take the next one and publish again once it is ours.
      self->m_running = false;
      char *name = avahi_alternative_host_name(avahi_server_get_host_name(server));
      if (name)
        avahi_server_set_host_name(server, name);
      avahi_free(name);
      break;
    }
    // The records depend on the host name being registered. Resetting empties the groups but keeps
    // them, so PublishAll can fill them again on the next running state.
    case AVAHI_SERVER_REGISTERING:
      self->m_running = false;
      for (auto &group : self->m_groups)
        if (group->group)
          avahi_s_entry_group_reset(group->group);
      break;
    default:
      break;
    }
  }

  static void GroupState(AvahiServer *, AvahiSEntryGroup *, AvahiEntryGroupState state, void *userdata)
  {
    auto *group = static_cast<CMdnsAnnouncer::Group *>(userdata);
    if (state == AVAHI_ENTRY_GROUP_COLLISION) {
      // "Bench gateway" becomes "Bench gateway #2". The reset below must come before PublishGroup,
      // which skips a group that still has entries.
      char *name = avahi_alternative_service_name(group->service.name.c_str());
      if (name)
        group->service.name = name;
      avahi_free(name);
      avahi_s_entry_group_reset(group->group);
      group->owner->PublishGroup(*group);
    } else if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) {
      std::lock_guard hold(group->owner->m_lock);
      // Names are appended and not removed, so a service established again after a reset is listed
      // twice.
      group->owner->m_published.push_back(group->service.name);
    }
  }
};

CMdnsAnnouncer::CMdnsAnnouncer() = default;

CMdnsAnnouncer::~CMdnsAnnouncer()
{
  if (m_thread.joinable()) {
    {
      std::lock_guard hold(m_lock);
      m_quit = true;
    }
    avahi_win32_poll_wakeup(m_poll);
    m_thread.join();
  }
}

bool CMdnsAnnouncer::Start(std::string &error)
{
  // The engine's notes on groups joined and records registered are not the user's business;
  // its warnings and errors are.
  avahi_set_log_function([](AvahiLogLevel level, const char *text) {
    // Avahi's levels grow as severity falls, so errors and warnings pass and notices do not.
    if (level <= AVAHI_LOG_WARN)
      std::fprintf(stderr, "gateway-sim: mDNS: %s\n", text);
  });
  m_poll = avahi_win32_poll_new();
  if (!m_poll) {
    error = "the engine's poll could not be made";
    return false;
  }
  AvahiServerConfig config;
  avahi_server_config_init(&config);
  config.use_ipv4 = 0;
  config.use_ipv6 = 1;
  config.publish_addresses = 1;
  config.publish_hinfo = 0;
  config.publish_workstation = 0;
  config.publish_domain = 0;
  config.enable_wide_area = 0;
  int code = 0;
  m_server =
      avahi_server_new(avahi_win32_poll_get(m_poll), &config, &MdnsCallbacks::ServerState, this, &code);
  avahi_server_config_free(&config);
  if (!m_server) {
    error = std::string("the engine did not start: ") + avahi_strerror(code);
    avahi_win32_poll_free(m_poll);
    m_poll = nullptr;
    return false;
  }
  // Started last: until here callbacks run on the caller's thread, so nothing else touches the
  // members.
  m_thread = std::thread([this] { Loop(); });
  return true;
}

void CMdnsAnnouncer::Loop()
{
  for (;;) {
    std::vector<std::function<void()>> work;
    {
      std::lock_guard hold(m_lock);
      if (m_quit)
        break;
      work.swap(m_work);
    }
    // Run without m_lock, so that callbacks raised by the work can take it.
    for (auto &item : work)
      item();
    if (!work.empty()) {
      std::lock_guard hold(m_lock);
      m_finished += work.size();
      m_done.notify_all();
      continue;
    }
    if (avahi_win32_poll_iterate(m_poll, 200) < 0)
      break;
  }
  // Goodbyes for whatever is still published, then the engine goes.
  m_groups.clear();
  avahi_server_free(m_server);
  m_server = nullptr;
  avahi_win32_poll_free(m_poll);
  m_poll = nullptr;
  std::lock_guard hold(m_lock);
  // Releases callers whose work was still queued when the loop ended; that work is not run.
  m_finished = m_queued;
  m_done.notify_all();
}

void CMdnsAnnouncer::RunOnEngine(std::function<void()> work)
{
  std::unique_lock hold(m_lock);
  if (!m_thread.joinable() || m_quit)
    return;
  m_work.push_back(std::move(work));
  // Work runs in queue order, so a count is enough: with 4 finished, a batch of two raises
  // m_finished to 6 and releases tickets 5 and 6. Calling this from the engine thread would wait
  // for itself.
  const uint64_t ticket = ++m_queued;
  avahi_win32_poll_wakeup(m_poll);
  m_done.wait(hold, [&] { return m_finished >= ticket; });
}

void CMdnsAnnouncer::Announce(std::vector<MdnsService> services)
{
  RunOnEngine([this, services = std::move(services)] {
    for (auto &group : m_groups)
      if (group->group)
        avahi_s_entry_group_free(group->group);
    m_groups.clear();
    for (const MdnsService &service : services) {
      // Held by pointer because the engine keeps the Group's address as userdata, which must not
      // move when the vector grows.
      auto group = std::make_unique<Group>();
      group->owner = this;
      group->service = service;
      m_groups.push_back(std::move(group));
    }
    if (m_running)
      PublishAll();
  });
}

void CMdnsAnnouncer::PublishAll()
{
  for (auto &group : m_groups)
    PublishGroup(*group);
}

void CMdnsAnnouncer::PublishGroup(Group &group)
{
  if (!group.group)
    group.group = avahi_s_entry_group_new(m_server, &MdnsCallbacks::GroupState, &group);
  if (!group.group || !avahi_s_entry_group_is_empty(group.group))
    return;
  AvahiStringList *txt = nullptr;
  // Each add goes in front; the engine writes the list back to front, so the order holds.
  for (const std::string &item : group.service.txt)
    txt = avahi_string_list_add(txt, item.c_str());
  const AvahiIfIndex interface =
      group.service.interfaceIndex < 0 ? AVAHI_IF_UNSPEC : group.service.interfaceIndex;
  const int result = avahi_server_add_service_strlst(m_server, group.group, interface, AVAHI_PROTO_INET6,
                                                     static_cast<AvahiPublishFlags>(AVAHI_PUBLISH_NO_COOKIE),
                                                     group.service.name.c_str(), group.service.type.c_str(),
                                                     nullptr, nullptr, group.service.port, txt);
  avahi_string_list_free(txt);
  if (result == 0)
    avahi_s_entry_group_commit(group.group);
}

std::string CMdnsAnnouncer::HostName()
{
  std::lock_guard hold(m_lock);
  return m_hostName;
}

std::vector<std::string> CMdnsAnnouncer::PublishedNames()
{
  std::lock_guard hold(m_lock);
  return m_published;
}

} // namespace aur::sim
