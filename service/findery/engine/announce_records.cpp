/*
 * Announces services over DNS-SD through the Avahi core engine. A record holds its name and an
 * entry group: publishing adds the service to an empty group and commits it, and later calls
 * update the TXT record in place. The engine reports back through static callbacks that receive
 * the record as userdata, and on a name collision the record may take another name and publish
 * again. Methods call one another with the record's lock held, which is why the lock is recursive.
 */
#include "announce_records.h"

#include "discovery.h"
#include "framework/app_context.h"
#include "framework/prefs_mgr.h"

#include <algorithm>
#include <avahi-common/alternative.h>
#include <avahi-common/domain.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

std::atomic<uint32_t> g_nextHandle{1};

// Text beyond 511 characters is cut off.
std::string Format(const char *format, auto... args)
{
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// The caller owns the list and must free it with avahi_string_list_free. No items give a null
// list.
AvahiStringList *ToList(const std::vector<std::string> &items)
{
  AvahiStringList *list = nullptr;
  for (const std::string &item : items)
    list = avahi_string_list_add(list, item.c_str());
  return list;
}

// The record's group, created on first use; null when the engine refuses one.
AvahiSEntryGroup *EnsureGroup(AvahiServer *server, AvahiSEntryGroup *&group,
                              AvahiSEntryGroupCallback callback, void *userdata)
{
  if (group == nullptr && server != nullptr)
    group = avahi_s_entry_group_new(server, callback, userdata);
  return group;
}

// An empty group gets the service and is committed; a populated one has its TXT record updated.
void AddOrUpdate(CAurDiscovery *owner, AvahiServer *server, AvahiSEntryGroup *group, AvahiIfIndex interface,
                 const char *name, const std::string &type, uint16_t port, const std::vector<std::string> &txt)
{
  AvahiStringList *list = ToList(txt);
  const auto flags = static_cast<AvahiPublishFlags>(AVAHI_PUBLISH_NO_COOKIE);
  // A null host makes the engine use its own host name. The service stays invisible until the
  // commit; the TXT update in the other branch needs none and leaves port and host as they were.
  if (avahi_s_entry_group_is_empty(group)) {
    avahi_server_add_service_strlst(server, group, interface, AVAHI_PROTO_INET6, flags, name, type.c_str(),
                                    nullptr, owner ? owner->GetServiceHost() : nullptr, port, list);
    avahi_s_entry_group_commit(group);
  } else {
    avahi_server_update_service_txt_strlst(server, group, interface, AVAHI_PROTO_INET6, flags, name,
                                           type.c_str(), nullptr, list);
  }
  avahi_string_list_free(list);
}

// The published service's SRV record names the host the owner gives now (the system
// responder's, or the engine's own): updated in place, so that peers take the new target
// without the service being withdrawn or probed again under its name.
void MoveService(CAurDiscovery *owner, AvahiServer *server, AvahiSEntryGroup *group, AvahiIfIndex interface,
                 const char *name, const std::string &type, uint16_t port)
{
  // A service that is not published has nothing to move; it picks up the owner's current host when
  // it is next added.
  if (server == nullptr || group == nullptr || avahi_s_entry_group_is_empty(group))
    return;
  const char *host = owner ? owner->GetServiceHost() : nullptr;
  // The same default the engine applies when a service is added without a host, so both paths name
  // the same target.
  if (host == nullptr)
    host = avahi_server_get_host_name_fqdn(server);
  char full[AVAHI_DOMAIN_NAME_MAX];
  if (host == nullptr || avahi_service_name_join(full, sizeof full, name, type.c_str(),
                                                 avahi_server_get_domain_name(server)) < 0)
    return;
  AvahiRecord *srv =
      avahi_record_new_full(full, AVAHI_DNS_CLASS_IN, AVAHI_DNS_TYPE_SRV, AVAHI_DEFAULT_TTL_HOST_NAME);
  if (srv == nullptr)
    return;
  srv->data.srv.priority = 0;
  srv->data.srv.weight = 0;
  srv->data.srv.port = port;
  srv->data.srv.name = avahi_normalize_name_strdup(host);
  // The update flag replaces the SRV record already published under this name instead of adding a
  // second one. If the host name could not be normalised, the old record stays.
  if (srv->data.srv.name)
    avahi_server_add(server, group, interface, AVAHI_PROTO_INET6,
                     static_cast<AvahiPublishFlags>(AVAHI_PUBLISH_UNIQUE | AVAHI_PUBLISH_UPDATE), srv);
  avahi_record_unref(srv);
}

// Empties the group but keeps it, so the next publication takes the path that adds the service.
void ResetGroup(AvahiSEntryGroup *group)
{
  if (group)
    avahi_s_entry_group_reset(group);
}

// Clearing the caller's pointer makes EnsureGroup create a new group next time instead of using
// the freed one.
void FreeGroup(AvahiSEntryGroup *&group)
{
  if (group)
    avahi_s_entry_group_free(group);
  group = nullptr;
}

// A device record's publication: the service added to an empty group and committed, or, when
// forced, the TXT record of the published service updated.
template <class TBuild>
void PublishDeviceRecord(CAurDiscovery *owner, AvahiServer *server, bool force, AvahiSEntryGroup *&group,
                         AvahiSEntryGroupCallback callback, void *record, const char *name,
                         const std::string &type, uint16_t port, TBuild &&buildTxt)
{
  if (!EnsureGroup(server, group, callback, record))
    return;
  // A populated group is left alone unless forced. The TXT strings are therefore built only when
  // they will be sent.
  if (!avahi_s_entry_group_is_empty(group) && !force)
    return;
  AddOrUpdate(owner, server, group, AVAHI_IF_UNSPEC, name, type, port, buildTxt());
}

// After a collision of a device record: the engine's next alternative that differs from the
// name replaces it, and the group is emptied for the record's publication under that name.
void RenameAfterCollision(char *&name, AvahiSEntryGroup *group)
{
  // For "2F:17" the engine proposes "2F:17 #2", then "2F:17 #3". Names are allocated and freed
  // with Avahi's functions throughout, so the candidate can take the old name's place directly. If
  // no candidate is available the old name stays.
  char *candidate = avahi_alternative_service_name(name);
  while (candidate && std::strcmp(candidate, name) == 0) {
    char *next = avahi_alternative_service_name(candidate);
    avahi_free(candidate);
    candidate = next;
  }
  if (candidate) {
    avahi_free(name);
    name = candidate;
  }
  // Without the reset the group would still count as populated, and the unforced publication that
  // follows would do nothing.
  ResetGroup(group);
}

// Zero stands for a missing context, missing preferences or an unset value alike.
int PreferredInt(const char *name)
{
  IAppContext *context = GetAppContext();
  IPrefsMgr *prefs = context ? context->GetPrefsMgr() : nullptr;
  return prefs ? prefs->GetIntValue(name, 0) : 0;
}

} // namespace

