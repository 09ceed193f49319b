#include "workflows/resolver_probing.h"

#include "core/server_address.h"
#include "workflows/ranking.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace workflows {
namespace {

struct probe_outcome {
    bool done = false;
    result_code code = result_code::ping_dns_failed;
    std::uint32_t time_ms = 0;
    sample_figures samples;
    bool uncached_measured = false;
    uncached_figures uncached;
    bool dot_measured = false;
    dot_figures dot;
    std::optional<bool> tcp;
    dnssec_state dnssec = dnssec_state::unknown;
};

// What a probe found, in the resolver's own record.

// What the starting thread and the probing threads share. Indexes below
// `released` may be taken by a probing thread; `taken` of them have been.
struct probe_board {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<probe_outcome> outcomes;
    std::size_t released = 0;
    std::size_t taken = 0;
    std::size_t running = 0;
    std::size_t finished = 0;
    bool closing = false;
    // A probe could not run for want of a socket, descriptor or route: no
    // more are started, since every later one would fail the same way.
    bool local_fault = false;
    // The best figure of the resolvers measured so far (their lookup time
    // with themselves as backup), read by the samplers without the lock.
    std::atomic<double> leader_ms{std::numeric_limits<double>::infinity()};
};

// The probe answered: all its paced queries, or most of its samples.
bool measured_further(result_code code, const sample_figures& samples) {
    if (samples.sent == 0) {
        return code == result_code::success;
    }
    return (code == result_code::success || code == result_code::ping_dns_failed) &&
           answers_most(samples.answered, samples.sent);
}

bool measured_further(const probe_outcome& outcome) {
    return measured_further(outcome.code, outcome.samples);
}

void take_outcome(measurement& resolver, const probe_outcome& outcome) {
    resolver.answered = outcome.code == result_code::success;
    resolver.time_ms = outcome.time_ms;
    resolver.samples = outcome.samples;
    const bool measured_on = measured_further(outcome);
    resolver.uncached_measured = measured_on && outcome.uncached_measured;
    resolver.uncached = outcome.uncached;
    resolver.dot_measured = measured_on && outcome.dot_measured;
    resolver.dot = outcome.dot;
    resolver.tcp = measured_on ? outcome.tcp : std::nullopt;
    resolver.dnssec = measured_on ? outcome.dnssec : dnssec_state::unknown;
}

resolver_costs costs_of(const probe_outcome& outcome) {
    resolver_costs costs;
    const auto& samples = outcome.samples;
    if (samples.sent > 0) {
        costs.cached = {cached_answer_ms(samples.median_ms, samples.tail_ms),
                        1 - static_cast<double>(samples.answered) / samples.sent};
    } else {
        costs.cached = {static_cast<double>(outcome.time_ms), 0};
    }
    if (outcome.uncached_measured) {
        costs.uncached_measured = true;
        const auto& uncached = outcome.uncached;
        costs.uncached = uncached.sent > 0
                             ? server_cost{uncached.answered_mean_ms,
                                           static_cast<double>(uncached.lost) / uncached.sent}
                             : server_cost{uncached.mean_ms, 0};
    }
    return costs;
}

// The samples end early once they show that the resolver cannot come within
// the keep margin of the leader: its cached answers alone, without the tail,
// the misses or any loss, already cost more than the leader's whole figure.
// One that loses most of its samples stays out whatever else it shows.
bool enough_samples(const sample_figures& samples, const probe_board& board,
                    std::uint32_t before_verdict) {
    if (samples.sent >= before_verdict && !answers_most(samples.answered, samples.sent)) {
        return true;
    }
    if (samples.answered < before_verdict) {
        return false;
    }
    const double leader = board.leader_ms.load();
    return cached_share * samples.median_ms > leader + keep_margin(leader);
}

// Why an entry cannot be written to an adapter: not a unicast literal of
// either family. None when it can; `ipv6` tells the family then.
settings::address_fault write_fault(const std::string& address, bool& ipv6) {
    ipv6 = address.find(':') != std::string::npos;
    return ipv6 ? settings::unicast_ipv6_fault(address) : settings::unicast_ipv4_fault(address);
}

// The entries an adapter could be given, in list order, then the servers in
// use that the list does not carry. An entry that no adapter write takes
// (only unicast literals are written) is reported once and left out:
// measured, it could win the race and then fail the write. IPv6 entries are
// left out, with one line, where this machine cannot reach IPv6 resolvers. A
// server in use is measured whatever its form, to be compared, never written.
std::vector<measurement> list_in_order(const dns_list& list, const std::vector<std::string>& in_use,
                                       bool ipv6_reachable, progress_log& log) {
    std::vector<measurement> resolvers;
    std::set<std::string> refused;
    std::set<std::string> unreachable;
    const auto in_use_includes = [&](const std::string& address) {
        return std::any_of(in_use.begin(), in_use.end(), [&](const std::string& server) {
            return same_address(server, address);
        });
    };
    const auto listed = [&](const std::string& address) {
        return std::any_of(resolvers.begin(), resolvers.end(), [&](const measurement& entry) {
            return same_address(entry.address, address);
        });
    };
    std::size_t view_position = 0;
    const std::string* previous_view = nullptr;
    for (const auto& entry_of_list : list) {
        // A view's entries come together, so a new name starts the next view.
        if (previous_view != nullptr && *previous_view != entry_of_list.view) {
            ++view_position;
        }
        previous_view = &entry_of_list.view;
        const auto& address = entry_of_list.address;
        bool ipv6 = false;
        if (const auto fault = write_fault(address, ipv6); fault != settings::address_fault::none) {
            if (refused.insert(address).second) {
                log.report(event_level::warning, probe_event{probe_event_kind::not_writable,
                                                             {address, static_cast<int>(fault)}});
            }
            continue;
        }
        if (ipv6 && !ipv6_reachable) {
            unreachable.insert(address);
            continue;
        }
        measurement entry;
        entry.address = address;
        entry.uptime = entry_of_list.uptime;
        entry.tls_name = entry_of_list.tls_name;
        entry.ipv6 = ipv6;
        entry.view = view_position;
        entry.view_name = entry_of_list.view;
        entry.current = in_use_includes(address);
        resolvers.push_back(std::move(entry));
    }
    if (!unreachable.empty()) {
        log.report(event_level::warning,
                   probe_event{probe_event_kind::no_ipv6_route, {unreachable.size()}});
    }
    for (const auto& address : in_use) {
        if (address.empty() || listed(address)) {
            continue;
        }
        measurement entry;
        entry.address = address;
        entry.view = not_in_list;
        entry.current = true;
        entry.ipv6 = address.find(':') != std::string::npos;
        resolvers.push_back(std::move(entry));
    }
    return resolvers;
}

// Writes the lines of the resolvers in list order, each as soon as it may
// be: a starting line once the resolver's probe has been started and every
// earlier resolver is reported, its result line once it has also finished.
class ordered_lines {
public:
    ordered_lines(progress_log& log_, const std::vector<measurement>& resolvers_,
                  probe_wording wording_, const job_control* job_)
        : log(log_), resolvers(resolvers_), wording(wording_), job(job_) {}

