#pragma once

#include "app/ui_notifyer.h"
#include "core/progress_log.h"
#include "core/result_code.h"
#include "ui/toolkit/list_model.h"
#include "ui/toolkit/message_box.h"
#include "ui/toolkit/window.h"
#include "words/catalogue.h"
#include "words/event_words.h"
#include "workflows/job_control.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace toolkit {
class bar_chart;
class button;
class control;
class label;
class list;
class progress_bar;
} // namespace toolkit

// The main window: the banner with the one-click button, the log, and the
// professional view that Ctrl+F5 shows. It knows the selector only as a
// `ui_notifyer` and runs each of its operations on a detached thread of its
// own; whatever those threads want to show comes back as closures posted to
// the UI thread, in posting order.
//
// It is also the progress log the selector writes to: each line is posted
// and appended to the log list on the UI thread; and the display of a job's
// progress, shown under the one-click button while a task runs.
//
// Every member below is touched only on the UI thread, except through
// `run_on_ui_thread`, `set_buttons_enabled` and the log operations, which
// any thread may call.
class ui : public toolkit::window, public progress_log, public workflows::job_progress {
public:
    // The product's own skin, compiled into the program.
    ui();
    // Another skin archive; tests use it.
    explicit ui(std::span<const unsigned char> skin);

    // Creates the window from the skin, shows it and runs it until it is
    // closed. 0 after a normal close; `main_window_create_failed` when no
    // window could be made. A skin that cannot be loaded is fatal: the
    // process shows "加载资源文件失败" and ends with status 1. So is no display:
    // one line on stderr ("vantoro: no display found ...") and status 1.
    //
    // A close during a write returns once the write's task has ended (see
    // `on_closing`). A close while any other task thread still runs does not
    // return: the process ends here with status 0, before any static
    // destructor could pull a library (libcurl's global state, say) from
    // under that thread.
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

    // What the window asks of the selector when it is closed; both are set
    // before `run`, and both are called on the UI thread.
    //
    // `stop` asks the running operation to end without writing anything
    // (the selector's stop request). `writing` says whether a write to an
    // adapter is under way; the selector must mark a write as under way
    // before its last look at the stop request, so that once `stop` has run
    // a write that has not begun never will. While a write is under way the
    // window says it will close after the change, keeps running (so the
    // write's own lines still arrive) and goes once the task has ended. Any
    // other operation is cut off with the process.
    void on_closing(std::function<void()> stop) { stop_hook = std::move(stop); }
    void set_writing_query(std::function<bool()> writing) { writing_hook = std::move(writing); }

    // Any thread (the job's). Shows the step and the count under the
    // one-click button, through a posted closure; the bar goes when the
    // tasks have ended.
    void progressed(workflows::job_step step, std::size_t done, std::size_t total) override;
    // Any thread (the job's). A resolver's probe has finished: the chart
    // draws its bars at once, in ranking order among those finished so far,
    // through a posted closure. The list gets the ranked rows at the end.
    void resolver_finished(const dns_info& row) override;

    // UI thread. How the window asks before a switch to a resolver that
    // redirects: true to go ahead. The default is a message box with 确定
    // and 取消; tests answer it themselves.
    using confirmation = std::function<bool(const std::string& question)>;
    void set_confirmation(confirmation ask) { confirm = std::move(ask); }

    // The message boxes' 确定 and 取消 in the window's language.
    toolkit::message_box_answers answers() const;

    // Where 导出 writes its files (documents_folder of the settings); set
    // before `run`. Until then, the documents folder of the user's home.
    void export_into(std::filesystem::path folder) { export_folder = std::move(folder); }

    // The words the window speaks: its skin's labels and the results in its
    // red lines. Before `run`; the catalogue must outlive the window. The
    // seed's texts until then.
    // The lower layers' events are worded by the same catalogue, and their
    // raw detail (from D-Bus, libcurl) gets a line of its own below them.
    void speak(const words::catalogue& texts_) {
        texts = &texts_;
        event_texts.emplace(texts_);
        speak_with(*event_texts);
    }

    // UI thread: empty a list and start its refresh task.
    void start_freshen_adapter();
    void start_freshen_dns();

    // The selection colour of both lists: a light blue under which the rows'
    // dark text still reads (6.7:1).
    static constexpr std::uint32_t selection_color = 0xFFA9D2F5;
    // The log's colours for the three levels: the hues of the level colours,
    // dark enough to read on the window's pale blue (4.5:1 and more).
    static constexpr std::uint32_t shown_colour(std::uint32_t level_colour) {
        switch (level_colour) {
        case log_colour::info:
            return 0xFF0B5A99;
        case log_colour::warning:
            return 0xFF7A4A00;
        case log_colour::error:
            return 0xFFA30000;
        default:
            return level_colour;
        }
    }
    // The log's marked lines (a press, Shift with a press or a drag, Ctrl+A),
    // which Ctrl+C copies to the clipboard; one line of text per log line,
    // however many rows it wraps over. Rows after a line's first are named so.
    std::string marked_log_text() const;
    static constexpr std::uint32_t log_mark_colour = 0xFFD6E9FA;
    static constexpr const char* log_continuation = "log_continuation";
    // "Ver a.b.c.d" from the compiled-in product version.
    static std::string version_text();

protected:
    void on_window_ready() override;
    void on_key_down(const toolkit::key_event& key) override;
    void on_close() override;

