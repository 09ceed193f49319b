#include "testing/scripted_services.h"
#include "workflows/selector_workflows.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> log_lines(const journal& entries) {
    std::vector<std::string> lines;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(lines),
                 [](const std::string& e) { return !e.starts_with("> "); });
    return lines;
}

std::size_t count_of(const journal& entries, const std::string& entry) {
    return static_cast<std::size_t>(std::count(entries.begin(), entries.end(), entry));
}

class side_by_side_test : public ::testing::Test {
protected:
    void SetUp() override {
        // No servers in use: only the list races here.
        services.adapters = {make_adapter(7, 3, "eth-busy", false, "", "")};
        // Seven resolvers in two views, two of them silent (one per view, so
        // that the failure times of the rows are fixed).
        services.list = {
            {"north", {{"10.0.0.1", "91%"}, {"10.0.0.2", "92%"}, {"10.0.0.3", "93%"}}},
            {"south",
             {{"10.0.0.4", "94%"}, {"10.0.0.5", "95%"}, {"10.0.0.6", "96%"}, {"10.0.0.7", "97%"}}}};
        services.ping_times = {{"10.0.0.1", 40},
                               {"10.0.0.2", 7},
                               {"10.0.0.4", 25},
                               {"10.0.0.5", 12},
                               {"10.0.0.7", 60}};
        silent = {"10.0.0.3", "10.0.0.6"};
        probing.test_domain = "probe.lab";
        use_new_job();
        // One at a time probes in the list's order.
        order = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4",
                 "10.0.0.5", "10.0.0.6", "10.0.0.7"};
        ASSERT_EQ(workflows::freshen_dns(services, log, probing, one_at_a_time),
                  result_code::success);
        ASSERT_EQ(services.probed, order);
        entries.clear();
        services.probed.clear();
        services.test_domains_seen.clear();
        services.stop_flags_seen.clear();
    }

    // Later resolvers finish first: the list order reversed within every
    // group of `parallel`, which is as far as completions can overtake.
    void finish_out_of_order(std::size_t parallel) {
        services.completion_order.clear();
        for (std::size_t group = 0; group < order.size(); group += parallel) {
            const auto end = std::min(order.size(), group + parallel);
            for (std::size_t i = end; i > group; --i) {
                services.completion_order.push_back(order[i - 1]);
            }
        }
    }

    // What one at a time logs for every resolver, in list order.
    std::vector<std::string> probe_lines(const char* starting, const char* silent_level) const {
        std::vector<std::string> lines;
        for (const auto& address : order) {
            lines.push_back(std::string("I ") + starting + " [" + address + "]...");
            if (silent.count(address) != 0) {
                lines.push_back(std::string(silent_level) + "ping [" + address + "] 超时");
            } else {
                lines.push_back("I ping [" + address + "]-->[" +
                                std::to_string(services.ping_times.at(address)) + "ms]");
                lines.push_back("I ping [" + address + "] 未缓存域名-->[0ms]");
            }
        }
        return lines;
    }

    journal entries;
    journal_log log{entries};
    scripted_services services{entries};
    workflows::probing_options probing;
    // A stop is final for a job_control, as for the process it serves: every
    // case that stops gets a new one.
    void use_new_job() {
        job = std::make_unique<workflows::job_control>();
        probing.job = job.get();
        services.stopper = job.get();
    }

    std::unique_ptr<workflows::job_control> job;
    std::set<std::string> silent;
    std::vector<std::string> order;
    freshen_dns_info_result_data one_at_a_time;
};

TEST_F(side_by_side_test, refresh_logs_and_rows_read_as_one_at_a_time_whatever_finishes_first) {
    for (const unsigned parallel : {2u, 3u, 7u, 64u}) {
        SCOPED_TRACE("parallel " + std::to_string(parallel));
        entries.clear();
        services.probed.clear();
        services.most_at_once = 0;
        services.hold_until_running = parallel;
        finish_out_of_order(parallel);
        probing.parallel = parallel;
        freshen_dns_info_result_data result;

        ASSERT_EQ(workflows::freshen_dns(services, log, probing, result), result_code::success);

        std::vector<std::string> expected = {"I 正在刷新DNS列表...",
                                             "I 获取到[7个]DNS信息, 开始测速..."};
        const auto probes = probe_lines("正在ping", "E ");
        expected.insert(expected.end(), probes.begin(), probes.end());
        EXPECT_EQ(log_lines(entries), expected);
        EXPECT_EQ(result.rows, one_at_a_time.rows);
        EXPECT_EQ(services.probed.size(), order.size());
        EXPECT_EQ(services.most_at_once, std::min<std::size_t>(parallel, order.size()));
    }
}