uint32_t NextRecordHandle()
{
  uint32_t handle;
  // Zero is never handed out. When the counter wraps after 0xFFFFFFFF, the fetch returns 0 and the
  // loop takes 1 instead.
  do
    handle = g_nextHandle.fetch_add(1);
  while (handle == 0);
  return handle;
}

// Only the low byte counts, so 0x102 is read as 2 and gives 250. Codes outside 1 to 5, including
// 0, give 1000.
int BitRateCodeToKbaud(int code)
{
  switch (code & 0xFF) {
  case 1:
    return 500;
  case 2:
    return 250;
  case 3:
    return 125;
  case 4:
    return 66;
  case 5:
    return 33;
  default:
    return 1000;
  }
}

// --- CAurRecordGroup

CAurRecordGroup::CAurRecordGroup(const std::string &name)
    : m_name(avahi_strdup(name.c_str())), m_handle(NextRecordHandle())
{
}

// Frees the name alone. The engine's group holds a pointer to this record as callback data, so it
// has to be withdrawn before the record goes.
CAurRecordGroup::~CAurRecordGroup()
{
  avahi_free(m_name);
}

// Changes the stored name only. A service already published keeps its old name until the group is
// emptied and published again.
void CAurRecordGroup::SetName(const std::string &name)
{
  Lock hold(m_lock);
  avahi_free(m_name);
  m_name = avahi_strdup(name.c_str());
}

