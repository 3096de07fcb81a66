// The host's own mDNS responder (the system's avahi-daemon), when one runs: it owns this host's
// name and address records, so findery publishes its services under that name and leaves the
// addresses to it rather than claim the name a second time.
#pragma once

#include <string>

namespace findery {

// The full name (e.g. "host.local") the responder on the system bus owns now; empty when none
// answers within a second (no bus, no responder: a responder is never started for the asking).
std::string SystemResponderHostName();

// "host.local" when another responder of this host already answers for this host's name (the
// one the engine would claim, from gethostname): asked on every link, it gives only addresses
// this host has. Empty when nobody answers, or when an answer carries an address of another
// host (a real conflict, settled by renaming as usual).
std::string LocalResponderHostName();

} // namespace findery
