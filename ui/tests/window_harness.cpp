/*
 * Drives a real window against operations that block until the test releases them. Each
 * gated_notifier operation goes through pass, which notes the call, waits for a permit and then
 * gives the prepared answer. One mutex guards the permits, the call names and the recorded
 * arguments. Meanwhile the test's thread pumps the window's events with pump_until and reads its
 * state through the small helpers at the end.
 */
#include "ui/tests/window_harness.h"

#include <SDL.h>
#include <algorithm>
#include <cstdlib>

namespace window_testing {

// The name is noted before the wait, so calls() already lists an operation that is still blocked.
// Permits are counted: release(2) ahead of time lets the next two calls through without waiting.
// The wait gives up the mutex, which is what lets release and calls in.
result_code gated_notifier::pass(const std::string& name, const result_code& answer) {
    std::unique_lock lock(mutex);
    names.push_back(name);
    released.wait(lock, [this] { return permits > 0; });
    --permits;
    return answer;
}

result_code gated_notifier::init() {
    return pass("init", init_code);
}

result_code gated_notifier::auto_done(auto_done_result_data* result) {
    const result_code answer = pass("auto_done", code);
    // Tests the copy pass returned, not `code`, so the rows and the returned code agree even if
    // the test changes `code` afterwards.
    if (answer == result_code::success) {
        result->elapsed = elapsed;
        result->rows = dns_rows;
    }
    return answer;
}

result_code gated_notifier::freshen_dns(freshen_dns_info_result_data* result) {
    const result_code answer = pass("freshen_dns", code);
    // Set whatever the answer is, while auto_done and freshen_adapter set it only on success.
    result->elapsed = elapsed;
    if (answer == result_code::success) {
        result->rows = dns_rows;
    }
    return answer;
}

result_code gated_notifier::freshen_adapter(freshen_adapter_info_result_data* result) {
    const result_code answer = pass("freshen_adapter", code);
    if (answer == result_code::success) {
        result->elapsed = elapsed;
        result->rows = adapter_rows;
    }
    return answer;
}

result_code gated_notifier::switch_adapter_dns(adapter_key key, const std::string& dns,
                                               bool force) {
    {
        // The inner scope must end before pass, which locks the same non-recursive mutex and would
        // otherwise deadlock. Recording first lets a test check the arguments while the call is
        // still held.
        std::lock_guard lock(mutex);
        switched_key = key;
        switched_dns = dns;
        switched_force = force;
        // Keeps a name from an earlier switch from being taken for this one's.
        switched_tls_name.clear();
    }
    return pass("switch_adapter_dns", code);
}

result_code gated_notifier::switch_adapter_dns(adapter_key key, const std::string& dns,
                                               const std::string& tls_name, bool force) {
    {
        std::lock_guard lock(mutex);
        switched_key = key;
        switched_dns = dns;
        switched_force = force;
        switched_tls_name = tls_name;
    }
    // Both overloads are noted under the same name, so call_count adds them together.
    return pass("switch_adapter_dns", code);
}

result_code gated_notifier::restore_adapter_dns(adapter_key key) {
    {
        std::lock_guard lock(mutex);
        restored_key = key;
    }
    return pass("restore_adapter_dns", code);
}

void gated_notifier::release(int count) {
    {
        std::lock_guard lock(mutex);
        permits += count;
    }
    // One release may add several permits, so every waiter is woken; those that find none left go
    // back to waiting.
    released.notify_all();
}

std::vector<std::string> gated_notifier::calls() const {
    std::lock_guard lock(mutex);
    return names;
}

std::size_t gated_notifier::call_count(const std::string& name) const {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
}

live_window open_window(const words::catalogue* texts) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    // Kept reachable to the very end, as the program keeps its window; the
    // list itself is never destroyed either.
    static auto* all = new std::vector<live_window>;
    live_window live{new ui(), new gated_notifier()};
    all->push_back(live);
    if (texts != nullptr) {
        live.window->speak(*texts);
    }
    gated_notifier* notifier = live.notifier;
    // Captures the notifier pointer by value, because `live` is a local that is gone when the
    // window calls this.
    live.window->on_closing([notifier] { notifier->stop_requested = true; });
    live.window->set_writing_query([notifier] { return notifier->writing.load(); });
    std::string error;
    if (live.window->create_main_window(live.notifier, error) != ui::creation::created) {
        // Records a failure without stopping, so the caller still gets the pair back.
        ADD_FAILURE() << "no window: " << error;
    }
    return live;
}

