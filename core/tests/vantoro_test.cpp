/*
 * Drives the selector through its interface with scripted services in place of the machine's. Log
 * lines and service calls land in one journal, so the first and last entries show what an
 * operation began with and what it finally wrote.
 */
#include "core/vantoro.h"
#include "workflows/tests/scripted_services.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The window and the CLI reach the selector only through ui_notifyer; each
// slot must run its workflow on the attached services and log.
TEST(vantoro, every_slot_runs_its_workflow_on_the_attached_services_and_log) {
    journal entries;
    journal_log log(entries);
    scripted_services services(entries);
    services.list = {{"v", {{"10.0.0.1", ""}, {"10.0.0.2", ""}}}};
    services.ping_times = {{"10.0.0.1", 7}, {"10.0.0.2", 3}};
    services.adapters = {make_adapter(5, 2, "eth", false, "10.0.0.9", "")};

    // The selector outlives this test but keeps pointers to the local log and services, so later
    // users in the same process must attach their own first.
    auto* selector = vantoro::instance();
    ASSERT_EQ(selector, vantoro::instance());
    selector->attach_log(log);
    selector->attach_services(services);
    ui_notifyer* notifier = selector;

    EXPECT_EQ(notifier->init(), result_code::success);
    EXPECT_TRUE(entries.empty());

    std::string elapsed;
    EXPECT_EQ(notifier->auto_done(elapsed), result_code::success);
    EXPECT_EQ(elapsed, "10ms");
    EXPECT_EQ(entries.front(), "I 开始自动优化DNS...");
    EXPECT_EQ(entries.back(), "> set 5 [10.0.0.2] [10.0.0.1]");

    freshen_dns_info_result_data dns;
    EXPECT_EQ(notifier->freshen_dns(&dns), result_code::success);
    ASSERT_EQ(dns.rows.size(), 2u);
    EXPECT_EQ(dns.rows.front().vip, "10.0.0.2");

    freshen_adapter_info_result_data adapters;
    EXPECT_EQ(notifier->freshen_adapter(&adapters), result_code::success);
    EXPECT_EQ(adapters.rows, (std::vector<adapter_row>{{5u, "eth", "10.0.0.9", ""}}));

    EXPECT_EQ(notifier->switch_adapter_dns(5u, "10.0.0.1"), result_code::success);
    EXPECT_EQ(entries.back(), "> set 5 [10.0.0.1] [10.0.0.9]");

    EXPECT_EQ(notifier->restore_adapter_dns(5u), result_code::success);
    EXPECT_EQ(entries.back(), "> restore 5");
}

} // namespace