    // The resolver about to be started is the next one to report: its line
    // goes first, so one at a time reads exactly "starting, probe, result".
    void before_start(std::size_t index) {
        if (index == reported && !head_announced) {
            starting(index);
            head_announced = true;
        }
    }

    // Waits on the board until `until` holds, writing every line that becomes
    // due meanwhile. Lines are written without the lock held.
    template <typename condition> void pump(probe_board& board, condition until) {
        std::unique_lock lock(board.mutex);
        for (;;) {
            std::vector<std::pair<std::size_t, bool>> due; // index, result line
            const std::size_t finished_now = board.finished;
            while (reported < board.released) {
                if (!head_announced) {
                    due.emplace_back(reported, false);
                    head_announced = true;
                }
                if (!board.outcomes[reported].done) {
                    break;
                }
                due.emplace_back(reported, true);
                ++reported;
                head_announced = false;
            }
            if (!due.empty() || finished_now != finished_reported) {
                lock.unlock();
                // The count first: a display that draws each finished row
                // has already counted it.
                if (finished_now != finished_reported && job != nullptr) {
                    job->report(job_step::measuring, finished_now, resolvers.size());
                }
                for (const auto& [index, result] : due) {
                    result ? finished(index, board.outcomes[index]) : starting(index);
                }
                finished_reported = finished_now;
                lock.lock();
                continue;
            }
            if (until()) {
                return;
            }
            board.changed.wait(lock);
        }
    }

    std::size_t reported_count() const { return reported; }

private:
    void starting(std::size_t index) {
        const auto& address = resolvers[index].address;
        log.report(event_level::info,
                   probe_event{wording == probe_wording::optimise ? probe_event_kind::measuring
                                                                  : probe_event_kind::pinging,
                               {address}});
    }