// Starts are spread over the pace of a resolver's queries: with probes that
// take no time on the scripted clock, one gap before each start but the
// first; one at a time needs none.
TEST_F(side_by_side_test, starts_are_spread_over_the_pace_of_the_queries) {
    for (auto& [address, time] : services.ping_times) {
        time = 0;
    }
    for (const auto& address : silent) {
        services.ping_times[address] = 0;
    }
    for (const unsigned parallel : {1u, 2u, 3u, 7u, 64u}) {
        SCOPED_TRACE("parallel " + std::to_string(parallel));
        entries.clear();
        probing.parallel = parallel;
        freshen_dns_info_result_data result;
        ASSERT_EQ(workflows::freshen_dns(services, log, probing, result), result_code::success);
        std::size_t sleeps = 0;
        for (const auto& entry : entries) {
            if (entry.starts_with("> sleep ")) {
                EXPECT_EQ(entry, "> sleep " + std::to_string(1000 / parallel));
                ++sleeps;
            }
        }
        EXPECT_EQ(sleeps, parallel == 1 ? 0 : order.size() - 1);
    }
}

TEST_F(side_by_side_test, the_one_click_job_chooses_the_same_pair_side_by_side) {
    for (const unsigned parallel : {1u, 4u, 7u}) {
        SCOPED_TRACE("parallel " + std::to_string(parallel));
        entries.clear();
        services.most_at_once = 0;
        services.hold_until_running = parallel;
        finish_out_of_order(parallel);
        probing.parallel = parallel;
        auto_done_result_data result;

        ASSERT_EQ(workflows::auto_done(services, log, probing, result), result_code::success);

        std::vector<std::string> expected = {"I 开始自动优化DNS...",
                                             "I 获取到[7个]DNS，开始测速..."};
        const auto probes = probe_lines("正在测速", "W ");
        expected.insert(expected.end(), probes.begin(), probes.end());
        expected.push_back("I 正在选择最优DNS...");
        expected.push_back("I 最优DNS为[10.0.0.2]...");
        expected.push_back("I 最优备用DNS为[10.0.0.5]...");
        auto lines = log_lines(entries);
        lines.resize(std::min(lines.size(), expected.size()));
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(entries.back(), "> set 7 [10.0.0.2] [10.0.0.5]");
        EXPECT_EQ(services.most_at_once, parallel);
    }
}

TEST_F(side_by_side_test, every_probe_gets_the_test_domain_and_the_stop_flag) {
    probing.parallel = 3;
    freshen_dns_info_result_data result;
    ASSERT_EQ(workflows::freshen_dns(services, log, probing, result), result_code::success);
    ASSERT_EQ(services.test_domains_seen.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(services.test_domains_seen[i], "probe.lab");
        EXPECT_EQ(services.stop_flags_seen[i], &job->stop_signal_of_jobs());
    }
}

