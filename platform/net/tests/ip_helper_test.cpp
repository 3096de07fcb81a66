// IP Helper against test namespaces whose links and addresses the test sets up itself.
#include "iphlpapi.h"
#include "tests/support/child_process.h"
#include "tests/support/network_namespace.h"
#include "tests/support/veth_namespaces.h"
#include "windows.h"
#include "ws2tcpip.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using aur::test::CVethNamespaces;

// Upper limit for waits that end as soon as their condition holds; a passing run does not sit it
// out.
constexpr auto kBound = std::chrono::seconds(30);

bool Ip(std::vector<std::string> args)
{
  args.insert(args.begin(), "/usr/sbin/ip");
  const aur::test::ChildResult r = aur::test::RunChild(args, {}, std::chrono::seconds(30));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.exitCode == 0;
}

// storage owns the records and first points into it, as do the pointers that Find and Unicast
// return; they are valid as long as this object. Moving keeps the vector's memory and so the
// pointers, while a copy's first would still point into the original.
struct Adapters
{
  ULONG result = 0;
  std::vector<ULONGLONG> storage;
  PIP_ADAPTER_ADDRESSES first = nullptr;

  PIP_ADAPTER_ADDRESSES Find(const wchar_t *name) const
  {
    for (auto *a = first; a; a = a->Next)
      if (a->FriendlyName && std::wcscmp(a->FriendlyName, name) == 0)
        return a;
    return nullptr;
  }
};

// Asks twice: the call without a buffer fails with ERROR_BUFFER_OVERFLOW and puts the needed
// length in size, the second fills the storage. Any other first result is returned as it is with
// first null, so callers check result or find no adapter.
Adapters Read(ULONG family = AF_UNSPEC, ULONG flags = 0)
{
  Adapters out;
  ULONG size = 0;
  out.result = GetAdaptersAddresses(family, flags, nullptr, nullptr, &size);
  if (out.result != ERROR_BUFFER_OVERFLOW)
    return out;
  // Rounds up to whole 8-byte units: 1001 bytes become 126 units, 1008 bytes. The element type
  // gives the records the alignment their pointers need.
  out.storage.resize(size / sizeof(ULONGLONG) + 1);
  out.first = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(out.storage.data());
  out.result = GetAdaptersAddresses(family, flags, nullptr, out.first, &size);
  return out;
}

std::vector<PIP_ADAPTER_UNICAST_ADDRESS> Unicast(PIP_ADAPTER_ADDRESSES a, ADDRESS_FAMILY family)
{
  std::vector<PIP_ADAPTER_UNICAST_ADDRESS> found;
  for (auto *u = a->FirstUnicastAddress; u; u = u->Next)
    if (u->Address.lpSockaddr->sa_family == family)
      found.push_back(u);
  return found;
}

std::string Text(const SOCKET_ADDRESS &address)
{
  char text[INET6_ADDRSTRLEN] = {};
  if (address.lpSockaddr->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<SOCKADDR_IN6 *>(address.lpSockaddr)->sin6_addr, text, sizeof text);
  else
    inet_ntop(AF_INET, &reinterpret_cast<SOCKADDR_IN *>(address.lpSockaddr)->sin_addr, text, sizeof text);
  return text;
}

