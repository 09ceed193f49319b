#pragma once

#include "adapters/adapter_config.h"
#include "workflows/switchable_adapter.h"

#include <vector>

// Reads the adapters of `config` and their traffic counters afresh and
// returns the adapters busiest first (most octets received). Returns
// success, wmi_init_failed, enum_adapters_failed, adapter_stats_alloc_failed
// or adapter_stats_failed; on failure `out` is left untouched.
result_code list_switchable_adapters(adapter_config& config, std::vector<switchable_adapter>& out,
                                     progress_log& log);
