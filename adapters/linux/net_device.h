#pragma once

#include "adapters/adapter_info.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <systemd/sd-device.h>

struct sd_device_releaser {
    void operator()(sd_device* device) const { sd_device_unref(device); }
};
using sd_device_handle = std::unique_ptr<sd_device, sd_device_releaser>;

// The kernel's device of one network interface as sd-device shows it: sysfs
// for its attributes, the device database for what udev learnt about it.
// Values are read once and kept, so a fresh object gives fresh counters.
class net_device {
public:
    // Opens the device of interface `name`, which must carry index `ifindex`.
    // Returns 0, -ENODEV when the kernel shows no such interface (it went
    // away, or sysfs belongs to another network namespace, where a device of
    // that name may carry another index), or another negative errno.
    static int open(const std::string& name, std::uint32_t ifindex, net_device& out);

    // The hardware model the device database knows, or "".
    std::string model() const;

    // Reads statistics/rx_bytes and statistics/tx_bytes into the adapter's
    // counters. On a fault both stay 0, and the adapter's `counters` and
    // `counters_detail` say which value was wrong and how.
    void read_counters(adapter_info& adapter) const;

private:
    sd_device_handle device;
    std::string name;
};

// A counter as sysfs writes it: decimal digits only, within 64 bits.
std::optional<std::uint64_t> parse_counter(std::string_view text);

// The counters fault an errno of sd-device stands for.
counters_fault counters_fault_of(int negative_errno);