    // Reads an outcome that no thread writes any more.
    void finished(std::size_t index, const probe_outcome& outcome) {
        const auto& address = resolvers[index].address;
        if (outcome.code == result_code::success) {
            log.report(event_level::info,
                       probe_event{probe_event_kind::answered, {address, outcome.time_ms}});
            further_lines(address, outcome);
        } else if (outcome.code == result_code::stopped) {
            // Cut short by the user, not by the resolver: no verdict on it.
            log.report(event_level::warning, probe_event{probe_event_kind::stopped, {address}});
        } else if (outcome.code == result_code::local_resource_failed) {
            log.report(event_level::error, probe_event{probe_event_kind::unmeasurable,
                                                       {address},
                                                       probe_failure::none,
                                                       {},
                                                       outcome.code});
        } else if (wording == probe_wording::optimise) {
            log.report(event_level::warning, probe_event{probe_event_kind::timed_out, {address}});
        } else {
            log.report(event_level::error, probe_event{probe_event_kind::timed_out, {address}});
        }
        if (outcome.code == result_code::ping_dns_failed && measured_further(outcome)) {
            further_lines(address, outcome);
        }
        // A display may draw the resolver now; a stopped or unmeasurable
        // probe says nothing about it.
        if (job != nullptr && outcome.code != result_code::stopped &&
            outcome.code != result_code::local_resource_failed) {
            measurement measured = resolvers[index];
            take_outcome(measured, outcome);
            job->report_finished(measured_row(measured));
        }
    }

    // The samples (when there were more than the paced queries), the
    // uncached lookups and DoT, as far as they ran.
    void further_lines(const std::string& address, const probe_outcome& outcome) {
        const auto& samples = outcome.samples;
        if (samples.sent > 3) {
            log.report(event_level::info, probe_event{probe_event_kind::sampled,
                                                      {address, samples.answered, samples.sent,
                                                       samples.median_ms, samples.tail_ms}});
        }
        if (outcome.uncached_measured) {
            uncached_lines(address, outcome.uncached);
        }
        if (outcome.dot_measured) {
            dot_line(address, outcome.dot);
        }
    }

    void uncached_lines(const std::string& address, const uncached_figures& figures) {
        const auto mean = static_cast<unsigned>(figures.mean_ms + 0.5);
        if (figures.lost == 0) {
            log.report(event_level::info, probe_event{probe_event_kind::uncached, {address, mean}});
        } else {
            log.report(event_level::info, probe_event{probe_event_kind::uncached_with_loss,
                                                      {address, mean, figures.lost}});
        }
        // Names that exist nowhere have no wildcard to excuse an address;
        // the zone's own names are judged once every resolver is measured
        // (judge_uncached_zone).
        if (figures.nowhere_redirects) {
            log.report(event_level::warning, probe_event{probe_event_kind::redirects, {address}});
        }
    }

    void dot_line(const std::string& address, const dot_figures& figures) {
        if (figures.verified) {
            log.report(event_level::info,
                       probe_event{probe_event_kind::dot_measured,
                                   {address, figures.handshake_ms, figures.first_query_ms,
                                    figures.later_queries_ms}});
        } else {
            const auto& refusal = figures.refusal;
            log.report(event_level::warning, probe_event{probe_event_kind::dot_refused,
                                                         {address},
                                                         refusal.reason,
                                                         refusal.detail,
                                                         refusal.code});
        }
    }

