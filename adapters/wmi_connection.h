#pragma once

#include "adapters/wmi.h"
#include "core/progress_log.h"
#include "core/result_code.h"

#include <memory>

// One connection to the adapter configuration namespace, owned by the
// operation that opened it as a local object. Both handles are empty before
// an open and after a failed one.
struct wmi_connection {
    wmi_platform* platform = nullptr;
    std::unique_ptr<wmi_locator> locator;
    std::unique_ptr<wmi_services> services;
};

// Opens the namespace on the calling thread. Returns success with both handles
// set, or wmi_init_failed with nothing held (the failing step is logged).
result_code open_wmi_connection(wmi_platform& platform, wmi_connection& connection,
                                progress_log& log);

// Closes a successfully opened connection on the thread that opened it, after
// every object obtained through it has been released.
void close_wmi_connection(wmi_connection& connection);
