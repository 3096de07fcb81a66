// The discovery service's COM face: the class, its dual interfaces slot for slot, the objects
// it hands out, the address record and the two dispatch-only event interfaces, as the type
// library's description (discovery_service.typelib) declares them.
#pragma once

#include "discovery_service_typelib.h"

static_assert(sizeof(CAurDiscoveryDeviceAddressRecord) == 24);
