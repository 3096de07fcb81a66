// The engine's own records that its platform layer fills: the interface monitor with its
// hardware-interface, interface and address records, and the DNS packet. avahi-core installs
// no header for them, so they are declared here to match avahi-core 0.8 as Debian builds it
// (the build refuses any other version, and the layout checks below guard the offsets).
#pragma once

#include <avahi-common/address.h>
#include <avahi-common/watch.h>
#include <avahi-core/core.h>
#include <cstddef>
#include <cstdint>

extern "C" {

struct AvahiInterfaceMonitor;
struct AvahiHwInterface;
struct AvahiInterface;
struct AvahiInterfaceAddress;

// What the engine keeps after its own monitor members: room for its Linux monitor's state,
// of which the platform layer here uses the first pointer for a record of its own.
struct AvahiInterfaceMonitorOSDep
{
  void *platform;
  unsigned reserved[4];
};

struct AvahiInterfaceMonitor
{
  AvahiServer *server;
  void *hashmap;
  AvahiInterface *interfaces;
  AvahiHwInterface *hw_interfaces;
  int list_complete;
  AvahiInterfaceMonitorOSDep osdep;
};

#define AVAHI_MAC_ADDRESS_MAX 32

struct AvahiHwInterface
{
  AvahiInterfaceMonitor *monitor;
  AvahiHwInterface *hardware_next, *hardware_prev;
  char *name;
  AvahiIfIndex index;
  int flags_ok;
  unsigned mtu;
  uint8_t mac_address[AVAHI_MAC_ADDRESS_MAX];
  size_t mac_address_size;
  void *entry_group;
  // The engine's rate limit: a native time value and a counter.
  int64_t ratelimit_begin[2];
  unsigned ratelimit_counter;
  AvahiInterface *interfaces;
};

struct AvahiInterface
{
  AvahiInterfaceMonitor *monitor;
  AvahiHwInterface *hardware;
  AvahiInterface *interface_next, *interface_prev;
  AvahiInterface *by_hardware_next, *by_hardware_prev;
  AvahiProtocol protocol;
  int announcing;
  AvahiAddress local_mcast_address;
  int mcast_joined;
  void *cache;
  void *query_scheduler;
  void *response_scheduler;
  void *probe_scheduler;
  AvahiInterfaceAddress *addresses;
  void *announcers;
  void *queriers_by_key;
  void *queriers;
};

struct AvahiInterfaceAddress
{
  AvahiInterfaceMonitor *monitor;
  AvahiInterface *interface;
  AvahiInterfaceAddress *address_next, *address_prev;
  AvahiAddress address;
  unsigned prefix_len;
  int global_scope;
  int deprecated;
  void *entry_group;
};

// The head of the engine's server record: its poll table, its monitor and its configuration.
struct AvahiServerHead
{
  const AvahiPoll *poll_api;
  AvahiInterfaceMonitor *monitor;
  AvahiServerConfig config;
};

#define AVAHI_DNS_PACKET_HEADER_SIZE 12
#define AVAHI_DNS_PACKET_EXTRA_SIZE 48

typedef struct AvahiDnsPacket
{
  size_t size, rindex, max_size;
  size_t res_size;
  void *name_table;
  uint8_t *data;
} AvahiDnsPacket;

// The data follow the record unless the engine gave the packet a buffer of its own.
#define AVAHI_DNS_PACKET_DATA(p) ((p)->data ? (p)->data : ((uint8_t *)(p)) + sizeof(AvahiDnsPacket))

AvahiDnsPacket *avahi_dns_packet_new(unsigned mtu);
void avahi_dns_packet_free(AvahiDnsPacket *p);

AvahiHwInterface *avahi_hw_interface_new(AvahiInterfaceMonitor *m, AvahiIfIndex idx);
void avahi_hw_interface_free(AvahiHwInterface *hw, int send_goodbye);
AvahiHwInterface *avahi_interface_monitor_get_hw_interface(AvahiInterfaceMonitor *m, int idx);
AvahiInterface *avahi_interface_monitor_get_interface(AvahiInterfaceMonitor *m, AvahiIfIndex idx,
                                                      AvahiProtocol protocol);
AvahiInterfaceAddress *avahi_interface_address_new(AvahiInterfaceMonitor *m, AvahiInterface *i,
                                                   const AvahiAddress *addr, unsigned prefix_len);
void avahi_interface_address_free(AvahiInterfaceAddress *a);
AvahiInterfaceAddress *avahi_interface_monitor_get_address(AvahiInterfaceMonitor *m, AvahiInterface *i,
                                                           const AvahiAddress *raddr);
void avahi_interface_check_relevant(AvahiInterface *i);
void avahi_interface_monitor_check_relevant(AvahiInterfaceMonitor *m);
void avahi_interface_monitor_update_rrs(AvahiInterfaceMonitor *m, int remove_rrs);

// What the engine expects of its platform layer.
int avahi_interface_monitor_init_osdep(AvahiInterfaceMonitor *m);
void avahi_interface_monitor_free_osdep(AvahiInterfaceMonitor *m);
void avahi_interface_monitor_sync(AvahiInterfaceMonitor *m);

int avahi_open_socket_ipv4(int no_reuse);
int avahi_open_socket_ipv6(int no_reuse);
int avahi_open_unicast_socket_ipv4(void);
int avahi_open_unicast_socket_ipv6(void);
int avahi_send_dns_packet_ipv4(int fd, AvahiIfIndex iface, AvahiDnsPacket *p,
                               const AvahiIPv4Address *src_address, const AvahiIPv4Address *dst_address,
                               uint16_t dst_port);
int avahi_send_dns_packet_ipv6(int fd, AvahiIfIndex iface, AvahiDnsPacket *p,
                               const AvahiIPv6Address *src_address, const AvahiIPv6Address *dst_address,
                               uint16_t dst_port);
AvahiDnsPacket *avahi_recv_dns_packet_ipv4(int fd, AvahiIPv4Address *ret_src_address, uint16_t *ret_src_port,
                                           AvahiIPv4Address *ret_dst_address, AvahiIfIndex *ret_iface,
                                           uint8_t *ret_ttl);
AvahiDnsPacket *avahi_recv_dns_packet_ipv6(int fd, AvahiIPv6Address *ret_src_address, uint16_t *ret_src_port,
                                           AvahiIPv6Address *ret_dst_address, AvahiIfIndex *ret_iface,
                                           uint8_t *ret_ttl);
int avahi_mdns_mcast_join_ipv4(int fd, const AvahiIPv4Address *local_address, int iface, int join);
int avahi_mdns_mcast_join_ipv6(int fd, const AvahiIPv6Address *local_address, int iface, int join);

} // extern "C"