    progress_log& log;
    const std::vector<measurement>& resolvers;
    probe_wording wording;
    const job_control* job;
    std::size_t finished_reported = 0;
    std::size_t reported = 0;
    bool head_announced = false;
};

// `dns_over_tls`: resolvers with a TLS name are also measured over it.
void probe_released(selector_services& services, probe_board& board,
                    const std::vector<measurement>& resolvers, const probing_options& options,
                    bool dns_over_tls, const stub_model& stub) {
    std::unique_lock lock(board.mutex);
    for (;;) {
        board.changed.wait(lock, [&] { return board.taken < board.released || board.closing; });
        if (board.taken >= board.released) {
            return;
        }
        const std::size_t index = board.taken++;
        lock.unlock();
        const stop_signal* stop =
            options.job != nullptr ? &options.job->stop_signal_of_jobs() : nullptr;
        const auto& address = resolvers[index].address;
        resolver_probe probe{address, options.test_domain, stop, {}};
        probe.enough_samples = [&board, &options](const sample_figures& samples) {
            return enough_samples(samples, board, options.samples_before_verdict);
        };
        cached_figures cached;
        auto code = services.ping_dns(probe, cached);
        // A paced query lost among samples that were mostly answered is a
        // loss to price, not a verdict: such a resolver is measured on. Its
        // line still says that the paced queries were not all answered.
        const bool measured_on = measured_further(code, cached.samples);
        // Only a resolver that answered can be ranked, so only it pays for
        // the lookups that have to recurse.
        bool uncached_measured = false;
        uncached_figures uncached;
        if (measured_on && !options.uncached_zone.empty()) {
            const auto uncached_code = services.measure_uncached(
                {address, options.uncached_zone, stop, options.nowhere_tlds}, uncached);
            if (uncached_code == result_code::stopped ||
                uncached_code == result_code::local_resource_failed) {
                code = uncached_code;
            }
            uncached_measured = uncached_code == result_code::success;
        }
        std::optional<bool> tcp;
        if (measured_on && code != result_code::stopped &&
            code != result_code::local_resource_failed) {
            tcp = services.tcp_answers(probe);
        }
        dnssec_state dnssec = dnssec_state::unknown;
        if (measured_on && code != result_code::stopped &&
            code != result_code::local_resource_failed && !options.dnssec_signed.empty() &&
            !options.dnssec_broken.empty()) {
            dnssec =
                services.dnssec_of(address, options.dnssec_signed, options.dnssec_broken, stop);
        }
        bool dot_measured = false;
        dot_figures dot;
        if (measured_on && code != result_code::stopped &&
            code != result_code::local_resource_failed && dns_over_tls &&
            !resolvers[index].tls_name.empty()) {
            const auto dot_code = services.measure_dot(
                {address, resolvers[index].tls_name, options.test_domain, stop}, dot);
            // Whatever became of the TLS side, the plain figures stand: only
            // a stop or this machine's own fault ends the probe.
            if (dot_code == result_code::stopped ||
                dot_code == result_code::local_resource_failed) {
                code = dot_code;
            } else if (dot_code != result_code::success) {
                dot = {false, {probe_failure::none, {}, dot_code}, 0, 0, 0};
            }
            dot_measured = code == result_code::success;
        }
        if (code == result_code::local_resource_failed && resolvers[index].view == not_in_list) {
            // A server in use comes after every resolver of the list, so this
            // machine measured all of those: no route to this one says that
            // it is out of reach (an old server of a link that moved), not
            // that nothing can be measured.
            code = result_code::ping_dns_failed;
        }
        lock.lock();
        board.outcomes[index] = {true,
                                 code,
                                 cached.average_ms,
                                 cached.samples,
                                 uncached_measured,
                                 uncached,
                                 dot_measured,
                                 dot,
                                 tcp,
                                 dnssec};
        if (measured_on && code != result_code::stopped &&
            code != result_code::local_resource_failed &&
            !(uncached_measured && uncached.redirects)) {
            const auto costs = costs_of(board.outcomes[index]);
            const double figure = expected_figure({costs, costs}, stub);
            if (figure < board.leader_ms.load()) {
                board.leader_ms.store(figure);
            }
        }
        ++board.finished;
        board.local_fault = board.local_fault || code == result_code::local_resource_failed;
        --board.running;
        board.changed.notify_all();
    }
}

} // namespace

std::size_t resolvers_to_measure(const dns_list& list, const std::vector<std::string>& in_use,
                                 bool ipv6_reachable) {
    discarding_log quiet;
    const auto resolvers = list_in_order(list, in_use, ipv6_reachable, quiet);
    const auto listed = static_cast<std::size_t>(
        std::count_if(resolvers.begin(), resolvers.end(),
                      [](const measurement& entry) { return entry.view != not_in_list; }));
    return resolvers.size() - listed + std::min(listed, max_measured_resolvers);
}

std::vector<std::string> servers_in_use(selector_services& services, progress_log& log) {
    std::vector<adapter_info> adapters;
    discarding_log quiet;
    if (const auto code = services.list_switchable_adapters(adapters, quiet);
        code != result_code::success) {
        log.report(
            event_level::warning,
            probe_event{probe_event_kind::in_use_unreadable, {}, probe_failure::none, {}, code});
        return {};
    }
    std::vector<std::string> servers;
    if (!adapters.empty()) {
        const auto& info = adapters.front();
        for (const auto* server : {&info.dns_1, &info.dns_2, &info.dns6_1, &info.dns6_2}) {
            if (!server->empty()) {
                servers.push_back(*server);
            }
        }
    }
    return servers;
}

