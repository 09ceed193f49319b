#include "core/stop_signal.h"

#include <chrono>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(stop_signal, a_stop_ends_a_sleep_at_once_and_every_later_one) {
    stop_signal stop;
    ASSERT_GE(stop.descriptor(), 0);
    EXPECT_TRUE(stop.sleep_for(1ms)); // nothing asked yet: the sleep runs out

    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        stop.request();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(stop.sleep_for(60s));
    stopper.join();
    // Not a speed figure: a sleep that ignored the stop would take a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);

    EXPECT_TRUE(stop.requested());
    EXPECT_FALSE(stop.sleep_for(60s));
    // The descriptor stays readable for every waiter that polls it later.
    for (int waiter = 0; waiter < 2; ++waiter) {
        pollfd wait{stop.descriptor(), POLLIN, 0};
        EXPECT_EQ(::poll(&wait, 1, 0), 1);
    }
}

} // namespace