std::string CAurRecordGroup::GetName() const
{
  Lock hold(m_lock);
  return m_name ? m_name : "";
}

// Unlike Withdraw, this keeps the group object for the next publication.
void CAurRecordGroup::Reset()
{
  Lock hold(m_lock);
  ResetGroup(m_group);
}

void CAurRecordGroup::Withdraw()
{
  Lock hold(m_lock);
  FreeGroup(m_group);
}

// Drops the pointer without freeing, for a group that has already gone with its server; freeing it
// again would be a double free.
void CAurRecordGroup::ForgetGroup()
{
  Lock hold(m_lock);
  m_group = nullptr;
}

// --- CAurAnnounce

CAurAnnounce::CAurAnnounce(CAurDiscovery *owner, const std::string &type, const std::string &name,
                           uint16_t port, int32_t interfaceIndex, uint32_t options)
    : CAurRecordGroup(name), m_owner(owner), m_type(type), m_port(port), m_interface(interfaceIndex),
      m_options(options), m_txt{"txtvers=1"}, m_lastPublish(Now())
{
}

// The steady clock keeps the expiry test unaffected by changes to the system time.
int64_t CAurAnnounce::Now()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void CAurAnnounce::Publish(AvahiServer *server)
{
  Lock hold(m_lock);
  // Stamped before the early return, so a call that has nothing to send still renews the expiry
  // window.
  m_lastPublish = Now();
  // Once the engine has confirmed the service, it is touched again only after a change. Before
  // that, each call goes on to the group.
  if (m_established && !m_changed)
    return;
  if (!EnsureGroup(server, m_group, GroupCallback, this))
    return;
  // A negative interface index means all interfaces.
  AddOrUpdate(m_owner, server, m_group, m_interface < 0 ? AVAHI_IF_UNSPEC : m_interface, m_name, m_type, m_port,
              m_txt);
}

// Only the SRV target changes, so the established and changed flags are left as they are.
void CAurAnnounce::MoveHost(AvahiServer *server)
{
  Lock hold(m_lock);
  MoveService(m_owner, server, m_group, m_interface < 0 ? AVAHI_IF_UNSPEC : m_interface, m_name, m_type,
              m_port);
}

void CAurAnnounce::PublishNow()
{
  Publish(m_owner ? m_owner->GetServer() : nullptr);
}

void CAurAnnounce::Withdraw()
{
  Lock hold(m_lock);
  CAurRecordGroup::Withdraw();
  // With both flags cleared, the next Publish does not return early and announces the service
  // afresh in a new group.
  m_established = m_changed = false;
}

// A string already in the list is refused. A new one only marks the record as changed; nothing is
// sent until the next Publish.
bool CAurAnnounce::AddTxt(const std::string &text)
{
  Lock hold(m_lock);
  if (std::find(m_txt.begin(), m_txt.end(), text) != m_txt.end())
    return false;
  m_txt.push_back(text);
  m_changed = true;
  return true;
}

bool CAurAnnounce::RemoveTxt(const std::string &text)
{
  Lock hold(m_lock);
  // Removes each equal entry and reports false, without marking a change, when there was none.
  if (std::erase(m_txt, text) == 0)
    return false;
  m_changed = true;
  return true;
}

// Replaces the whole list, including the initial "txtvers=1", so the caller must supply that entry
// if it is wanted. The record counts as changed even when the new list is the same.
void CAurAnnounce::ReplaceTxt(const std::vector<std::string> &list)
{
  Lock hold(m_lock);
  m_txt = list;
  m_changed = true;
}

void CAurAnnounce::ForEachTxt(const std::function<void(const std::string &)> &fn) const
{
  // A copy, so that the function may call back into the record.
  std::vector<std::string> copy;
  {
    Lock hold(m_lock);
    copy = m_txt;
  }
  for (const std::string &item : copy)
    fn(item);
}