// Sets up one link for each state that the tests look for in the near namespace: aurveth0 up with
// carrier, aurtun0 not brought up, aurvc0 up without carrier because its peer aurvc1 is down. With
// lo that makes five.
class IpHelper : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (!net.Made())
      GTEST_SKIP() << "no test network: " << net.Why();
    const std::string &ns = net.Near();
    // 1400 differs from Ethernet's usual 1500, so a default value cannot pass for the one read.
    ASSERT_TRUE(Ip({"-n", ns, "link", "set", CVethNamespaces::kNearLink, "mtu", "1400"}));
    ASSERT_TRUE(Ip({"-n", ns, "addr", "add", "10.9.8.7/24", "dev", CVethNamespaces::kNearLink}));
    ASSERT_TRUE(Ip({"-n", ns, "tuntap", "add", "mode", "tun", "name", "aurtun0"}));
    // A veth whose peer stays down: up but without carrier, its address still tentative.
    ASSERT_TRUE(Ip({"-n", ns, "link", "add", "aurvc0", "address", "02:00:5e:10:20:30", "type", "veth", "peer",
                    "name", "aurvc1"}));
    ASSERT_TRUE(Ip({"-n", ns, "link", "set", "aurvc0", "up"}));
    // No nodad here, unlike in later tests: duplicate detection cannot finish without carrier, so
    // the address stays tentative and must be listed as transient.
    ASSERT_TRUE(Ip({"-n", ns, "addr", "add", "2001:db8::5/64", "dev", "aurvc0"}));
    // Carrier reaches a link that was just brought up a little later.
    CVethNamespaces::Scope near(ns);
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    // Reads the list afresh every 20 ms until aurveth0 is up, because the tests expect
    // IfOperStatusUp from their first read.
    for (;;) {
      const Adapters list = Read();
      const auto *veth = list.Find(L"aurveth0");
      if (veth && veth->OperStatus == IfOperStatusUp)
        break;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the veth pair did not come up";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  CVethNamespaces net;
};

TEST_F(IpHelper, ListsTheNamespacesLinksWithWindowsTypesStatesAndAddresses)
{
  CVethNamespaces::Scope near(net.Near());
  ASSERT_TRUE(near.Entered());
  const Adapters list = Read();
  ASSERT_EQ(list.result, static_cast<ULONG>(NO_ERROR));

  int count = 0;
  for (auto *a = list.first; a; a = a->Next)
    ++count;
  EXPECT_EQ(count, 5) << "lo, the veth pair's near end, the tun device and the carrier-less pair";

  const auto *lo = list.Find(L"lo");
  ASSERT_NE(lo, nullptr);
  EXPECT_EQ(lo->IfType, static_cast<IFTYPE>(IF_TYPE_SOFTWARE_LOOPBACK));
  EXPECT_EQ(lo->OperStatus, IfOperStatusUp);
  // The kernel gives lo a hardware address of six zero bytes, which must show here as no address
  // at all.
  EXPECT_EQ(lo->PhysicalAddressLength, 0u);
  EXPECT_TRUE(lo->Flags & IP_ADAPTER_NO_MULTICAST);

  auto *veth = list.Find(L"aurveth0");
  ASSERT_NE(veth, nullptr);
  // Taken by a separate route from the adapter list, so that the index fields are checked against
  // an independent value. Zero is not a valid index and would match fields left empty, hence the
  // check below.
  const ULONG index = aur::test::InterfaceIndex(CVethNamespaces::kNearLink);
  ASSERT_NE(index, 0u);
  EXPECT_EQ(veth->IfIndex, index);
  EXPECT_EQ(veth->Ipv6IfIndex, index);
  EXPECT_EQ(veth->ZoneIndices[ScopeLevelLink], index);
  EXPECT_EQ(veth->IfType, static_cast<IFTYPE>(IF_TYPE_ETHERNET_CSMACD));
  EXPECT_EQ(veth->OperStatus, IfOperStatusUp);
  EXPECT_EQ(veth->Mtu, 1400u);
  EXPECT_FALSE(veth->Flags & IP_ADAPTER_NO_MULTICAST);
  EXPECT_EQ(veth->PhysicalAddressLength, 6u);
  EXPECT_STREQ(veth->AdapterName, "aurveth0");
  const auto v6 = Unicast(veth, AF_INET6);
  ASSERT_EQ(v6.size(), 1u);
  EXPECT_EQ(Text(v6[0]->Address), "fe80::1");
  EXPECT_EQ(v6[0]->Address.iSockaddrLength, static_cast<INT>(sizeof(SOCKADDR_IN6)));
  // A link-local address means nothing without its link, so its scope id must be the interface
  // index.
  EXPECT_EQ(reinterpret_cast<SOCKADDR_IN6 *>(v6[0]->Address.lpSockaddr)->sin6_scope_id, index);
  EXPECT_EQ(v6[0]->OnLinkPrefixLength, 64);
  EXPECT_FALSE(v6[0]->Flags & IP_ADAPTER_ADDRESS_TRANSIENT);
  const auto v4 = Unicast(veth, AF_INET);
  ASSERT_EQ(v4.size(), 1u);
  EXPECT_EQ(Text(v4[0]->Address), "10.9.8.7");
  EXPECT_EQ(v4[0]->OnLinkPrefixLength, 24);

  const auto *tun = list.Find(L"aurtun0");
  ASSERT_NE(tun, nullptr);
  EXPECT_EQ(tun->IfType, static_cast<IFTYPE>(IF_TYPE_TUNNEL));
  EXPECT_EQ(tun->OperStatus, IfOperStatusDown);

  auto *lonely = list.Find(L"aurvc0");
  ASSERT_NE(lonely, nullptr);
  EXPECT_EQ(lonely->OperStatus, IfOperStatusLowerLayerDown);
  const uint8_t mac[6] = {0x02, 0x00, 0x5e, 0x10, 0x20, 0x30};
  ASSERT_EQ(lonely->PhysicalAddressLength, 6u);
  EXPECT_EQ(std::memcmp(lonely->PhysicalAddress, mac, 6), 0);
  const auto tentative = Unicast(lonely, AF_INET6);
  ASSERT_EQ(tentative.size(), 1u);
  EXPECT_EQ(Text(tentative[0]->Address), "2001:db8::5");
  EXPECT_TRUE(tentative[0]->Flags & IP_ADAPTER_ADDRESS_TRANSIENT);
}

