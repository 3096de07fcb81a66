// The DNS-SD services findery publishes: USB adapters as CAN gateways, the devices behind them,
// the Qorv adapter and the services clients announce. Each record owns one entry group of the
// engine, built, published, updated, reset and withdrawn on the discovery thread only; other
// threads construct records and read or change them under the record's own lock.
//
// Everything is published over IPv6 only, with the no-cookie flag (the TXT record carries
// exactly the strings listed, "txtvers=1" first), in the local domain under this host's name.
#pragma once

#include <atomic>
#include <avahi-core/core.h>
#include <avahi-core/publish.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CAurDiscovery;

// A 32-bit handle never handed out twice in the process, for records and announcements.
uint32_t NextRecordHandle();

// 1 → 500, 2 → 250, 3 → 125, 4 → 66, 5 → 33, any other code (of its low 8 bits) → 1000.
int BitRateCodeToKbaud(int code);

// The options of a client announcement.
enum AnnounceOptions : uint32_t
{
  AllowAlternateNames = 1,
  ShortTTL = 2,
};

// What every record has: its handle, its instance name (an engine string) and its entry group,
// under the record's lock. Re-entrant, as the engine calls the group callback from inside the
// calls a publication makes.
class CAurRecordGroup
{
public:
  CAurRecordGroup(const CAurRecordGroup &) = delete;
  CAurRecordGroup &operator=(const CAurRecordGroup &) = delete;

  uint32_t GetHandle() const { return m_handle; }
  std::string GetName() const;
  // Discovery thread: the engine withdraws the group's records and keeps the group.
  void Reset();
  // Discovery thread: frees the group (the engine sends the goodbyes).
  void Withdraw();
  // Forgets a group that the engine freed itself.
  void ForgetGroup();

protected:
  explicit CAurRecordGroup(const std::string &name);
  ~CAurRecordGroup();
  void SetName(const std::string &name);

  mutable std::recursive_mutex m_lock;
  AvahiSEntryGroup *m_group = nullptr;
  char *m_name = nullptr;

private:
  const uint32_t m_handle;
};

class CAurAnnounce : public CAurRecordGroup
{
public:
  static constexpr int64_t kWindowNs = 10'000'000'000;

  // The interface index -1 means all interfaces. The TXT list starts as "txtvers=1".
  CAurAnnounce(CAurDiscovery *owner, const std::string &type, const std::string &name, uint16_t port,
               int32_t interfaceIndex, uint32_t options);

  // Discovery thread. Restarts the lifetime; sends nothing when established and unchanged.
  void Publish(AvahiServer *server);
  void PublishNow();
  // Discovery thread: a published service's SRV record names the host the owner gives now.
  void MoveHost(AvahiServer *server);
  // Also clears both flags.
  void Withdraw();

  bool AddTxt(const std::string &text);
  bool RemoveTxt(const std::string &text);
  // "txtvers=1" stays only when the new list has it.
  void ReplaceTxt(const std::vector<std::string> &list);
  // An empty function throws std::bad_function_call at the first string.
  void ForEachTxt(const std::function<void(const std::string &)> &fn) const;
  bool IsEstablished() const;
  bool IsChanged() const;
  const std::string &GetType() const { return m_type; }
  // Established, with ShortTTL, and more than 10 s since the last Publish.
  bool IsExpired() const;
  bool IsExpired(int64_t nowNs) const;
  int64_t GetLastPublish() const;
  static int64_t Now();

  void OnGroupState(AvahiServer *server, AvahiSEntryGroup *group, AvahiEntryGroupState state);

private:
  static void GroupCallback(AvahiServer *s, AvahiSEntryGroup *g, AvahiEntryGroupState state, void *userdata);

  CAurDiscovery *const m_owner;
  const std::string m_type;
  const uint16_t m_port;
  const int32_t m_interface;
  const uint32_t m_options;
  bool m_established = false;
  bool m_changed = false;
  std::vector<std::string> m_txt;
  int64_t m_lastPublish = 0;
};

