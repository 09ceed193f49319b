#pragma once

#include "core/progress_log.h"
#include "workflows/selector_services.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One ordered record of what a workflow did: its log lines ("I ", "W ", "E "
// by level) and its calls into the services ("> "), so a test can pin the
// exact order of steps, pauses and lines.
using journal = std::vector<std::string>;

class journal_log final : public progress_log {
public:
    explicit journal_log(journal& entries_) : entries(entries_) {}

protected:
    void write_line(std::string text, std::uint32_t colour) override {
        const char* level = colour == log_colour::error     ? "E "
                            : colour == log_colour::warning ? "W "
                                                            : "I ";
        entries.push_back(level + text);
    }

private:
    journal& entries;
};

// Services whose every answer the test scripts. The clock moves only when the
// workflow sleeps or probes, by exactly the time slept or measured.
class scripted_services final : public selector_services {
public:
    explicit scripted_services(journal& entries_) : entries(entries_) {}

    // Results of successive list downloads; a success hands out `list`.
    // Once the script is used up, every further download succeeds.
    std::deque<result_code> download_results;
    dns_list list;
    // Measured time per address; an address without a time stays silent.
    std::map<std::string, std::uint32_t> ping_times;
    // Results of successive adapter listings (success once used up).
    std::deque<result_code> listing_results;
    std::vector<switchable_adapter> adapters;
    result_code write_result = result_code::success;
    std::uint32_t clock = 0;
    // Addresses in the order they were probed.
    std::vector<std::string> probed;

    result_code request_dns_list(dns_list& out, progress_log&) override {
        entries.push_back("> request list");
        const auto code = next(download_results);
        if (code == result_code::success) {
            for (const auto& [view, resolvers] : list) {
                out[view].insert(resolvers.begin(), resolvers.end());
            }
        }
        return code;
    }

    result_code ping_dns(const std::string& address, std::uint32_t& average_ms) override {
        entries.push_back("> ping " + address);
        probed.push_back(address);
        const auto found = ping_times.find(address);
        if (found == ping_times.end()) {
            clock += 1500;
            return result_code::ping_dns_failed;
        }
        clock += found->second;
        average_ms = found->second;
        return result_code::success;
    }

    result_code list_switchable_adapters(std::vector<switchable_adapter>& out,
                                         progress_log&) override {
        entries.push_back("> list adapters");
        const auto code = next(listing_results);
        if (code == result_code::success) {
            out.insert(out.end(), adapters.begin(), adapters.end());
        }
        return code;
    }

    result_code set_adapter_dns(adapter_key key, const std::string& primary,
                                const std::string& secondary, progress_log&) override {
        entries.push_back("> set " + std::to_string(key) + " [" + primary + "] [" + secondary +
                          "]");
        if (primary.empty() || secondary.empty()) {
            return result_code::dns_ip_invalid;
        }
        return write_result;
    }

    result_code restore_adapter_dns(adapter_key key, progress_log&) override {
        entries.push_back("> restore " + std::to_string(key));
        return write_result;
    }

    void sleep_ms(std::uint32_t milliseconds) override {
        entries.push_back("> sleep " + std::to_string(milliseconds));
        clock += milliseconds;
    }

    std::uint32_t tick_count() override { return clock; }

private:
    static result_code next(std::deque<result_code>& script) {
        if (script.empty()) {
            return result_code::success;
        }
        const auto code = script.front();
        script.pop_front();
        return code;
    }

    journal& entries;
};

inline switchable_adapter make_adapter(std::uint32_t index, std::uint32_t interface_index,
                                       std::string description, bool dhcp, std::string dns_1,
                                       std::string dns_2) {
    switchable_adapter adapter;
    adapter.index = index;
    adapter.interface_index = interface_index;
    adapter.description = std::move(description);
    adapter.dhcp_enabled = dhcp;
    adapter.dns_1 = std::move(dns_1);
    adapter.dns_2 = std::move(dns_2);
    return adapter;
}
