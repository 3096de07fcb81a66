// The host's own mDNS responder (the system's avahi-daemon), when one runs: it owns this host's
// name and address records, so findery publishes its services under that name and leaves the
// addresses to it rather than claim the name a second time.
#pragma once

#include <functional>
#include <string>
#include <thread>

struct DBusConnection;

namespace findery {

// The full name (e.g. "host.local") the responder on the system bus owns now; empty when none
// answers within a second (no bus, no responder: a responder is never started for the asking).
std::string SystemResponderHostName();

// "host.local" when another responder of this host already answers for this host's name (the
// one the engine would claim, from gethostname): asked on every link, it gives only addresses
// this host has. Empty when nobody answers, or when an answer carries an address of another
// host (a real conflict, settled by renaming as usual).
std::string LocalResponderHostName();

// Follows the responder on the system bus from a thread of its own: it comes (its bus name
// gets an owner), is renamed (its server changes state and names another host) or goes (the
// name loses its owner). Each change reports the full name it owns now, empty once it has
// gone. Without a system bus nothing is watched.
class CResponderWatch
{
public:
  using Changed = std::function<void(const std::string &fqdn)>;

  CResponderWatch() = default;
  ~CResponderWatch();
  CResponderWatch(const CResponderWatch &) = delete;
  CResponderWatch &operator=(const CResponderWatch &) = delete;

  // known: the name the caller found at its start (empty for none); only changes from it are
  // reported. False when there is no system bus to watch.
  bool Start(const std::string &known, Changed changed);
  // Returns once the thread has ended; no report comes after it.
  void Stop();

private:
  void Run();
  void Report(const std::string &fqdn);

  DBusConnection *m_bus = nullptr;
  int m_wake[2] = {-1, -1};
  std::thread m_thread;
  std::string m_known;
  Changed m_changed;
};

} // namespace findery
