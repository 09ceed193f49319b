#pragma once

#include "adapters/adapter_config.h"
#include "workflows/switchable_adapter.h"

#include <vector>

// list_switchable_adapters over an injected adapter configuration;
// switchable_adapter.h declares it over the system's.
result_code list_switchable_adapters(adapter_config& config, std::vector<switchable_adapter>& out,
                                     progress_log& log);