bool CAurAnnounce::IsEstablished() const
{
  Lock hold(m_lock);
  return m_established;
}

bool CAurAnnounce::IsChanged() const
{
  Lock hold(m_lock);
  return m_changed;
}

bool CAurAnnounce::IsExpired() const
{
  return IsExpired(Now());
}

bool CAurAnnounce::IsExpired(int64_t nowNs) const
{
  Lock hold(m_lock);
  // Applies only to established records with the ShortTTL option, and the age must exceed the
  // window: a record exactly kWindowNs old has not expired.
  return m_established && (m_options & ShortTTL) && nowNs - m_lastPublish > kWindowNs;
}

int64_t CAurAnnounce::GetLastPublish() const
{
  Lock hold(m_lock);
  return m_lastPublish;
}

// The userdata is the pointer Publish gave when the group was created, so the record must stay at
// its address as long as the group exists.
void CAurAnnounce::GroupCallback(AvahiServer *s, AvahiSEntryGroup *g, AvahiEntryGroupState state,
                                 void *userdata)
{
  static_cast<CAurAnnounce *>(userdata)->OnGroupState(s, g, state);
}

// The engine can call this from within a commit or reset made by this record, on a thread that
// already holds the lock.
void CAurAnnounce::OnGroupState(AvahiServer *server, AvahiSEntryGroup *group, AvahiEntryGroupState state)
{
  Lock hold(m_lock);
  // Any state other than established means the service is not confirmed, so the flag is dropped
  // first and set again in one case only.
  m_established = false;
  switch (state) {
  case AVAHI_ENTRY_GROUP_ESTABLISHED:
    m_established = true;
    m_changed = false;
    break;
  case AVAHI_ENTRY_GROUP_COLLISION:
    // Marks the record as unsent, so a later Publish does not skip it. Without
    // AllowAlternateNames, nothing more happens here and the name stays.
    m_changed = true;
    if (m_options & AllowAlternateNames) {
      // Established only once the engine confirms the new name (state 2).
      char *next = avahi_alternative_service_name(m_name);
      if (next) {
        avahi_free(m_name);
        m_name = next;
      }
      // The reset has to come before Publish: an empty group gets the service added under the new
      // name, while a populated one would only have its TXT record updated.
      ResetGroup(group);
      Publish(server);
    }
    break;
  default:
    m_changed = true;
    break;
  }
}

// --- CAurHeskDevice

CAurHeskDevice::CAurHeskDevice(CAurDiscovery *owner, const std::string &gwName, uint8_t bitRateCode,
                               uint16_t port, uint8_t deviceType, uint16_t serial, uint32_t index)
    : CAurRecordGroup(MakeInstanceName(deviceType, serial, index)), m_owner(owner), m_gwName(gwName),
      m_port(port), m_deviceType(deviceType), m_serial(serial), m_bitRateCode(bitRateCode)
{
}

CAurHeskDevice::~CAurHeskDevice() = default;

// The first index carries no suffix: type 0x2F, serial 17 and index 1 give "2F:17", and index 2
// gives "2F:17 #2". The type is written in hex and the serial in decimal.
std::string CAurHeskDevice::MakeInstanceName(uint8_t deviceType, uint16_t serial, uint32_t index)
{
  if (index == 1)
    return Format("%02X:%u", deviceType, static_cast<unsigned>(serial));
  return Format("%02X:%u #%u", deviceType, static_cast<unsigned>(serial), index);
}

void CAurHeskDevice::SetGateway(const std::shared_ptr<const CAurRecordGroup> &gateway)
{
  Lock hold(m_lock);
  m_gateway = gateway;
}

// The gateway is held weakly. Once it is gone the answer is false, even for a null argument.
bool CAurHeskDevice::IsBehind(const CAurRecordGroup *gateway) const
{
  Lock hold(m_lock);
  const auto mine = m_gateway.lock();
  return mine && mine.get() == gateway;
}