TEST_F(IpHelper, SizesFamiliesAndBadArguments)
{
  CVethNamespaces::Scope near(net.Near());
  ASSERT_TRUE(near.Entered());
  ULONG size = 0;
  ASSERT_EQ(GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, nullptr, &size),
            static_cast<ULONG>(ERROR_BUFFER_OVERFLOW));
  ASSERT_GT(size, sizeof(IP_ADAPTER_ADDRESSES));
  std::vector<ULONGLONG> buffer(size / sizeof(ULONGLONG) + 1);
  auto *first = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data());
  // One byte short is the closest case that must fail; the same parameter then comes back with the
  // full size. The exact size below must do without any slack.
  ULONG tooSmall = size - 1;
  EXPECT_EQ(GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, first, &tooSmall),
            static_cast<ULONG>(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(tooSmall, size) << "the size needed is reported again";
  ULONG exact = size;
  EXPECT_EQ(GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, first, &exact), static_cast<ULONG>(NO_ERROR));

  const Adapters v4 = Read(AF_INET);
  ASSERT_EQ(v4.result, static_cast<ULONG>(NO_ERROR));
  auto *veth = v4.Find(L"aurveth0");
  ASSERT_NE(veth, nullptr);
  EXPECT_EQ(Unicast(veth, AF_INET6).size(), 0u);
  EXPECT_EQ(Unicast(veth, AF_INET).size(), 1u);
  EXPECT_EQ(veth->Ipv6IfIndex, 0u);
  EXPECT_NE(veth->IfIndex, 0u);

  const Adapters noUnicast = Read(AF_UNSPEC, GAA_FLAG_SKIP_UNICAST);
  ASSERT_EQ(noUnicast.result, static_cast<ULONG>(NO_ERROR));
  for (auto *a = noUnicast.first; a; a = a->Next)
    EXPECT_EQ(a->FirstUnicastAddress, nullptr);

  EXPECT_EQ(GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, nullptr, nullptr),
            static_cast<ULONG>(ERROR_INVALID_PARAMETER));
  size = 0;
  // 7 is neither AF_UNSPEC, AF_INET nor AF_INET6.
  EXPECT_EQ(GetAdaptersAddresses(7, 0, nullptr, nullptr, &size), static_cast<ULONG>(ERROR_INVALID_PARAMETER));
}

