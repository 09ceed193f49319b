// How the window keeps up with its log.
//
// 1. Lines: 10,000 lines logged one after another; for each, the time from
//    log_info to the line being appended, laid out and painted. Medians of
//    the first and the last 500 lines, and their ratio (the cost of a line
//    must not grow with the log).
// 2. Clicks under a flood: a worker logs 10,000 lines as fast as it can
//    while clicks on the minimise button arrive every 100 ms (a button that
//    is never disabled, so every click counts); for each click, the time
//    from the mouse release being queued to the button's action running on
//    the UI thread.
//
// Runs under SDL's dummy video driver unless SDL_VIDEODRIVER or DISPLAY say
// otherwise (under Xvfb the paint includes the blit to the X server).
// usage: window-bench
#include "ui/tests/window_harness.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using clock_type = std::chrono::steady_clock;
using namespace window_testing;

namespace {

double median_ms(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double percentile_ms(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    if (values.empty()) {
        return 0.0;
    }
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[index];
}

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// A selector whose one-click job returns at once.
class quick_notifier : public gated_notifier {
public:
    result_code auto_done(auto_done_result_data* result) override {
        result->elapsed = "1ms";
        return result_code::success;
    }
};

// When a button's action ran on the UI thread.
struct click_times {
    std::atomic<clock_type::rep> clicked_at{0};
    std::atomic<int> clicks{0};
};

// Wraps the button's own action so that each run is noted first.
void time_clicks(toolkit::button& button, click_times& times) {
    button.on_click = [&times, action = std::move(button.on_click)] {
        times.clicked_at.store(clock_type::now().time_since_epoch().count());
        ++times.clicks;
        action();
    };
}

void push_click(const ui& w, int x, int y) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(w.sdl_window());
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
}

} // namespace

int main() {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("SDL_VIDEODRIVER") == nullptr) {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    constexpr int lines = 10000;
    constexpr int window = 500;

    // 1. One line at a time.
    {
        ui& w = *new ui();
        auto& n = *new gated_notifier();
        n.release(1);
        std::string error;
        if (w.create_main_window(&n, error) != ui::creation::created) {
            std::fprintf(stderr, "no window: %s\n", error.c_str());
            return 1;
        }
        w.show();
        pump_until(w, [&] { return button_states(w) == "1111"; });
        std::vector<double> each;
        each.reserve(lines);
        for (int i = 0; i < lines; ++i) {
            const auto start = clock_type::now();
            w.log_info("正在ping [127.0.0.%d]...", i % 250);
            pump_until(w, [&] { return w.log_list->count() == static_cast<std::size_t>(i + 1); });
            each.push_back(ms_since(start));
        }
        const double first = median_ms({each.begin(), each.begin() + window});
        const double last = median_ms({each.end() - window, each.end()});
        std::printf("lines: %d appended, median per line: first %d %.3f ms, last %d %.3f ms, "
                    "ratio %.2f, p99 %.3f ms\n",
                    lines, window, first, window, last, last / first, percentile_ms(each, 0.99));
    }

    // 2. Clicks while a worker floods the log.
    {
        ui& w = *new ui();
        auto& times = *new click_times();
        auto& n = *new quick_notifier();
        n.release(1);
        std::string error;
        if (w.create_main_window(&n, error) != ui::creation::created) {
            std::fprintf(stderr, "no window: %s\n", error.c_str());
            return 1;
        }
        w.show();
        pump_until(w, [&] { return button_states(w) == "1111"; });
        w.update_now();
        time_clicks(*w.min_btn, times);
        const toolkit::rect& button = w.min_btn->position();
        const int x = (button.left + button.right) / 2;
        const int y = (button.top + button.bottom) / 2;

        std::atomic<bool> flood_done{false};
        std::vector<double> latencies;
        std::vector<double> quiet;
        auto clicks = [&](int count, std::vector<double>& into) {
            for (int click = 0; click < count; ++click) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const int before = times.clicks.load();
                const auto sent = clock_type::now();
                push_click(w, x, y);
                const auto deadline = sent + std::chrono::seconds(5);
                while (times.clicks.load() == before && clock_type::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                if (times.clicks.load() == before) {
                    into.push_back(5000.0);
                    continue;
                }
                const auto started =
                    clock_type::time_point(clock_type::duration(times.clicked_at.load()));
                into.push_back(std::chrono::duration<double, std::milli>(started - sent).count());
            }
        };
        std::thread driver([&] {
            // The reference: the same clicks on a quiet window.
            clicks(10, quiet);
            std::thread flood([&] {
                for (int i = 0; i < lines; ++i) {
                    w.log_info("ping [127.0.0.%d]-->[%dms]", i % 250, i % 97);
                }
                flood_done = true;
            });
            clicks(30, latencies);
            flood.join();
            w.run_on_ui_thread([&w] { w.quit(0); });
        });
        w.toolkit::window::run();
        driver.join();
        std::printf(
            "clicks on a quiet window: %zu clicks, handled after median %.2f ms, max %.2f ms\n",
            quiet.size(), median_ms(quiet), *std::max_element(quiet.begin(), quiet.end()));
        std::printf("clicks under a flood of %d lines: %zu clicks, handled after median %.2f ms, "
                    "p90 %.2f ms, max %.2f ms (flood finished posting: %s; lines shown when done: "
                    "%zu)\n",
                    lines, latencies.size(), median_ms(latencies), percentile_ms(latencies, 0.9),
                    *std::max_element(latencies.begin(), latencies.end()),
                    flood_done ? "yes" : "no", w.log_list->count());
    }
    return 0;
}