// Stores the values that BuildTxt writes out. A published service shows them after the next
// Update.
void CAurHeskDevice::SetIdentity(uint16_t reqBase, uint16_t resBase, uint8_t comver)
{
  Lock hold(m_lock);
  m_reqBase = reqBase;
  m_resBase = resBase;
  m_comver = comver;
}

std::vector<std::string> CAurHeskDevice::BuildTxt() const
{
  Lock hold(m_lock);
  // The gateway's name now, which a collision or a host rename may have changed.
  if (const auto gateway = m_gateway.lock())
    m_gwName = gateway->GetName();
  return {"txtvers=1",
          Format("canif=%d", 0),
          Format("cankbaud=%d", BitRateCodeToKbaud(m_bitRateCode)),
          Format("reqbase=0x%X", m_reqBase),
          Format("resbase=0x%X", m_resBase),
          Format("comver=%d", m_comver),
          Format("gw_set=%d", 1024),
          Format("gw_examine=%d", 1024),
          Format("gw_pkt=%d", 65000),
          Format("gw_overlap=%d", 2),
          Format("gw_name=%s", m_gwName.c_str())};
}

std::string CAurHeskDevice::GetServiceType() const
{
  return Format("_aurik-%02X._udp", m_deviceType);
}

// The TXT strings are built in a callback, so they reflect the record's state at the moment of
// sending. Without force, a service already in the group is not touched.
void CAurHeskDevice::Publish(AvahiServer *server, bool force)
{
  Lock hold(m_lock);
  PublishDeviceRecord(m_owner, server, force, m_group, GroupCallback, this, m_name, GetServiceType(), m_port,
                      [this] { return BuildTxt(); });
}

void CAurHeskDevice::MoveHost(AvahiServer *server)
{
  Lock hold(m_lock);
  MoveService(m_owner, server, m_group, AVAHI_IF_UNSPEC, m_name, GetServiceType(), m_port);
}

// Forced, so a published service gets fresh TXT data and an unpublished one is announced.
void CAurHeskDevice::Update()
{
  Publish(m_owner ? m_owner->GetServer() : nullptr, true);
}

void CAurHeskDevice::GroupCallback(AvahiServer *s, AvahiSEntryGroup *g, AvahiEntryGroupState state,
                                   void *userdata)
{
  static_cast<CAurHeskDevice *>(userdata)->OnGroupState(s, g, state);
}

void CAurHeskDevice::OnGroupState(AvahiServer *server, AvahiSEntryGroup *group, AvahiEntryGroupState state)
{
  // Other states need no action, as this record keeps no established flag.
  if (state != AVAHI_ENTRY_GROUP_COLLISION)
    return;
  {
    Lock hold(m_lock);
    // Renaming empties the group, which is why the unforced Publish after it goes through.
    RenameAfterCollision(m_name, group);
    Publish(server, false);
  }
  // The devices behind a renamed gateway name it in their TXT records. Without this record's
  // lock: the sink's lock comes first.
  if (m_owner)
    m_owner->GetHeskSink().OnRenamed(this);
}

// --- CAurHeskGWDevice

CAurHeskGWDevice::CAurHeskGWDevice(CAurDiscovery *owner, uint8_t bitRateCode, uint16_t port,
                                   uint32_t adapterNumber, uint8_t gwVersion, const std::string &adapterName)
    : CAurHeskDevice(owner, std::string(), bitRateCode, port, 0x0B, 0, adapterNumber),
      m_adapterNumber(adapterNumber), m_gwVersion(gwVersion), m_adapterName(adapterName),
      m_host(owner ? owner->GetHostName() : std::string())
{
  // Replaces the instance name the base constructor built from type, serial and index.
  SetName(MakeName(m_adapterName, m_adapterNumber, m_host));
}

// Adapter "USB", number 1 and host "pc" give "0B::USB 1 on pc".
std::string CAurHeskGWDevice::MakeName(const std::string &adapterName, uint32_t adapterNumber,
                                       const std::string &host)
{
  return Format("%02X::%s", 0x0B, (adapterName + " " + std::to_string(adapterNumber) + " on " + host).c_str());
}

