#pragma once

#include "adapters/wmi.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct nm_backend_options {
    // How long a settings write or reapply may wait for its answer; long,
    // because the network manager may first ask the user for a password.
    std::chrono::microseconds write_timeout = std::chrono::minutes(2);
};

// The adapter configuration namespace over NetworkManager's D-Bus API. Each
// connection opens its own system-bus connection, used and closed on the
// calling thread. Initialisation and security steps succeed trivially.
class nm_wmi_platform final : public wmi_platform {
public:
    explicit nm_wmi_platform(nm_backend_options chosen = {}) : options(chosen) {}

    hresult initialize() override { return hr::ok; }
    hresult initialize_security() override { return hr::ok; }
    hresult create_locator(std::unique_ptr<wmi_locator>& locator) override;
    void uninitialize() override {}

    // Method calls sent on the bus by every connection of this platform.
    unsigned bus_calls() const { return calls.load(std::memory_order_relaxed); }

private:
    nm_backend_options options;
    std::atomic<unsigned> calls{0};
};

// The network-order value NetworkManager keeps for a dotted IPv4 address, or
// nothing when the text is anything but exactly four decimal octets.
std::optional<std::uint32_t> ipv4_literal(const std::string& text);
