#include "ui/ui.h"

#include "core/terminal_text.h"
#include "core/version.h"
#include "ui/export_file.h"
#include "ui/skin/skin_zip.h"
#include "ui/toolkit/bar_chart.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/list.h"
#include "ui/toolkit/message_box.h"
#include "ui/toolkit/progress_bar.h"
#include "ui/toolkit/skin_resources.h"
#include "words/result_text.h"

#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The logo as the window's icon; the skin packs it beside the layouts.
constexpr const char* icon_image = "pic/logo.png";

// Sizes in the skin's pixels. The view sits beside the log; with it the
// window may grow both ways, and its least size fits a 1280 x 720 screen
// with a panel, so that every button stays on the screen.
constexpr toolkit::extent normal_size{600, 500};
constexpr toolkit::extent normal_max{600, 0};
constexpr toolkit::extent professional_size{1200, 860};
constexpr toolkit::extent professional_min{1160, 560};

// The toolkit reports a skin it cannot load with the file's name first and a
// missing video system or window with its own words; only the latter is a
// failure to create the window.
bool is_window_failure(const std::string& error) {
    return error.starts_with("cannot start the video subsystem") ||
           error.starts_with("cannot create the window");
}

std::string step_text(const words::catalogue& texts, workflows::job_step step, std::size_t done,
                      std::size_t total) {
    const char* name = "";
    switch (step) {
    case workflows::job_step::list:
        name = texts.tr("下载DNS列表");
        break;
    case workflows::job_step::measuring:
        name = texts.tr("测速");
        break;
    case workflows::job_step::writing:
        name = texts.tr("写入网卡DNS");
        break;
    case workflows::job_step::checking:
        name = texts.tr("检查新DNS");
        break;
    }
    if (total == 0) {
        return name;
    }
    return std::string(name) + " " + std::to_string(done) + "/" + std::to_string(total);
}

} // namespace

ui::ui() : ui(skin_zip()) {}

ui::ui(std::span<const unsigned char> skin_)
    : skin_archive(skin_), confirm([this](const std::string& question) {
          return toolkit::message_box(this, question, texts->tr("确认切换"),
                                      toolkit::message_icon::warning,
                                      toolkit::message_buttons::ok_cancel, answers());
      }),
      export_folder(documents_folder(settings::values{})) {
    speak_with(words::seed_words());
    show_details(true);
}

toolkit::message_box_answers ui::answers() const {
    return {texts->tr("确定"), texts->tr("取消")};
}

std::string ui::version_text() {
    return std::string("Ver ") + VANTORO_VERSION_TEXT;
}

ui::creation ui::create_main_window(ui_notifyer* notifier_, std::string& error) {
    // The init task that binding starts uses the notifier at once.
    notifier = notifier_;
    translate_skin_texts([this](std::string_view text) { return texts->tr(text); });
    if (!create(skin_archive, "main_frame.xml", "vantoro", error)) {
        return is_window_failure(error) ? creation::window_failed : creation::skin_broken;
    }
    if (!controls_bound) {
        error = binding_error;
        return creation::skin_broken;
    }
    // The names the desktop entry's StartupWMClass and the task bar expect.
    set_class("vantoro", "Vantoro");
    std::string icon_error;
    if (!set_icon(icon_image, icon_error)) {
        // Only the task bar's picture is missing; the window works.
        std::fprintf(stderr, "vantoro: no window icon: %s\n", icon_error.c_str());
    }
    return creation::created;
}