void CAurHeskGWDevice::FollowHost(const std::string &host)
{
  Lock hold(m_lock);
  // A name with its collision number stays while the host does.
  if (host == m_host)
    return;
  // Only the stored name changes here; the group must be emptied and published again before the
  // new name is announced.
  m_host = host;
  SetName(MakeName(m_adapterName, m_adapterNumber, m_host));
}

// Has canif=1 where the devices have 0, and no gw_name entry, since this record is itself what the
// devices name there.
std::vector<std::string> CAurHeskGWDevice::BuildTxt() const
{
  return {"txtvers=1",
          Format("canif=%d", 1),
          Format("cankbaud=%d", BitRateCodeToKbaud(m_bitRateCode)),
          Format("gw_set=%d", 1024),
          Format("gw_examine=%d", 1024),
          Format("gw_pkt=%d", 65000),
          Format("gw_overlap=%d", 2),
          Format("gw_ver=%d", m_gwVersion)};
}

std::string CAurHeskGWDevice::GetServiceType() const
{
  return "_aurik-gw-can._udp";
}

// --- CAurQorvDevice

CAurQorvDevice::CAurQorvDevice(CAurDiscovery *owner, uint16_t port, uint16_t serial, uint32_t index)
    : CAurRecordGroup(CAurHeskDevice::MakeInstanceName(0x2F, serial, index)), m_owner(owner), m_port(port),
      m_serial(serial)
{
}

std::vector<std::string> CAurQorvDevice::BuildTxt(const std::string &fqdn) const
{
  int packet = PreferredInt("findery.Qorv.GWPacketSize");
  // The preference is capped at 65000, the fixed packet value the other records announce. Smaller
  // values pass unchanged, including the 0 of a missing preference.
  if (packet > 65000)
    packet = 65000;
  return {"txtvers=1",
          Format("canif=%d", 0),
          Format("gw_set=%d", PreferredInt("findery.Qorv.GWSetMax")),
          Format("gw_examine=%d", PreferredInt("findery.Qorv.GWExamineMax")),
          Format("gw_pkt=%d", packet),
          Format("gw_overlap=%d", PreferredInt("findery.Qorv.GWOverlap")),
          Format("gw_name=%s", fqdn.c_str())};
}

void CAurQorvDevice::Publish(AvahiServer *server, bool force)
{
  Lock hold(m_lock);
  PublishDeviceRecord(m_owner, server, force, m_group, GroupCallback, this, m_name,
                      Format("_aurik-%02X._udp", 0x2F), m_port, [&] {
                        // The host name is taken from the owner, then from the engine, and is left
                        // empty when neither has one.
                        if (m_owner)
                          return BuildTxt(m_owner->GetHostNameFqdn());
                        const char *fqdn = server ? avahi_server_get_host_name_fqdn(server) : nullptr;
                        return BuildTxt(fqdn ? fqdn : "");
                      });
}

// The SRV record is moved first and the TXT record follows. Because the publication is forced, a
// record not yet published is announced here, which CAurHeskDevice::MoveHost does not do.
void CAurQorvDevice::MoveHost(AvahiServer *server)
{
  Lock hold(m_lock);
  MoveService(m_owner, server, m_group, AVAHI_IF_UNSPEC, m_name, Format("_aurik-%02X._udp", 0x2F), m_port);
  // gw_name names the host too.
  Publish(server, true);
}

void CAurQorvDevice::Update()
{
  Publish(m_owner ? m_owner->GetServer() : nullptr, true);
}

void CAurQorvDevice::GroupCallback(AvahiServer *s, AvahiSEntryGroup *g, AvahiEntryGroupState state,
                                   void *userdata)
{
  if (state != AVAHI_ENTRY_GROUP_COLLISION)
    return;
  auto *self = static_cast<CAurQorvDevice *>(userdata);
  // The callback is static, so it locks the record it was handed. The rename and the publication
  // happen under one hold, and no other thread sees the new name with the group still empty.
  Lock hold(self->m_lock);
  RenameAfterCollision(self->m_name, g);
  self->Publish(s, false);
}
