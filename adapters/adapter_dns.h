#pragma once

#include "adapters/adapter_info.h"
#include "core/progress_log.h"
#include "core/result_code.h"

#include <cstdint>
#include <string>
#include <vector>

// These use the system's adapter backend; overloads that take an injected
// backend live beside the backend interface.

// Reads the IP-enabled adapters. Returns success, wmi_init_failed or
// enum_adapters_failed.
result_code enumerate_adapters(std::vector<adapter_info>& out, progress_log& log);

// Writes the pair as the adapter's DNS servers. Returns success,
// wmi_init_failed, dns_ip_invalid (an empty address) or
// switch_adapter_dns_failed.
result_code set_adapter_dns(std::uint32_t index, const std::string& primary,
                            const std::string& secondary, progress_log& log);
