#include "dnslist/listd/connection_table.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using clock_type = connection_table::clock;

// A table of room 16 (crowded at 14) whose ended connections are recorded,
// on a clock the test moves.
class table_fixture : public ::testing::Test {
protected:
    table_fixture()
        : table({16, 5000ms}, [this](int descriptor) { ended.push_back(descriptor); }) {}

    connection_table::entry* open(int descriptor) { return table.opened(descriptor, now); }

    clock_type::time_point now{};
    std::vector<int> ended;
    connection_table table;
};

TEST_F(table_fixture, a_connection_waits_for_a_request_no_longer_than_its_limit) {
    connection_table::entry* idle = open(1);
    connection_table::entry* served = open(2);
    now += 1s;
    table.answering(served);
    EXPECT_EQ(table.end_overdue(now), clock_type::time_point{} + 5s);

    // An answer under way is never overdue; its wait starts again when done.
    now += 4s;
    EXPECT_EQ(table.end_overdue(now), std::nullopt);
    EXPECT_EQ(ended, std::vector<int>{1});
    now += 10s;
    EXPECT_EQ(table.end_overdue(now), std::nullopt);
    table.answered(served, now);
    now += 4999ms;
    EXPECT_EQ(table.end_overdue(now), now + 1ms);
    now += 1ms;
    table.end_overdue(now);
    EXPECT_EQ(ended, (std::vector<int>{1, 2}));

    // Ended connections count until their server has closed them.
    EXPECT_EQ(table.size(), 2u);
    table.closed(idle);
    table.closed(served);
    EXPECT_EQ(table.size(), 0u);
}

TEST_F(table_fixture, a_crowded_table_ends_the_longest_waiting_connections_first) {
    ASSERT_EQ(table.crowded_at(), 14u);
    std::vector<connection_table::entry*> opened;
    for (int descriptor = 1; descriptor <= 14; ++descriptor) {
        opened.push_back(open(descriptor));
        now += 10ms;
    }
    EXPECT_TRUE(ended.empty());
    // 2 and 3 are answering; 1 answered a moment ago and waits again, now
    // behind all the others.
    table.answering(opened[0]);
    table.answering(opened[1]);
    table.answering(opened[2]);
    table.answered(opened[0], now);

    open(15);
    open(16);
    open(17);
    EXPECT_EQ(ended, (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(table.size(), 17u);
}

TEST_F(table_fixture, a_new_connection_never_makes_room_for_itself) {
    std::vector<connection_table::entry*> opened;
    for (int descriptor = 1; descriptor <= 14; ++descriptor) {
        opened.push_back(open(descriptor));
        table.answering(opened.back());
    }
    // Every other connection is answering: the table grows past crowded.
    open(15);
    EXPECT_TRUE(ended.empty());
    // Once an answer is done, that connection waits too, behind 15.
    table.answered(opened[6], now);
    open(16);
    EXPECT_EQ(ended, (std::vector<int>{15, 7}));
}

TEST_F(table_fixture, once_stopping_no_connection_is_kept_waiting) {
    connection_table::entry* idle = open(1);
    connection_table::entry* busy = open(2);
    table.answering(busy);
    table.end_waiting_ones();
    EXPECT_EQ(ended, std::vector<int>{1});
    table.answered(busy, now);
    open(3);
    EXPECT_EQ(ended, (std::vector<int>{1, 2, 3}));
    // A request that was already read when its connection was ended is
    // still answered, and its end changes nothing.
    table.answering(idle);
    table.answered(idle, now);
    EXPECT_EQ(ended, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(table.size(), 3u);
}

} // namespace
