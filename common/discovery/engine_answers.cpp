// Which of its records the engine may give in answers, and the host's address records that a
// publisher can hand over to another responder of this host and take back.
//
// The engine answers a shared record (a service's PTRs) as soon as its group is committed,
// while the group's unique records (the service's SRV and TXT) are still being probed. A
// browser that asks in that second then learns of a service it cannot resolve until the
// announcement, and a name lost in probing has been pointed at meanwhile. Here a shared record
// of a group still registering is not answered: it goes out first in the group's announcement,
// with the SRV and TXT records it names.
#include "discovery/engine_answers.h"

#include "discovery/engine_records.h"

#include <avahi-core/publish.h>

extern "C" {

// The head of the engine's record of one published record (avahi-core 0.8).
struct AvahiEntryHead
{
  AvahiServer *server;
  AvahiSEntryGroup *group;
  int dead;
  AvahiPublishFlags flags;
};

int __real_avahi_entry_is_registered(AvahiServer *s, void *entry, AvahiInterface *i);

// The engine's references from its response code are linked here (--wrap, set with the
// engine's archive); its own goodbyes still go by the engine's rule.
int __wrap_avahi_entry_is_registered(AvahiServer *s, void *entry, AvahiInterface *i)
{
  if (!__real_avahi_entry_is_registered(s, entry, i))
    return 0;
  const auto *e = static_cast<const AvahiEntryHead *>(entry);
  if (e->flags & AVAHI_PUBLISH_UNIQUE || e->group == nullptr)
    return 1;
  return avahi_s_entry_group_get_state(e->group) != AVAHI_ENTRY_GROUP_REGISTERING;
}

} // extern "C"

static_assert(offsetof(AvahiEntryHead, flags) == 0x14, "the flags follow the group and the dead mark");

namespace aur::discovery::engine {

void PublishAddresses(AvahiServer *server, bool publish)
{
  if (server == nullptr)
    return;
  auto *head = reinterpret_cast<AvahiServerHead *>(server);
  if (head->config.publish_addresses == (publish ? 1 : 0))
    return;
  head->config.publish_addresses = publish ? 1 : 0;
  // Every address group is filled (and probed) or emptied (its goodbyes sent) to match.
  avahi_interface_monitor_update_rrs(head->monitor, 0);
}

bool PublishesAddresses(AvahiServer *server)
{
  return server != nullptr && reinterpret_cast<AvahiServerHead *>(server)->config.publish_addresses != 0;
}

} // namespace aur::discovery::engine