// Collects callbacks, which may arrive on another thread, for the test thread to wait for; m_lock
// guards m_seen between them. Entries stay until Take removes them, so a test calls Take before it
// waits for a new event; otherwise an older entry with the same family and index would satisfy
// WaitFor at once.
class Notifications
{
public:
  static VOID WINAPI Callback(PVOID context, PMIB_IPINTERFACE_ROW row, MIB_NOTIFICATION_TYPE type)
  {
    auto *self = static_cast<Notifications *>(context);
    std::lock_guard<std::mutex> lock(self->m_lock);
    // A callback without a row is kept as family 0, index 0, which is what WaitFor(0, 0) looks
    // for.
    self->m_seen.push_back({row ? row->Family : ADDRESS_FAMILY{0}, row ? row->InterfaceIndex : 0, type});
    self->m_changed.notify_all();
  }

  struct Seen
  {
    ADDRESS_FAMILY family;
    ULONG index;
    MIB_NOTIFICATION_TYPE type;
  };

  bool WaitFor(ADDRESS_FAMILY family, ULONG index)
  {
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate is checked before sleeping too, so an event that came before the call is not
    // missed.
    return m_changed.wait_for(lock, kBound, [&] {
      for (const Seen &s : m_seen)
        if (s.family == family && s.index == index)
          return true;
      return false;
    });
  }

  size_t Count()
  {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_seen.size();
  }

  std::vector<Seen> Take()
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // The returned vector is built before the guard lets go of the lock, and the move leaves
    // m_seen empty.
    return std::move(m_seen);
  }

private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Seen> m_seen;
};