live_window ready_window() {
    live_window live = open_window();
    ui& w = *live.window;
    // The skin starts with the buttons on; the window turns them off first.
    EXPECT_TRUE(pump_until(w, [&] { return button_states(w) == "0000"; }));
    // This single permit is used up by init, so the next operation blocks again. Without the wait
    // for "0000" above, the "1111" below could match the skin's initial state.
    live.notifier->release();
    EXPECT_TRUE(pump_until(w, [&] { return button_states(w) == "1111"; }));
    return live;
}

// `done` is checked before each event, so pumping stops right after the event that fulfils it and
// leaves later ones queued. The 5 ms timeout has it checked again even when no event arrives.
bool pump_until(ui& w, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 5) == 1) {
            w.dispatch(event);
        }
    }
    return true;
}

void pump_briefly(ui& w, std::chrono::milliseconds how_long) {
    const auto until = std::chrono::steady_clock::now() + how_long;
    // The condition is the time itself, so this lasts the full period even with an empty queue;
    // pump_until's ten-second limit still caps it.
    pump_until(w, [&] { return std::chrono::steady_clock::now() >= until; });
}

// Rows "abc" and a continuation "def" come back as one line "abcdef" in the first row's colour.
std::vector<line> log_lines(const ui& w) {
    std::vector<line> lines;
    for (std::size_t i = 0; i < w.log_list->count(); ++i) {
        const auto* l = dynamic_cast<const toolkit::label*>(w.log_list->item_at(i));
        if (l == nullptr) {
            lines.push_back({"<not a label>", 0});
        } else if (l->name() == ui::log_continuation && !lines.empty()) {
            // A long line wraps over more rows: it is still one line.
            lines.back().text += l->text();
        } else {
            lines.push_back({l->text(), l->text_color()});
        }
    }
    return lines;
}

// The digits follow the order of the list below: "1011" means only freshen_adapter_btn is off.
std::string button_states(const ui& w) {
    std::string states;
    for (const toolkit::button* b :
         {w.auto_done_btn, w.freshen_adapter_btn, w.freshen_dns_btn, w.switch_adapter_dns_btn}) {
        states += b->enabled() ? '1' : '0';
    }
    return states;
}

void click(toolkit::control* target) {
    target->clicked();
}

// Only builds the event; the caller has to dispatch it. The window must already exist, since its
// ID is filled in here.
SDL_Event key_press(const ui& w, SDL_Keycode key, Uint16 modifiers) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(w.sdl_window());
    e.key.keysym.sym = key;
    e.key.keysym.mod = modifiers;
    return e;
}

// The file is loaded on the first call only, so a loading problem is reported in whichever test
// calls first. VANTORO_BINARY_DIR must be set by then, or the path starts at the current
// directory.
const words::catalogue& english_catalogue() {
    static const auto* english = [] {
        const char* build = std::getenv("VANTORO_BINARY_DIR");
        std::string problem;
        auto* texts = new words::catalogue(words::load_catalogue(
            std::string(build ? build : ".") + "/locale/en/LC_MESSAGES/vantoro.mo", problem));
        EXPECT_EQ(problem, "");
        return texts;
    }();
    return *english;
}

} // namespace window_testing

// fontconfig keeps what it parsed from its configuration files for the whole
// process and never frees it; that is the library's design, not a fault here.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this hook by name and drops leaks whose allocation stack matches the
    // pattern, including any the program causes through that library.
    return "leak:libfontconfig.so\n";
}
