#pragma once

#include "probe/dns_exchange.h"

// One DNS query over TCP (two-byte length, then the message), timed from the
// connect to the whole reply, with the same outcomes as the UDP exchange: an
// answer, silence (no connection or no reply before the time-out), a refusal
// (the connection was refused or reset), a stop, or a local fault. Every
// answer too large for UDP, and every lookup after a cut UDP reply, goes
// over TCP: a resolver that does not take it fails those. Blocks the calling
// thread; any number of threads may call it at once.
dns_exchange_result exchange_dns_query_tcp(const dns_exchange_request& request);