TEST_F(IpHelper, InterfaceChangesOfTheRegisteringNamespaceCallBackUntilCancelled)
{
  Notifications seen;
  HANDLE handle = nullptr;
  {
    // The thread is in the near namespace just for the registration and has left it again when the
    // changes below are made, so the callbacks show that the registration keeps its own namespace.
    CVethNamespaces::Scope near(net.Near());
    ASSERT_TRUE(near.Entered());
    ASSERT_EQ(NotifyIpInterfaceChange(AF_UNSPEC, &Notifications::Callback, &seen, TRUE, &handle),
              static_cast<DWORD>(NO_ERROR));
  }
  ASSERT_NE(handle, nullptr);
  {
    // The initial notification comes first, without a row.
    ASSERT_TRUE(seen.WaitFor(0, 0));
    seen.Take();
  }
  // A change in the other namespace is not the registration's business. Its links get indices
  // of their own, so that a notification of them would show.
  ASSERT_TRUE(Ip({"-n", net.Far(), "link", "add", "aurfx0", "index", "77", "type", "veth", "peer", "name",
                  "aurfx1", "index", "78"}));
  ASSERT_TRUE(
      Ip({"-n", net.Near(), "addr", "add", "2001:db8:2::1/64", "dev", CVethNamespaces::kNearLink, "nodad"}));
  ULONG index = 0;
  {
    CVethNamespaces::Scope near(net.Near());
    index = aur::test::InterfaceIndex(CVethNamespaces::kNearLink);
  }
  ASSERT_TRUE(seen.WaitFor(AF_INET6, index)) << "an IPv6 address change of the registering namespace";
  // The far links were made before the near address, so a wrongly delivered notice would likely be
  // in the list by now.
  for (const auto &s : seen.Take())
    EXPECT_TRUE(s.index != 77 && s.index != 78) << "notified of the other namespace's link " << s.index;

  ASSERT_TRUE(Ip({"-n", net.Near(), "link", "set", CVethNamespaces::kNearLink, "down"}));
  ASSERT_TRUE(seen.WaitFor(AF_INET, index)) << "a link change concerns both families";
  EXPECT_TRUE(seen.WaitFor(AF_INET6, index));

  EXPECT_EQ(CancelMibChangeNotify2(handle), static_cast<DWORD>(NO_ERROR));
  // Drops what came before the cancel, so that the count below covers later callbacks alone.
  seen.Take();
  ASSERT_TRUE(Ip({"-n", net.Near(), "link", "set", CVethNamespaces::kNearLink, "up"}));
  ASSERT_TRUE(Ip({"-n", net.Near(), "addr", "add", "10.7.7.7/24", "dev", CVethNamespaces::kNearLink}));
  // Nothing signals the absence of a callback, so the test allows 300 ms for a stray one to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(seen.Count(), 0u) << "no callback after the cancel has returned";
  EXPECT_EQ(CancelMibChangeNotify2(handle), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(NotifyIpInterfaceChange(AF_UNSPEC, nullptr, nullptr, FALSE, &handle),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(IpHelper, AddressChangeSignalsTheOverlappedEventOnceForIpv4)
{
  OVERLAPPED overlapped{};
  // Manual-reset, so the signal stays until it is reset and a wait that starts late still sees it.
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(overlapped.hEvent, nullptr);
  HANDLE handle = nullptr;
  {
    CVethNamespaces::Scope near(net.Near());
    ASSERT_EQ(NotifyAddrChange(&handle, &overlapped), static_cast<DWORD>(ERROR_IO_PENDING));
    // Asking again on the same record while it is pending changes nothing.
    ASSERT_EQ(NotifyAddrChange(&handle, &overlapped), static_cast<DWORD>(ERROR_IO_PENDING));
  }
  ASSERT_TRUE(
      Ip({"-n", net.Near(), "addr", "add", "2001:db8:3::1/64", "dev", CVethNamespaces::kNearLink, "nodad"}));
  EXPECT_EQ(WaitForSingleObject(overlapped.hEvent, 300), static_cast<DWORD>(WAIT_TIMEOUT))
      << "an IPv6 address is not an IPv4 change";
  ASSERT_TRUE(Ip({"-n", net.Near(), "addr", "add", "10.6.6.6/24", "dev", CVethNamespaces::kNearLink}));
  EXPECT_EQ(WaitForSingleObject(overlapped.hEvent, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  // The first cancel still finds the record after its event was signalled; the second finds
  // nothing left to cancel.
  EXPECT_TRUE(CancelIPChangeNotify(&overlapped));
  EXPECT_FALSE(CancelIPChangeNotify(&overlapped));
  CloseHandle(overlapped.hEvent);
}

TEST(IpHelperModule, FunctionsAreFoundByNameInTheBuiltInModule)
{
  // Upper and lower case differ from the registered "iphlpapi.dll", and below from "ws2_32.dll":
  // module names must be found without regard to case, as on Windows.
  HMODULE module = GetModuleHandleA("Iphlpapi.dll");
  ASSERT_NE(module, nullptr);
  // Comparing addresses shows that a lookup by name gives the very function that is linked in, not
  // a second copy.
  EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(module, "NotifyIpInterfaceChange")),
            reinterpret_cast<void *>(&NotifyIpInterfaceChange));
  EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(module, "CancelMibChangeNotify2")),
            reinterpret_cast<void *>(&CancelMibChangeNotify2));
  EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(module, "GetAdaptersAddresses")),
            reinterpret_cast<void *>(&GetAdaptersAddresses));
  EXPECT_EQ(GetProcAddress(module, "NoSuchFunction"), nullptr);
  HMODULE ws2 = GetModuleHandleA("WS2_32.DLL");
  ASSERT_NE(ws2, nullptr);
  EXPECT_NE(GetProcAddress(ws2, "WSAIoctl"), nullptr);
}

} // namespace