result_code ui::run(ui_notifyer* notifier_) {
    std::string error;
    switch (create_main_window(notifier_, error)) {
    case creation::created:
        break;
    case creation::window_failed:
        if (error.starts_with("cannot start the video subsystem")) {
            // Nothing could show a box either: one line, and the end.
            std::fprintf(stderr, "vantoro: no display found (%s)\n", error.c_str());
            std::exit(1);
        }
        std::fprintf(stderr, "vantoro: %s\n", error.c_str());
        return result_code::main_window_create_failed;
    case creation::skin_broken:
        std::fprintf(stderr, "vantoro: %s\n", error.c_str());
        // The box names our own product: the toolkit is part of it.
        toolkit::message_box(nullptr, texts->tr("加载资源文件失败"), "Vantoro",
                             toolkit::message_icon::error, toolkit::message_buttons::ok, answers());
        std::exit(1);
    }
    centre();
    show();
    toolkit::window::run();
    if (live_task_threads() > 0) {
        // What is left is an operation that was not writing: it is cut off.
        // What must not happen is the normal exit, whose static destructors
        // would run beneath the task thread.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return result_code::success;
}

bool ui::run_on_ui_thread(std::function<void()> work) {
    post(std::move(work));
    return true;
}

void ui::write_line(std::string text, std::uint32_t colour) {
    run_on_ui_thread([this, text = std::move(text), colour] { append_log_line(text, colour); });
}

void ui::append_log_line(const std::string& text, std::uint32_t colour) {
    // The same escapes as on a terminal: a line stays one line of the log,
    // wrapped over as many rows as its width needs (the log's column has
    // the same width in both views, so a line wraps once, when it comes).
    const std::string shown = escape_for_terminal(text);
    skin().layout();
    const toolkit::skin_resources& r = skin().resources();
    // Room for the scroll bar, which comes once the log is full.
    const int width = log_list->position().width() - r.scaled(16) - r.scaled(4);
    std::vector<std::string> pieces{shown};
    if (width > 0) {
        pieces = toolkit::wrapped_lines(r.fonts().get(-1), shown, width);
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        auto line = std::make_unique<toolkit::label>();
        line->set_text_color(shown_colour(colour));
        line->set_text(std::move(pieces[i]));
        if (i > 0) {
            line->set_name(log_continuation);
        }
        log_list->add(std::move(line));
    }
    log_list->scroll_to_end();
    // Every line is laid out and shown at once, not when the loop next idles.
    update_now();
}

void ui::on_window_ready() {
    controls_bound = bind_controls(binding_error);
    if (!controls_bound) {
        return;
    }
    version_label->set_text(version_text());
    for (toolkit::list* l : {log_list, dns_info_list, adapter_info_list}) {
        l->set_header_height(1);
    }
    // Lines are marked to be copied, not chosen: a pale blue under which
    // every level's colour still reads.
    log_list->set_range_marking(log_mark_colour);
    // Return starts the one-click job without a mouse; the button is off
    // until init has run and keeps the focus meanwhile.
    skin().set_focus(auto_done_btn);
    start_task([this] {
        const result_code code = notifier->init();
        if (code != result_code::success) {
            // The init task never finishes: the buttons stay off for good.
            log_error(texts->tr("初始化失败-->[%s]"), words::result_text(*texts, code));
            return;
        }
        finish_task();
    });
}

bool ui::bind_controls(std::string& error) {
    min_btn = find_as<toolkit::button>("min_btn");
    exit_btn = find_as<toolkit::button>("exit_btn");
    version_label = find_as<toolkit::label>("version_label");
    auto_done_btn = find_as<toolkit::button>("auto_done_btn");
    professional_view = find("professional_view");
    adapter_info_list = find_as<toolkit::list>("adapter_info_list");
    dns_info_list = find_as<toolkit::list>("dns_info_list");
    freshen_adapter_btn = find_as<toolkit::button>("freshen_adapter_btn");
    freshen_dns_btn = find_as<toolkit::button>("freshen_dns_btn");
    switch_adapter_dns_btn = find_as<toolkit::button>("switch_adapter_dns_btn");
    restore_adapter_dns_btn = find_as<toolkit::button>("restore_adapter_dns_btn");
    log_list = find_as<toolkit::list>("log_list");
    job_progress_bar = find_as<toolkit::progress_bar>("job_progress_bar");
    dns_chart = find_as<toolkit::bar_chart>("dns_chart");
    export_btn = find_as<toolkit::button>("export_btn");
    // A skin without one of them would crash the first click; refuse it.
    if (!(min_btn && exit_btn && version_label && auto_done_btn && professional_view &&
          adapter_info_list && dns_info_list && freshen_adapter_btn && freshen_dns_btn &&
          switch_adapter_dns_btn && restore_adapter_dns_btn && log_list && job_progress_bar &&
          dns_chart && export_btn)) {
        error = "main_frame.xml: a control the window needs is missing";
        return false;
    }
    min_btn->on_click = [this] { minimise(); };
    exit_btn->on_click = [this] { close(); };
    auto_done_btn->on_click = operation([this] { start_auto_task(); });
    freshen_adapter_btn->on_click = operation([this] { start_freshen_adapter(); });
    freshen_dns_btn->on_click = operation([this] { start_freshen_dns(); });
    switch_adapter_dns_btn->on_click = operation([this] { start_switch(); });
    // Reads the rows shown now and writes a file; it starts no task.
    export_btn->on_click = [this] { export_rows(); };
    restore_adapter_dns_btn->on_click = operation([this] {
        adapter_key key = 0;
        if (read_adapter_selection(key, texts->tr("请选择需要还原的网卡"))) {
            start_adapter_change(adapter_change::restore,
                                 [this, key] { return notifier->restore_adapter_dns(key); });
        }
    });
    return bind_lists(error);
}

std::function<void()> ui::operation(std::function<void()> start) {
    return [this, start = std::move(start)] {
        if (running_tasks == 0 && !closing) {
            start();
        }
    };
}

void ui::set_buttons_enabled(bool enabled) {
    run_on_ui_thread([this, enabled] { apply_buttons_enabled(enabled); });
}

void ui::apply_buttons_enabled(bool enabled) {
    for (toolkit::button* b : {auto_done_btn, freshen_adapter_btn, freshen_dns_btn,
                               switch_adapter_dns_btn, restore_adapter_dns_btn}) {
        b->set_enabled(enabled);
    }
}

void ui::start_task(std::function<void()> body) {
    if (closing) {
        return;
    }
    ++running_tasks;
    // Directly, not posted: a click handled before a posted change lands would
    // start a second task.
    apply_buttons_enabled(false);
    ++live_threads;
    std::thread([this, body = std::move(body)]() mutable {
        body();
        body = nullptr;
        // Posted before the count drops: a window that closes in between
        // must still see this thread as alive and not run the static
        // destructors beneath its last post.
        run_on_ui_thread([this] { task_thread_ended(); });
        --live_threads;
    }).detach();
}

void ui::finish_task() {
    run_on_ui_thread([this] {
        // A window waiting to close takes no more operations.
        if (--running_tasks == 0) {
            job_progress_bar->set_visible(false);
            if (closing) {
                return;
            }
            refresh_adapters_when_idle();
            // The refresh, when it started, keeps the buttons off until it ends.
            if (running_tasks == 0) {
                apply_buttons_enabled(true);
            }
        }
    });
}

void ui::task_thread_ended() {
    // Everything the task posted, its outcome line too, has been shown.
    if (closing && !write_under_way()) {
        quit(0);
    }
}

void ui::on_key_down(const toolkit::key_event& key) {
    if (key.key == SDLK_F5 && key.ctrl()) {
        toggle_professional_view();
    } else if (key.key == SDLK_a && key.ctrl() && !key.alt()) {
        log_list->mark_all();
    } else if (key.key == SDLK_c && key.ctrl() && !key.alt()) {
        copy_marked_log();
    }
}

std::string ui::marked_log_text() const {
    const auto marked = log_list->marked_rows();
    if (!marked) {
        return {};
    }
    std::string text;
    for (std::size_t i = marked->first; i <= marked->second; ++i) {
        const toolkit::control* row = log_list->item_at(i);
        if (i > marked->first && row->name() != log_continuation) {
            text += '\n';
        }
        text += row->text();
    }
    return text;
}

void ui::copy_marked_log() {
    const std::string text = marked_log_text();
    if (!text.empty() && SDL_SetClipboardText(text.c_str()) != 0) {
        std::fprintf(stderr, "vantoro: cannot copy to the clipboard: %s\n", SDL_GetError());
    }
}

void ui::toggle_professional_view() {
    const toolkit::skin_resources& r = skin().resources();
    auto scaled = [&r](toolkit::extent e) {
        return toolkit::extent{r.scaled(e.width), r.scaled(e.height)};
    };
    if (professional_view->visible()) {
        professional_view->set_visible(false);
        set_size_limits(scaled(normal_size), scaled(normal_max));
        set_client_size(r.scaled(normal_size.width), r.scaled(normal_size.height));
    } else {
        professional_view->set_visible(true);
        // What the adapters use may have changed while the view was closed.
        adapters_due = true;
        refresh_adapters_when_idle();
        set_size_limits(scaled(professional_min), {});
        set_client_size(r.scaled(professional_size.width), r.scaled(professional_size.height));
        keep_on_screen();
    }
}

void ui::on_close() {
    if (closing) {
        return;
    }
    closing = true;
    if (stop_hook) {
        stop_hook();
    }
    // Cutting a write off would leave the adapter half changed, with
    // NetworkManager's checkpoint still waiting for its rollback.
    if (live_task_threads() > 0 && write_under_way()) {
        log_info("%s", texts->tr("正在完成当前的DNS修改，完成后关闭..."));
        return;
    }
    quit(0);
}

void ui::progressed(workflows::job_step step, std::size_t done, std::size_t total) {
    run_on_ui_thread([this, step, done, total] { show_progress(step, done, total); });
}

void ui::show_progress(workflows::job_step step, std::size_t done, std::size_t total) {
    // A report that comes after every task has ended belongs to no job the
    // window still shows.
    if (running_tasks == 0) {
        return;
    }
    job_progress_bar->set_progress(done, total);
    job_progress_bar->set_text(step_text(*texts, step, done, total));
    job_progress_bar->set_visible(true);
}

void ui::start_auto_task() {
    if (closing) {
        return;
    }
    // The job measures the list again: what the view showed is gone.
    show_dns_rows({});
    start_task([this] {
        auto_done_result_data result;
        const result_code code = notifier->auto_done(&result);
        if (!result.rows.empty()) {
            run_on_ui_thread([this, rows = std::move(result.rows)]() mutable {
                show_dns_rows(std::move(rows));
            });
        }
        if (code == result_code::success) {
            log_info(texts->tr("自动优化DNS成功，耗时[%s]"), result.elapsed.c_str());
        } else {
            log_error(texts->tr("自动优化DNS失败-->[%s]"), words::result_text(*texts, code));
        }
        // The job may have written to an adapter, even when it failed later.
        run_on_ui_thread([this] { adapters_due = true; });
        finish_task();
    });
}

void ui::start_adapter_change(adapter_change what, std::function<result_code()> change) {
    start_task([this, what, change = std::move(change)] {
        const result_code code = change();
        const bool restoring = what == adapter_change::restore;
        if (code != result_code::success) {
            if (code == result_code::switch_adapter_dns_failed) {
                // The adapter layer's line above says why; the code's message
                // would only name the step again.
                log_error("%s",
                          restoring ? texts->tr("还原网卡DNS失败") : texts->tr("切换网卡DNS失败"));
            } else if (const char* reason = words::result_text(*texts, code); restoring) {
                log_error(texts->tr("还原网卡DNS失败-->[%s]"), reason);
            } else {
                log_error(texts->tr("切换网卡DNS失败-->[%s]"), reason);
            }
            finish_task();
            return;
        }
        // The refresh, the line and the task's end keep this order on the UI
        // thread, so the list shows the adapter's new pair (and the 当前
        // marks follow it). The refresh is counted before the change ends,
        // so the buttons stay off until it has ended too.
        run_on_ui_thread([this, restoring] {
            adapters_due = false;
            start_freshen_adapter();
            log_info("%s", restoring ? texts->tr("还原网卡DNS成功") : texts->tr("切换网卡DNS成功"));
            finish_task();
        });
    });
}
