#pragma once

#include "core/progress_log.h"
#include "words/event_words.h"
#include "workflows/job_control.h"
#include "workflows/selector_services.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// One ordered record of what a workflow did: its log lines ("I ", "W ", "E "
// by level) and its calls into the services ("> "), so a test can pin the
// exact order of steps, pauses and lines.
using journal = std::vector<std::string>;

// Probes run on threads of their own; every journal entry is added under
// this lock.
inline std::mutex journal_mutex;

inline void add_entry(journal& entries, std::string entry) {
    std::lock_guard lock(journal_mutex);
    entries.push_back(std::move(entry));
}

class journal_log final : public progress_log {
public:
    explicit journal_log(journal& entries_) : entries(entries_) { speak_with(words::seed_words()); }

protected:
    void write_line(std::string text, std::uint32_t colour) override {
        const char* level = colour == log_colour::error     ? "E "
                            : colour == log_colour::warning ? "W "
                                                            : "I ";
        add_entry(entries, level + text);
    }

private:
    journal& entries;
};

// A scripted list written the way a document nests it: views in order, each
// with its entries in order. It is the dns_list the reader makes of such a
// document (a view without entries leaves none).
struct listed_entry {
    std::string address;
    std::string uptime;
    std::string tls_name{};
};
struct listed_view {
    std::string name;
    std::vector<listed_entry> entries;
};
struct listed_views : dns_list {
    listed_views() = default;
    listed_views(std::initializer_list<listed_view> views) {
        for (const auto& view : views) {
            for (const auto& entry : view.entries) {
                push_back({view.name, entry.address, entry.uptime, entry.tls_name});
            }
        }
    }
};

// Services whose every answer the test scripts. The clock moves only when the
// workflow sleeps or probes, by exactly the time slept or measured (probes
// side by side each add their own time).
class scripted_services : public selector_services {
public:
    explicit scripted_services(journal& entries_) : entries(entries_) {}

    // Results of successive list downloads; a success hands out `list`.
    // Once the script is used up, every further download succeeds.
    std::deque<result_code> download_results;
    listed_views list;
    // Measured time per address; an address without a time stays silent.
    std::map<std::string, std::uint32_t> ping_times;
    // Results of successive adapter listings (success once used up).
    std::deque<result_code> listing_results;
    std::vector<adapter_info> adapters;
    result_code write_result = result_code::success;
    std::atomic<std::uint32_t> clock = 0;
    // Addresses in the order their probes started.
    std::vector<std::string> probed;
    // Probes of these addresses finish in this order: each waits until every
    // address before it here has finished (or a stop is requested). Other
    // addresses finish at once.
    std::vector<std::string> completion_order;
    // The probe of this address requests a stop through `stopper` as it
    // starts, as a Ctrl-C in the middle of the run would.
    std::string stop_at;
    workflows::job_control* stopper = nullptr;
    // Local faults: probes of these addresses find no socket.
    std::set<std::string> local_faults;
    // The most probes seen running at once, and the stop flag each probe was
    // handed.
    std::size_t most_at_once = 0;
    // When set, every probe waits (up to ten seconds) until this many have
    // been seen running at once, so that the order in which threads happen to
    // reach the probe cannot decide how many overlap.
    std::size_t hold_until_running = 0;
    std::vector<const stop_signal*> stop_flags_seen;
    // Called with every call's journal entry ("> set 7 [..] [..]") once it is
    // recorded and before the call answers: a test steps in at any point of a
    // job (a stop in the middle of a download, a listing or a write).
    std::function<void(const std::string&)> on_call;
    std::vector<std::string> test_domains_seen;
    // Uncached figures per address; an address without figures gets an
    // honest 0 ms. Their lookups are not journalled: they belong to the
    // probe, whose lines and order the journal already pins.
    std::map<std::string, uncached_figures> uncached;
    // Addresses whose uncached lookups ran, in order, with the zone asked.
    std::vector<std::string> uncached_probed;
    // The top-level domains each of them was asked under.
    std::vector<std::vector<std::string>> uncached_tlds_asked;
    // The zone names each of them was given to ask (empty: fresh ones).
    std::vector<std::vector<std::string>> uncached_names_asked;
    // Whether IPv6 resolvers can be reached.
    bool ipv6 = false;

    // The list service's address when it is an IP literal; empty: a name.
    std::string list_address;
    std::string list_service_address_without_dns() override { return list_address; }

    result_code request_dns_list(dns_list& out, progress_log&) override {
        called("> request list");
        {
            std::lock_guard lock(probe_mutex);
            finished.clear(); // completion_order counts within one operation
        }
        const auto code = next(download_results);
        if (code == result_code::success) {
            out = list;
        }
        return code;
    }

    // Samples per address: a probe of an address listed here hands them on
    // (a silent one then fails with them, as a resolver that lost a paced
    // query among mostly answered samples does); others give none.
    std::map<std::string, sample_figures> samples;
    // The stub the job prices lookups for.
    workflows::stub_model stub;
    workflows::stub_model stub_resolver() override { return stub; }

