#pragma once

#include "adapters/linux/nm_bus.h"

#include <string>

// Asks systemd-resolved (org.freedesktop.resolve1 on the same system bus as
// the network manager) for the IPv4 addresses of `name` over DNS on the
// interface with this index, bypassing its cache, so that the answer comes
// from the servers the interface has now, by the transport they are set for
// (DNS over TLS included). True when it answered with at least one address;
// otherwise `why` says what it said.
bool resolved_answers(nm_bus& bus, unsigned interface_index, const std::string& name,
                      std::string& why);
