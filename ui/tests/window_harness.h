#pragma once

#include "app/ui_notifyer.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/list.h"
#include "ui/ui.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace window_testing {

// A selector whose every operation waits until the test lets one through,
// so a test can look at the window while an operation is running. It
// answers with the codes and rows the test gave it.
// A resolver row as the list shows it: address, uptime and cached time. As
// the ranking makes them, a time ("12ms") means the queries were answered.
inline dns_info shown_row(std::string vip, std::string uptime, std::string ping_text) {
    dns_info row;
    row.vip = std::move(vip);
    row.uptime = std::move(uptime);
    row.answered = ping_text.ends_with("ms");
    row.ping_text = std::move(ping_text);
    return row;
}

class gated_notifier : public ui_notifyer {
public:
    result_code init() override;
    result_code auto_done(auto_done_result_data* result) override;
    result_code freshen_dns(freshen_dns_info_result_data* result) override;
    result_code freshen_adapter(freshen_adapter_info_result_data* result) override;
    result_code switch_adapter_dns(adapter_key key, const std::string& dns, bool force) override;
    result_code switch_adapter_dns(adapter_key key, const std::string& dns,
                                   const std::string& tls_name, bool force) override;
    result_code restore_adapter_dns(adapter_key key) override;

    // Lets `count` operations (waiting now or later) return.
    void release(int count = 1);
    // Operations called so far, by name, in order.
    std::vector<std::string> calls() const;
    std::size_t call_count(const std::string& name) const;

    // What the operations answer; set before they run.
    result_code code = result_code::success;
    result_code init_code = result_code::success;
    std::string elapsed = "5321ms";
    std::vector<dns_info> dns_rows;
    std::vector<adapter_row> adapter_rows;
    adapter_key switched_key = 0;
    std::string switched_dns;
    bool switched_force = false;
    std::string switched_tls_name;
    adapter_key restored_key = 0;
    // The window's questions when it closes: the stop request it makes and
    // whether a write is under way (the test says so).
    std::atomic<bool> stop_requested{false};
    std::atomic<bool> writing{false};

private:
    // Reads `answer` only once the call is let through, so a test may set it
    // while the call waits.
    result_code pass(const std::string& name, const result_code& answer);

    mutable std::mutex mutex;
    std::condition_variable released;
    int permits = 0;
    std::vector<std::string> names;
};

// A window under SDL's dummy video driver with a gated selector. Both live
// until the process ends, like the real ones: a worker thread may still be
// returning from its last post when a test is over.
struct live_window {
    ui* window = nullptr;
    gated_notifier* notifier = nullptr;
};
// With `texts`, the window speaks them (they must live to the process's end).
live_window open_window(const words::catalogue* texts = nullptr);
// An open window whose init has been let through and whose buttons are on.
live_window ready_window();

// Runs the window's events and posted closures until `done` holds; false
// after a few seconds without it.
bool pump_until(ui& w, const std::function<bool()>& done);
// Runs whatever is due now.
void pump_briefly(ui& w, std::chrono::milliseconds how_long = std::chrono::milliseconds(30));

struct line {
    std::string text;
    std::uint32_t colour = 0;
    bool operator==(const line&) const = default;
};
std::vector<line> log_lines(const ui& w);
// The four operation buttons' states: "1111" when all are enabled.
std::string button_states(const ui& w);
// A click on a control, as a mouse press and release on it make one: a
// button runs its action (if enabled), a list row becomes the selection.
void click(toolkit::control* target);
// A key pressed with `modifiers` held, as the window's own event queue hands
// it over (Ctrl+F5 is key_press(w, SDLK_F5, KMOD_LCTRL)).
SDL_Event key_press(const ui& w, SDL_Keycode key, Uint16 modifiers);

// The build's English catalogue, read once; it lives to the process's end.
const words::catalogue& english_catalogue();

} // namespace window_testing
