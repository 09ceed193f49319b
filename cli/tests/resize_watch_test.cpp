#include "cli/resize_watch.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

bool eventually(const std::atomic<int>& count, int at_least) {
    for (int i = 0; i < 500 && count.load() < at_least; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    return count.load() >= at_least;
}

// A SIGWINCH reaches the callback on the watch's own thread; once the watch
// is gone the signal's previous disposition is back and nothing is called.
TEST(resize_watch, calls_back_after_each_resize_until_destroyed) {
    std::atomic<int> resizes = 0;
    std::thread::id called_on;
    {
        resize_watch watch([&] {
            called_on = std::this_thread::get_id();
            ++resizes;
        });
        ASSERT_TRUE(watch.watching());
        std::raise(SIGWINCH);
        ASSERT_TRUE(eventually(resizes, 1));
        std::raise(SIGWINCH);
        ASSERT_TRUE(eventually(resizes, 2));
        EXPECT_NE(called_on, std::this_thread::get_id());
    }
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGWINCH, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    const int before = resizes.load();
    std::raise(SIGWINCH); // ignored by default
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(resizes.load(), before);
}

} // namespace
