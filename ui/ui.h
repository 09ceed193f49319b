#pragma once

#include "app/ui_notifyer.h"
#include "core/progress_log.h"
#include "core/result_code.h"
#include "core/singleton.h"
#include "ui/toolkit/window.h"
#include "ui/ui_call_queue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>

namespace toolkit {
class button;
class control;
class label;
class list;
} // namespace toolkit

// The main window: the banner with the one-click button, the log, and the
// professional view that Ctrl+F5 shows. It knows the selector only as a
// `ui_notifyer` and runs each of its operations on a detached thread of its
// own; whatever those threads want to show comes back as closures posted to
// the UI thread, in posting order.
//
// It is also the progress log the selector writes to: each line is posted
// and appended to the log list on the UI thread.
//
// Every member below is touched only on the UI thread, except through
// `run_on_ui_thread`, `set_buttons_enabled` and the log operations, which
// any thread may call.
class ui : public toolkit::window, public singleton<ui>, public progress_log {
public:
    // The product's own skin, compiled into the program.
    ui();
    // Another skin archive; tests use it.
    explicit ui(std::span<const unsigned char> skin);

    // Creates the window from the skin, shows it and runs it until it is
    // closed. 0 after a normal close; `main_window_create_failed` when no
    // window could be made. A skin that cannot be loaded is fatal: the
    // process shows "加载资源文件失败" and ends with status 1.
    //
    // A close while a task thread still runs does not return either: the
    // process ends here with status 0, before any static destructor could
    // pull a library (libcurl's global state, say) from under that thread.
    result_code run(ui_notifyer* notifier);

    enum class creation { created, skin_broken, window_failed };
    // The part of `run` before the loop: stores the notifier, builds the
    // window and binds its controls (which starts the init task). `error`
    // says what went wrong.
    creation create_main_window(ui_notifyer* notifier, std::string& error);

    // Any thread. Runs `work` on the UI thread after everything posted
    // before it. Always true: nothing posted is ever dropped.
    bool run_on_ui_thread(std::function<void()> work);
    // Any thread. Switches the five operation buttons through a posted
    // closure, so the change keeps its place among the posted lines.
    void set_buttons_enabled(bool enabled);
    // Any thread. Task threads that have not returned yet.
    int live_task_threads() const { return live_threads.load(); }

    // Called on the UI thread when the window closes, before the loop ends:
    // the selector's stop request, so that running probes end with it. Set
    // before `run`.
    void on_closing(std::function<void()> hook) { closing_hook = std::move(hook); }

    // UI thread: empty a list and start its refresh task.
    void start_freshen_adapter();
    void start_freshen_dns();

    // The selection colour of both lists, the same blue as info lines.
    static constexpr std::uint32_t selection_color = log_colour::info;
    // "Not read yet" for the two normal colours.
    static constexpr std::uint32_t unknown_color = 0xFFFFFFFF;
    // "Ver a.b.c.d" from the compiled-in product version.
    static std::string version_text();

protected:
    void on_window_ready() override;
    void on_click(const toolkit::notification& n) override;
    void on_item_click(const toolkit::notification& n) override;
    void on_key_down(const toolkit::key_event& key) override;
    void on_close() override;
    // Runs the window's own wake-ups for posted closures.
    bool filter_event(const SDL_Event& event) override;

    void write_line(std::string text, std::uint32_t colour) override;

private:
    // UI thread: the label of one log line at the end of the log.
    void append_log_line(const std::string& text, std::uint32_t colour);

    void toggle_professional_view();
    // UI thread. Counts a task as running, disables the buttons and starts
    // `body` on a detached thread. The task must end with `finish_task`.
    void start_task(std::function<void()> body);
    // Any thread. Posts the end of one task; the buttons come back on only
    // when no other task is running. A task that leaves a follow-up running
    // (the switch's adapter refresh) must start it before it finishes.
    void finish_task();
    // UI thread: the five operation buttons, at once.
    void apply_buttons_enabled(bool enabled);
    void start_auto_task();
    // A switch or a restore: `change` runs as a task, then the adapter list
    // is refreshed and "<what>成功" or "<what>失败-->[reason]" is logged.
    void start_adapter_change(const char* what, std::function<result_code()> change);

    // The fill steps, on the UI thread, with the result the task filled.
    void fill_adapter_list(const freshen_adapter_info_result_data& result);
    void fill_dns_list(const freshen_dns_info_result_data& result);
    // Reads the two selected rows into the switch's arguments; false (with
    // the line that says why) when the selection is not complete.
    bool read_switch_selection(adapter_key& key, std::string& address);
    // The key of the selected adapter; false (with `missing` as a warning
    // line) when none is selected.
    bool read_adapter_selection(adapter_key& key, const char* missing);

    // UI thread gets a turn at the posted closures.
    void wake_for_calls();

    std::span<const unsigned char> skin_archive;
    // The event type that asks the UI thread to run posted closures.
    Uint32 call_event;
    // The window the wake-ups are meant for (0 before it exists).
    Uint32 call_window = 0;
    ui_call_queue calls;
    std::function<void()> closing_hook;

public:
    // The bound controls: plain pointers into the toolkit's control tree.
    // Public so that tests and the benchmark can drive and read them.
    toolkit::button* min_btn = nullptr;
    toolkit::button* exit_btn = nullptr;
    toolkit::label* version_label = nullptr;
    toolkit::button* auto_done_btn = nullptr;
    toolkit::control* professional_view = nullptr;
    toolkit::button* freshen_dns_btn = nullptr;
    toolkit::button* freshen_adapter_btn = nullptr;
    toolkit::button* switch_adapter_dns_btn = nullptr;
    toolkit::button* restore_adapter_dns_btn = nullptr;
    toolkit::list* dns_info_list = nullptr;
    toolkit::list* adapter_info_list = nullptr;
    toolkit::list* log_list = nullptr;

private:
    std::uint32_t dns_item_normal_color = unknown_color;
    std::uint32_t adapter_item_normal_color = unknown_color;
    toolkit::control* selected_adapter_item = nullptr;
    toolkit::control* selected_dns_item = nullptr;
    ui_notifyer* notifier = nullptr;
    std::unordered_map<const toolkit::control*, std::string> dns_item_map;
    std::unordered_map<const toolkit::control*, adapter_key> adapter_item_map;
    bool controls_bound = false;
    // UI thread. Tasks started whose end has not been run on the UI thread
    // yet. The buttons are on only while it is 0, and a click on one of
    // them while it is not starts nothing: the disabling is posted, so a
    // second click can arrive before the buttons look disabled.
    int running_tasks = 0;
    // Task threads still inside their body; read when the loop has ended.
    std::atomic<int> live_threads{0};
};