// A device behind a Hesk adapter; the base of the adapter's gateway record.
class CAurHeskDevice : public CAurRecordGroup
{
public:
  CAurHeskDevice(CAurDiscovery *owner, const std::string &gwName, uint8_t bitRateCode, uint16_t port,
                 uint8_t deviceType, uint16_t serial, uint32_t index);
  virtual ~CAurHeskDevice();

  // Any thread; the caller then queues a publication.
  void SetIdentity(uint16_t reqBase, uint16_t resBase, uint8_t comver);
  // The gateway record whose name gw_name follows; once it has gone, its last name stays.
  void SetGateway(const std::shared_ptr<const CAurRecordGroup> &gateway);
  // Discovery thread, on a host rename: a record whose name says which host it is on takes the
  // new host's name.
  virtual void FollowHost(const std::string &) {}
  bool IsBehind(const CAurRecordGroup *gateway) const;

  // The TXT strings in order (the engine's list is built from them).
  virtual std::vector<std::string> BuildTxt() const;
  virtual std::string GetServiceType() const;

  // Discovery thread. force on a published record updates its TXT record.
  void Publish(AvahiServer *server, bool force);
  void Update();
  // Discovery thread: a published record's SRV record names the host the owner gives now.
  void MoveHost(AvahiServer *server);

  // "%02X:%u", or "%02X:%u #%u" for any index but 1 (the Qorv record's rule too).
  static std::string MakeInstanceName(uint8_t deviceType, uint16_t serial, uint32_t index);

protected:
  CAurDiscovery *const m_owner;
  mutable std::string m_gwName; // the gateway's name when last built
  std::weak_ptr<const CAurRecordGroup> m_gateway;
  const uint16_t m_port;
  const uint8_t m_deviceType;
  const uint16_t m_serial;
  const uint8_t m_bitRateCode;
  uint16_t m_reqBase = 0;
  uint16_t m_resBase = 0;
  uint8_t m_comver = 0;

private:
  static void GroupCallback(AvahiServer *s, AvahiSEntryGroup *g, AvahiEntryGroupState state, void *userdata);
  void OnGroupState(AvahiServer *server, AvahiSEntryGroup *group, AvahiEntryGroupState state);
};

// A Hesk adapter as a CAN gateway: "0B::<name> <number> on <host>", type _aurik-gw-can._udp.
class CAurHeskGWDevice final : public CAurHeskDevice
{
public:
  // gwVersion: the gateway protocol version, published as gw_ver.
  CAurHeskGWDevice(CAurDiscovery *owner, uint8_t bitRateCode, uint16_t port, uint32_t adapterNumber,
                   uint8_t gwVersion, const std::string &adapterName);

  std::vector<std::string> BuildTxt() const override;
  std::string GetServiceType() const override;
  void FollowHost(const std::string &host) override;

private:
  static std::string MakeName(const std::string &adapterName, uint32_t adapterNumber, const std::string &host);

  const uint32_t m_adapterNumber;
  const uint8_t m_gwVersion;
  const std::string m_adapterName;
  std::string m_host; // under m_lock: the host the name says
};

// The Qorv adapter, type _aurik-2F._udp; its TXT values come from the preferences.
class CAurQorvDevice : public CAurRecordGroup
{
public:
  CAurQorvDevice(CAurDiscovery *owner, uint16_t port, uint16_t serial, uint32_t index);
  // fqdn: the host's full name, for gw_name.
  std::vector<std::string> BuildTxt(const std::string &fqdn) const;

  void Publish(AvahiServer *server, bool force);
  void Update();
  // Discovery thread: SRV record and gw_name follow the host the owner gives now.
  void MoveHost(AvahiServer *server);

private:
  static void GroupCallback(AvahiServer *s, AvahiSEntryGroup *g, AvahiEntryGroupState state, void *userdata);

  CAurDiscovery *const m_owner;
  const uint16_t m_port;
  const uint16_t m_serial;
};
