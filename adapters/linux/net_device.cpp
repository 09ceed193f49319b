#include "adapters/linux/net_device.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>

int net_device::open(const std::string& name, std::uint32_t ifindex, net_device& out) {
    sd_device* raw = nullptr;
    int result = sd_device_new_from_subsystem_sysname(&raw, "net", name.c_str());
    sd_device_handle device(raw);
    if (result == -ENOENT || result == -ENODEV) {
        return -ENODEV;
    }
    if (result < 0) {
        return result;
    }
    int index = 0;
    result = sd_device_get_ifindex(device.get(), &index);
    if (result == -ENOENT || (result >= 0 && static_cast<std::uint32_t>(index) != ifindex)) {
        return -ENODEV;
    }
    if (result < 0) {
        return result;
    }
    out.device = std::move(device);
    out.name = name;
    return 0;
}

std::string net_device::model() const {
    const char* model = nullptr;
    if (sd_device_get_property_value(device.get(), "ID_MODEL_FROM_DATABASE", &model) >= 0 &&
        model != nullptr) {
        return model;
    }
    return {};
}

void net_device::read_counters(adapter_info& adapter) const {
    const struct {
        const char* attribute;
        std::uint64_t adapter_info::*field;
    } counters[] = {
        {"statistics/rx_bytes", &adapter_info::received_octets},
        {"statistics/tx_bytes", &adapter_info::sent_octets},
    };
    std::uint64_t values[std::size(counters)] = {};
    for (std::size_t i = 0; i < std::size(counters); ++i) {
        const char* attribute = counters[i].attribute;
        const char* text = nullptr;
        if (const int result = sd_device_get_sysattr_value(device.get(), attribute, &text);
            result < 0 || text == nullptr) {
            const int error = result < 0 ? -result : EIO;
            adapter.counters = counters_fault_of(-error);
            adapter.counters_detail =
                std::string(attribute) + " of " + name + ": " + std::strerror(error);
            return;
        }
        const auto value = parse_counter(text);
        if (!value) {
            adapter.counters = counters_fault::malformed;
            adapter.counters_detail =
                std::string(attribute) + " of " + name + " is not a decimal count ('" + text + "')";
            return;
        }
        values[i] = *value;
    }
    for (std::size_t i = 0; i < std::size(counters); ++i) {
        adapter.*counters[i].field = values[i];
    }
}

std::optional<std::uint64_t> parse_counter(std::string_view text) {
    // from_chars takes no sign, space or prefix for an unsigned number.
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12x" parses but stops before the x, and 18446744073709551616 is out of range; both give
    // nullopt, not a partial number.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

counters_fault counters_fault_of(int negative_errno) {
    return negative_errno == -ENOMEM ? counters_fault::no_memory : counters_fault::unreadable;
}
