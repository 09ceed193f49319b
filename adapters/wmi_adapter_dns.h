#pragma once

#include "adapters/adapter_info.h"
#include "adapters/wmi.h"
#include "core/progress_log.h"
#include "core/result_code.h"

#include <cstdint>
#include <string>
#include <vector>

// The adapter operations over an injected backend; adapter_dns.h declares the
// same operations over the system's backend. Each opens and closes its own
// connection on the calling thread.

// Appends the IP-enabled adapters whose properties could all be read, in the
// order the backend delivers them. Returns success (possibly with none),
// wmi_init_failed or enum_adapters_failed; on failure `out` is unchanged.
result_code enumerate_adapters(wmi_platform& platform, std::vector<adapter_info>& out,
                               progress_log& log);

// Asks the backend to make the pair the DNS servers of the adapter with this
// index. Returns success, wmi_init_failed, dns_ip_invalid (an empty address)
// or switch_adapter_dns_failed.
result_code set_adapter_dns(wmi_platform& platform, std::uint32_t index, const std::string& primary,
                            const std::string& secondary, progress_log& log);