measurements measure_resolvers(selector_services& services, progress_log& log, const dns_list& list,
                               const probing_options& options, probe_wording wording,
                               const std::vector<std::string>& in_use) {
    measurements result;
    result.resolvers = list_in_order(list, in_use, services.ipv6_reachable(), log);
    auto& resolvers = result.resolvers;
    if (resolvers.empty()) {
        return result;
    }
    const auto listed = static_cast<std::size_t>(
        std::count_if(resolvers.begin(), resolvers.end(),
                      [](const measurement& entry) { return entry.view != not_in_list; }));
    if (listed > max_measured_resolvers) {
        log.report(event_level::warning,
                   probe_event{probe_event_kind::over_the_limit, {listed, max_measured_resolvers}});
        // The servers in use come after the list's entries and stay.
        resolvers.erase(resolvers.begin() + static_cast<std::ptrdiff_t>(max_measured_resolvers),
                        resolvers.begin() + static_cast<std::ptrdiff_t>(listed));
    }
    const auto stop_requested = [&] {
        return options.job != nullptr && options.job->stop_requested();
    };
    const std::size_t parallel =
        std::clamp(options.parallel, settings::min_probe_parallel, settings::max_probe_parallel);
    const std::uint32_t spacing_ms =
        parallel > 1 ? probe_pace_ms / static_cast<std::uint32_t>(parallel) : 0;

    // DoT is measured only where the system resolver could use it; the list
    // offering it elsewhere is said once.
    bool dns_over_tls = false;
    if (std::any_of(resolvers.begin(), resolvers.end(),
                    [](const measurement& entry) { return !entry.tls_name.empty(); })) {
        auto unavailable = services.dns_over_tls_unavailable();
        dns_over_tls = !unavailable;
        if (!dns_over_tls) {
            log.report(event_level::info, std::move(*unavailable));
        }
    }

    result.stub = services.stub_resolver();
    probe_board board;
    board.outcomes.resize(resolvers.size());
    ordered_lines lines(log, resolvers, wording, options.job);
    if (options.job != nullptr) {
        options.job->report(job_step::measuring, 0, resolvers.size());
    }
    std::vector<std::thread> probing;
    const std::size_t thread_count = std::min(parallel, resolvers.size());
    try {
        for (std::size_t i = 0; i < thread_count; ++i) {
            probing.emplace_back([&] {
                probe_released(services, board, resolvers, options, dns_over_tls, result.stub);
            });
        }
    } catch (const std::system_error& error) {
        // Fewer threads would still measure, but at another pace than asked;
        // a machine that cannot start a thread is not measured on at all.
        log.report(event_level::error,
                   probe_event{probe_event_kind::thread_start_failed,
                               {},
                               error.code() == std::errc::resource_unavailable_try_again
                                   ? probe_failure::no_more_threads
                                   : probe_failure::thread_refused,
                               error.what()});
        std::lock_guard lock(board.mutex);
        board.local_fault = true;
    }
    const auto local_fault_seen = [&] {
        std::lock_guard lock(board.mutex);
        return board.local_fault;
    };

    std::uint32_t last_start = 0;
    for (std::size_t index = 0; index < resolvers.size(); ++index) {
        lines.pump(board, [&] { return board.running < parallel || board.local_fault; });
        if (local_fault_seen()) {
            break;
        }
        if (index != 0 && spacing_ms != 0) {
            const std::uint32_t since = services.tick_count() - last_start;
            if (since < spacing_ms) {
                services.sleep_ms(spacing_ms - since);
            }
        }
        if (stop_requested()) {
            result.stopped = true;
            break;
        }
        lines.before_start(index);
        {
            std::lock_guard lock(board.mutex);
            ++board.running;
            board.released = index + 1;
        }
        board.changed.notify_all();
        last_start = services.tick_count();
    }
    {
        std::lock_guard lock(board.mutex);
        board.closing = true;
    }
    board.changed.notify_all();
    lines.pump(board, [&] { return lines.reported_count() >= board.released; });
    for (auto& thread : probing) {
        thread.join();
    }

    resolvers.resize(board.released);
    for (std::size_t i = 0; i < resolvers.size(); ++i) {
        take_outcome(resolvers[i], board.outcomes[i]);
    }
    result.stopped = result.stopped || stop_requested();
    result.local_fault = local_fault_seen();
    return result;
}

} // namespace workflows
