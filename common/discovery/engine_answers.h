// The host's address records of an engine server, given up to another responder of this host
// (the system's) and taken back when it has gone. See engine_answers.cpp for what the engine
// answers while a service is still being probed.
#pragma once

#include <avahi-core/core.h>

namespace aur::discovery::engine {

// Engine thread. Off: the server withdraws its address records (goodbyes sent) and publishes
// none until turned on again; on: they are published and probed under its host name.
void PublishAddresses(AvahiServer *server, bool publish);
bool PublishesAddresses(AvahiServer *server);

} // namespace aur::discovery::engine
