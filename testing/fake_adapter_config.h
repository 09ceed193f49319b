#pragma once

#include "adapters/adapter_config.h"

#include <cstdint>
#include <string>
#include <vector>

// A scripted adapter configuration for the faults a real manager will not
// produce on demand: every call answers what the test set, and writes are
// recorded instead of made.
class fake_adapter_config final : public adapter_config {
public:
    struct write {
        std::uint32_t key = 0;
        dns_assignment servers;
        bool operator==(const write&) const = default;
    };

    adapter_outcome settle_left_changes(std::vector<left_change>& out) override {
        ++settle_calls;
        out.insert(out.end(), left_changes.begin(), left_changes.end());
        return settle_outcome;
    }
    // The adapters as scripted, with their counters and any counters fault,
    // in the order given: the manager's order. Also on a failure, as a
    // listing that read some devices before the manager failed it would.
    adapter_outcome list_adapters(std::vector<adapter_info>& out) override {
        out.insert(out.end(), adapters.begin(), adapters.end());
        return list_outcome;
    }
    adapter_outcome write_dns(std::uint32_t key, const dns_assignment& servers,
                              const dns_check& check) override {
        writes.push_back({key, servers});
        check_given = static_cast<bool>(check);
        return write_outcome;
    }
    adapter_outcome restore_dns(std::uint32_t key, const dns_check& check,
                                bool& was_changed) override {
        restores.push_back(key);
        check_given = static_cast<bool>(check);
        was_changed = restore_changed;
        return write_outcome;
    }

    adapter_outcome dns_mode(std::string& mode) override {
        mode = mode_name;
        return mode_outcome;
    }

    std::vector<left_change> left_changes;
    adapter_outcome settle_outcome;
    std::vector<adapter_info> adapters;
    adapter_outcome list_outcome;
    adapter_outcome write_outcome;
    bool restore_changed = true;
    std::string mode_name = "systemd-resolved";
    adapter_outcome mode_outcome;

    unsigned settle_calls = 0;
    std::vector<write> writes;
    std::vector<std::uint32_t> restores;
    bool check_given = false;
};