// The sizes and offsets that avahi-core 0.8 allocates and uses on this platform.
static_assert(sizeof(void *) == 8, "the records are checked for 64-bit builds");
static_assert(sizeof(AvahiInterfaceMonitor) == 0x40 &&
              offsetof(AvahiInterfaceMonitor, list_complete) == 0x20);
static_assert(sizeof(AvahiHwInterface) == 0x80 && offsetof(AvahiHwInterface, mtu) == 0x28 &&
              offsetof(AvahiHwInterface, mac_address_size) == 0x50 &&
              offsetof(AvahiHwInterface, interfaces) == 0x78);
static_assert(sizeof(AvahiInterface) == 0x90 && offsetof(AvahiInterface, protocol) == 0x30 &&
              offsetof(AvahiInterface, mcast_joined) == 0x4c && offsetof(AvahiInterface, addresses) == 0x70);
static_assert(sizeof(AvahiInterfaceAddress) == 0x48 && offsetof(AvahiInterfaceAddress, address) == 0x20 &&
              offsetof(AvahiInterfaceAddress, global_scope) == 0x38);
static_assert(offsetof(AvahiServerHead, config) + offsetof(AvahiServerConfig, publish_a_on_ipv6) == 0xd0,
              "the server's configuration follows its poll table and monitor");
static_assert(sizeof(AvahiDnsPacket) == 0x30 && offsetof(AvahiDnsPacket, name_table) == 0x20);