    result_code ping_dns(const resolver_probe& probe, cached_figures& out) override {
        const std::string& address = probe.address;
        std::unique_lock lock(probe_mutex);
        called("> ping " + address);
        probed.push_back(address);
        stop_flags_seen.push_back(probe.stop);
        test_domains_seen.push_back(probe.test_domain);
        most_at_once = std::max(most_at_once, ++running);
        probe_changed.notify_all();
        if (address == stop_at && stopper != nullptr) {
            stopper->request_stop();
            probe_changed.notify_all();
        }
        const auto stopped = [&] { return probe.stop != nullptr && probe.stop->requested(); };
        probe_changed.wait_for(lock, std::chrono::seconds(10),
                               [&] { return stopped() || most_at_once >= hold_until_running; });
        auto position = std::find(completion_order.begin(), completion_order.end(), address);
        if (position == completion_order.end()) {
            position = completion_order.begin(); // waits for nothing
        }
        probe_changed.wait(lock, [&] {
            return stopped() ||
                   std::all_of(completion_order.begin(), position, [&](const std::string& before) {
                       return finished.count(before) != 0;
                   });
        });
        --running;
        finished.insert(address);
        probe_changed.notify_all();
        if (stopped()) {
            called("> stopped " + address);
            return result_code::stopped;
        }
        if (local_faults.count(address) != 0) {
            return result_code::local_resource_failed;
        }
        if (const auto sampled = samples.find(address); sampled != samples.end()) {
            out.samples = sampled->second;
        }
        const auto found = ping_times.find(address);
        if (found == ping_times.end()) {
            clock += 1500;
            return result_code::ping_dns_failed;
        }
        clock += found->second;
        out.average_ms = found->second;
        return result_code::success;
    }

    result_code measure_uncached(const uncached_probe& probe, uncached_figures& out) override {
        std::lock_guard lock(probe_mutex);
        uncached_probed.push_back(probe.address + " " + probe.zone);
        uncached_tlds_asked.push_back(probe.nowhere_tlds);
        uncached_names_asked.push_back(probe.zone_names);
        if (probe.stop != nullptr && probe.stop->requested()) {
            return result_code::stopped;
        }
        const auto found = uncached.find(probe.address);
        out = found != uncached.end() ? found->second : uncached_figures{};
        clock += static_cast<std::uint32_t>(out.mean_ms);
        return result_code::success;
    }

    // DoT figures per address; an address without them is refused.
    std::map<std::string, dot_figures> dot;
    std::vector<std::string> dot_probed;

    // What measure_dot returns for an address other than success.
    std::map<std::string, result_code> dot_results;

    result_code measure_dot(const dot_probe& probe, dot_figures& out) override {
        std::lock_guard lock(probe_mutex);
        dot_probed.push_back(probe.address + "#" + probe.tls_name);
        if (const auto code = dot_results.find(probe.address); code != dot_results.end()) {
            return code->second;
        }
        const auto found = dot.find(probe.address);
        out = found != dot.end()
                  ? found->second
                  : dot_figures{false, {probe_failure::certificate_refused, "certificate refused"}};
        return result_code::success;
    }

    bool ipv6_reachable() override { return ipv6; }
    // None: DoT is offered.
    std::optional<adapter_event> dot_unavailable =
        adapter_event{adapter_event_kind::dns_mode_not_resolved, {"default"}};
    std::optional<adapter_event> dns_over_tls_unavailable() override { return dot_unavailable; }

    // Where in the journal each settling of left changes came (the
    // journal's length then): kept apart so that the journals the tests pin
    // stay as they are.
    std::vector<std::size_t> settled_at;
    void settle_unfinished_writes(progress_log&) override {
        std::lock_guard lock(journal_mutex);
        settled_at.push_back(entries.size());
    }

    // What the manager check answers; not in the journal, which the tests of
    // the listing pin.
    result_code manager = result_code::success;
    std::string manager_line = "枚举网卡失败-->[scripted]";
    result_code adapter_manager_reachable(progress_log& log) override {
        if (manager != result_code::success) {
            log.log_error("%s", manager_line.c_str());
        }
        return manager;
    }

    result_code list_switchable_adapters(std::vector<adapter_info>& out, progress_log&) override {
        called("> list adapters");
        const auto code = next(listing_results);
        if (code == result_code::success) {
            out.insert(out.end(), adapters.begin(), adapters.end());
        }
        return code;
    }

    result_code set_adapter_dns(adapter_key key, const dns_assignment& servers,
                                progress_log&) override {
        std::string line = "> set " + std::to_string(key) + " [" + servers.primary + "] [" +
                           servers.secondary + "]";
        if (!servers.ipv6_primary.empty() || !servers.tls_name.empty()) {
            line += " [" + servers.ipv6_primary + "] [" + servers.ipv6_secondary + "] tls[" +
                    servers.tls_name + "]";
        }
        called(line);
        if (!servers.ipv6_only() && (servers.primary.empty() || servers.secondary.empty())) {
            return result_code::dns_ip_invalid;
        }
        return write_result;
    }

    result_code restore_adapter_dns(adapter_key key, progress_log&) override {
        called("> restore " + std::to_string(key));
        return write_result;
    }

    void sleep_ms(std::uint32_t milliseconds) override {
        called("> sleep " + std::to_string(milliseconds));
        clock += milliseconds;
    }

    std::uint32_t tick_count() override { return clock; }

private:
    void called(std::string entry) {
        add_entry(entries, entry);
        if (on_call) {
            on_call(entry);
        }
    }

    static result_code next(std::deque<result_code>& script) {
        if (script.empty()) {
            return result_code::success;
        }
        const auto code = script.front();
        script.pop_front();
        return code;
    }

    journal& entries;
    std::mutex probe_mutex;
    std::condition_variable probe_changed;
    std::set<std::string> finished;
    std::size_t running = 0;
};

inline adapter_info make_adapter(std::uint32_t index, std::uint32_t interface_index,
                                 std::string description, bool dhcp, std::string dns_1,
                                 std::string dns_2) {
    adapter_info adapter;
    adapter.index = index;
    adapter.interface_index = interface_index;
    adapter.description = std::move(description);
    adapter.dhcp_enabled = dhcp;
    adapter.dns_1 = std::move(dns_1);
    adapter.dns_2 = std::move(dns_2);
    return adapter;
}
