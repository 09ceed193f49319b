#pragma once

#include "core/result_code.h"

#include <cstdint>
#include <string>

// Measures one resolver in-process with the probe engine: three A queries for
// the test domain to port 53 of `address`, 500 ms time-out each. Returns
// success with the average answer time in whole milliseconds, or
// ping_dns_failed when the resolver did not answer every query.
//
// Uses the engine's process-wide state: one call at a time.
result_code ping_dns(const std::string& address, std::uint32_t& average_ms);
