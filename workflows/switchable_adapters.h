#pragma once

#include "adapters/wmi.h"
#include "workflows/interface_traffic.h"
#include "workflows/switchable_adapter.h"

#include <vector>

// list_switchable_adapters over injected backends; switchable_adapter.h
// declares it over the system's.
result_code list_switchable_adapters(wmi_platform& platform, const counters_reader& counters,
                                     std::vector<switchable_adapter>& out, progress_log& log);