// A stop while probes run: the running ones end, no other starts, the lines
// of those that ran keep their order, and the job writes nothing. At the stop
// every slot is taken by a probe that cannot finish before it (the first
// `parallel - 1` resolvers wait for one that never starts), so no further
// start can slip in before the stop is seen.
TEST_F(side_by_side_test, a_stop_in_the_middle_ends_the_running_probes_and_starts_no_more) {
    const struct {
        unsigned parallel;
        std::size_t stopping; // the resolver whose start brings the stop
    } cases[] = {{1, 1}, {2, 2}, {4, 5}};
    for (const auto& row : cases) {
        for (const bool one_click : {false, true}) {
            SCOPED_TRACE("parallel " + std::to_string(row.parallel) +
                         (one_click ? " one-click job" : " refresh"));
            entries.clear();
            services.probed.clear();
            use_new_job();
            probing.parallel = row.parallel;
            services.completion_order = {order[row.stopping + 1]};
            for (std::size_t i = 0; i + 1 < row.parallel; ++i) {
                services.completion_order.push_back(order[i]);
            }
            services.stop_at = order[row.stopping];

            freshen_dns_info_result_data refreshed;
            auto_done_result_data done;
            const auto code = one_click ? workflows::auto_done(services, log, probing, done)
                                        : workflows::freshen_dns(services, log, probing, refreshed);

            const std::vector<std::string> started(order.begin(), order.begin() + row.stopping + 1);
            EXPECT_EQ(std::set(services.probed.begin(), services.probed.end()),
                      std::set(started.begin(), started.end()));
            for (std::size_t i = 0; i < started.size(); ++i) {
                const bool stopped = i == row.stopping || i + 1 < row.parallel;
                EXPECT_EQ(count_of(entries, "> stopped " + started[i]), stopped ? 1u : 0u)
                    << started[i];
            }
            std::vector<std::string> probe_log;
            for (const auto& line : log_lines(entries)) {
                // The starting and the result line of each probe.
                if (line.find("[10.0.0.") != std::string::npos &&
                    line.find("未缓存域名") == std::string::npos) {
                    probe_log.push_back(line);
                }
            }
            ASSERT_EQ(probe_log.size(), 2 * started.size());
            for (std::size_t i = 0; i < started.size(); ++i) {
                EXPECT_TRUE(probe_log[2 * i].ends_with("[" + started[i] + "]..."))
                    << probe_log[2 * i];
                EXPECT_TRUE(probe_log[2 * i + 1].find("ping [" + started[i] + "]") !=
                            std::string::npos)
                    << probe_log[2 * i + 1];
            }
            // A stopped probe says so; it is no verdict on the resolver.
            EXPECT_EQ(probe_log.back(), "W ping [" + order[row.stopping] + "] 已停止");
            if (row.parallel > 1) {
                EXPECT_EQ(probe_log[1], "W ping [" + order[0] + "] 已停止");
            } else {
                // One at a time, the first resolver finished before the stop.
                EXPECT_EQ(probe_log[1], probe_lines(one_click ? "正在测速" : "正在ping",
                                                    one_click ? "W " : "E ")[1]);
            }
            EXPECT_EQ(code, result_code::stopped);
            if (one_click) {
                // Only the reading of the servers in use, before the race:
                // the adapters are never read for a write.
                EXPECT_EQ(count_of(entries, "> list adapters"), 1u);
                EXPECT_EQ(count_of(entries, "I 正在选择最优DNS..."), 0u);
            } else {
                EXPECT_EQ(refreshed.rows.size(), started.size());
            }
        }
    }
}

} // namespace

// A display that keeps what the job reports.
struct recording_progress : workflows::job_progress {
    void progressed(workflows::job_step, std::size_t done_, std::size_t) override { done = done_; }
    void resolver_finished(const dns_info& row) override {
        rows.push_back(row);
        counted_before.push_back(done);
    }
    std::size_t done = 0;
    std::vector<dns_info> rows;
    std::vector<std::size_t> counted_before;
};

// Each resolver's row reaches the display as its probe finishes, in list
// order whatever finishes first, after the count that includes it, and is
// the row the refresh hands back (unranked: the refresh ranks only at its end).
TEST_F(side_by_side_test, every_finished_resolver_reaches_the_display_with_its_row) {
    for (const unsigned parallel : {1u, 3u, 64u}) {
        SCOPED_TRACE("parallel " + std::to_string(parallel));
        use_new_job();
        recording_progress display;
        job->attach_progress(display);
        services.hold_until_running = parallel;
        finish_out_of_order(parallel);
        probing.parallel = parallel;
        freshen_dns_info_result_data result;
        ASSERT_EQ(workflows::freshen_dns(services, log, probing, result), result_code::success);

        ASSERT_EQ(display.rows.size(), order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            SCOPED_TRACE(order[i]);
            EXPECT_EQ(display.rows[i].vip, order[i]);
            EXPECT_GE(display.counted_before[i], i + 1);
            const auto final_row =
                std::find_if(result.rows.begin(), result.rows.end(),
                             [&](const dns_info& r) { return r.vip == order[i]; });
            ASSERT_NE(final_row, result.rows.end());
            EXPECT_EQ(display.rows[i], *final_row);
        }
    }
}