    void write_line(std::string text, std::uint32_t colour) override;

private:
    // UI thread: the log's marked lines to the clipboard.
    void copy_marked_log();
    // UI thread: the label of one log line at the end of the log.
    void append_log_line(const std::string& text, std::uint32_t colour);

    // Binds the named controls, their actions and the lists' models; false
    // when the skin lacks something the window needs.
    bool bind_controls(std::string& error);
    bool bind_lists(std::string& error);
    // `start` as the action of an operation button: it runs only while no
    // other operation does and the window is not closing.
    std::function<void()> operation(std::function<void()> start);
    void toggle_professional_view();
    // UI thread. Counts a task as running, disables the buttons and starts
    // `body` on a detached thread. The task must end with `finish_task`.
    // Starts nothing once the window is closing.
    void start_task(std::function<void()> body);
    // Any thread. Posts the end of one task; the buttons come back on only
    // when no other task is running. A task that leaves a follow-up running
    // (the switch's adapter refresh) must start it before it finishes.
    void finish_task();
    // UI thread: a task thread has returned.
    void task_thread_ended();
    // UI thread: the five operation buttons, at once.
    void apply_buttons_enabled(bool enabled);
    void start_auto_task();
    // A switch or a restore: `change` runs as a task, then the adapter list
    // is refreshed and "切换网卡DNS成功" or "切换网卡DNS失败-->[reason]" (or
    // the restore's lines) is logged.
    enum class adapter_change { switch_dns, restore };
    void start_adapter_change(adapter_change what, std::function<result_code()> change);
    // The one refresh behind both lists: empties `rows`, runs `refresh` on a
    // task thread and hands its rows to the model. Its lines name the list:
    // "刷新网卡失败-->[reason]" and "刷新网卡耗时[elapsed]", or the DNS list's.
    template <typename Result, typename Row>
    void start_refresh(toolkit::vector_list_model<Row>& rows,
                       result_code (ui_notifyer::*refresh)(Result*));
    // Reads the two selected rows into the switch's arguments, and whether
    // the resolver redirects; false (with the line that says why) when the
    // selection is not complete.
    bool read_switch_selection(adapter_key& key, dns_info& chosen);
    // The switch behind its button: a resolver that redirects is switched
    // to only once the user has confirmed it, and then by force.
    void start_switch();
    // UI thread: the 当前 marks of the resolver rows follow the servers the
    // busiest adapter (the adapter list's first row) uses now.
    void mark_current_servers();
    // UI thread: the adapter list is refreshed once no task runs, while the
    // professional view shows; otherwise when it is next opened.
    void refresh_adapters_when_idle();
    // UI thread: the resolver rows behind the list and the chart.
    void show_dns_rows(std::vector<dns_info> rows);
    void update_chart();
    std::vector<dns_info> shown_dns_rows() const;
    // UI thread: the shown rows as CSV in a new file of the documents folder.
    void export_rows();
    void show_progress(workflows::job_step step, std::size_t done, std::size_t total);
    // The key of the selected adapter; false (with `missing` as a warning
    // line) when none is selected.
    bool read_adapter_selection(adapter_key& key, const char* missing);
    bool write_under_way() const { return writing_hook && writing_hook(); }

    // The rows' cells; the words among them (automatic servers, a resolver
    // that did not answer) in the window's language when they are drawn.
    toolkit::vector_list_model<adapter_row> adapter_model();
    toolkit::vector_list_model<dns_info> dns_model();

    std::span<const unsigned char> skin_archive;
    std::function<void()> stop_hook;
    std::function<bool()> writing_hook;
    confirmation confirm;
    std::filesystem::path export_folder;
    const words::catalogue* texts = &words::catalogue::seed();
    std::optional<words::catalogue_words> event_texts;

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
    toolkit::progress_bar* job_progress_bar = nullptr;
    toolkit::bar_chart* dns_chart = nullptr;
    toolkit::button* export_btn = nullptr;

private:
    // The rows behind the two lists; a selected index is a row of these.
    toolkit::vector_list_model<adapter_row> adapter_rows = adapter_model();
    toolkit::vector_list_model<dns_info> dns_rows = dns_model();
    ui_notifyer* notifier = nullptr;
    bool controls_bound = false;
    std::string binding_error;
    // UI thread. Tasks started whose end has not been run on the UI thread
    // yet. The buttons are on only while it is 0, and an operation's action
    // starts nothing while it is not, however the action was reached.
    int running_tasks = 0;
    // UI thread. The rows of the race that runs now, as they finish.
    std::vector<dns_info> racing;
    // UI thread. The adapter list is older than the last job, switch or
    // restore, or than the view's opening: refreshed when no task runs.
    bool adapters_due = true;
    // UI thread. The window was asked to close: it starts no more operations
    // and goes as soon as no write is under way.
    bool closing = false;
    // Task threads still inside their body; read when the loop has ended.
    std::atomic<int> live_threads{0};
};
