// The kernel's routing-netlink view of the network, in plain records: the links and addresses
// of the calling thread's network namespace, and a listener for their changes. No header of the
// system below is visible here (see bsd_socket.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace aur::net::rtnl {

enum class LinkKind
{
  Other,
  Ethernet,
  Loopback,
  Ppp,
  Tunnel,
};

enum class OperState
{
  Up,
  Down,
  Testing,
  Unknown,
  Dormant,
  NotPresent,
  LowerLayerDown,
};

struct Link
{
  uint32_t index = 0;
  std::string name;
  LinkKind kind = LinkKind::Other;
  OperState state = OperState::Unknown;
  bool multicast = false;
  uint32_t mtu = 0;
  std::vector<uint8_t> hardwareAddress;
};

struct Address
{
  uint32_t index = 0;
  bool ipv6 = false;
  uint8_t bytes[16] = {};
  uint8_t prefixLength = 0;
  // Not yet (or no longer) usable: duplicate-address detection runs or failed.
  bool transient = false;
  bool deprecated = false;
  bool linkScope = false;
};

// 0 on success, else an errno value.
int ReadLinks(std::vector<Link> &links);
int ReadAddresses(std::vector<Address> &addresses);

enum class Change
{
  LinkChanged,
  LinkRemoved,
  AddressAdded,
  AddressRemoved,
};

struct ChangeEvent
{
  Change change = Change::LinkChanged;
  uint32_t index = 0;
  // For address events; links concern both families.
  bool ipv6 = false;
};

// The changes that a buffer of routing-netlink messages (as the kernel sends them, `length`
// bytes, aligned for its message headers) reports, appended in order; messages that are
// malformed or of other kinds are skipped.
void AppendChanges(const void *messages, size_t length, std::vector<ChangeEvent> &events);

// A netlink socket subscribed to link and address changes, in the namespace of the thread that
// opens it.
class Listener
{
public:
  Listener() = default;
  ~Listener();
  Listener(const Listener &) = delete;
  Listener &operator=(const Listener &) = delete;

  // 0 or an errno value.
  int Open();
  // Waits for the next batch of messages or until Interrupt; false once interrupted or failed.
  bool Wait(std::vector<ChangeEvent> &events);
  // Callable from any thread.
  void Interrupt();

private:
  int m_fd = -1;
  int m_wake[2] = {-1, -1};
};

} // namespace aur::net::rtnl
