// vantoro-cli: the selector without a window, for servers and scripts.

#include "app/result_export.h"
#include "app/vantoro.h"
#include "cli/command_line.h"
#include "cli/progress_text.h"
#include "cli/resize_watch.h"
#include "cli/table_row.h"
#include "core/console_log.h"
#include "core/result_code.h"
#include "core/settings.h"
#include "core/terminal_text.h"
#include "words/event_words.h"
#include "words/failure_line.h"
#include "words/startup.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The words of the user's locale, chosen once at the start of main and only
// read after that.
words::chosen_words spoken;

__attribute__((format_arg(1))) const char* tr(const char* msgid) {
    return spoken.texts.tr(msgid);
}

void failed(progress_log& log, words::failed_step step, result_code code) {
    log.log_error("%s", words::failure_line(spoken.texts, step, code).c_str());
}

// The signal that asked the run to stop, 0 while none has.
std::atomic<int> stopping_signal = 0;
// The selector the handlers stop: set before they are installed, and put
// back to null only after they are gone.
std::atomic<vantoro*> stopping_selector = nullptr;
static_assert(std::atomic<vantoro*>::is_always_lock_free, "read in signal handlers");

extern "C" void request_stop(int signal_number) {
    stopping_signal.store(signal_number);
    if (vantoro* selector = stopping_selector.load()) {
        selector->request_stop(); // async-signal-safe: a flag and an eventfd write
    }
}

// Ctrl-C and SIGTERM end the running download, probes and pauses, and no
// write starts after them; a write already under way runs to its end (its
// check keeps or rolls it back). The handler is reset by its first use, so a
// second signal ends the process at once: the user insisted. NetworkManager
// then rolls an unfinished write back when its checkpoint expires; a write
// that had to go without one (polkit refused the checkpoint) stays as far as
// it got. The handlers go again before the selector does, so that a signal
// during the last clean-up ends the process as a second one would.
class stop_on_signals {
public:
    explicit stop_on_signals(vantoro& selector) {
        stopping_selector.store(&selector);
        struct sigaction action {};
        action.sa_handler = request_stop;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    ~stop_on_signals() {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        stopping_selector.store(nullptr);
    }
    stop_on_signals(const stop_on_signals&) = delete;
    stop_on_signals& operator=(const stop_on_signals&) = delete;
};

// The job's progress as a bar under the log lines, when standard error is a
// terminal (console_log leaves pipes and files alone), fitted to the
// terminal's width at each draw and drawn again when the width changes.
class progress_bar final : public workflows::job_progress {
public:
    explicit progress_bar(console_log& log_) : log(log_) {}
    void progressed(workflows::job_step step, std::size_t done, std::size_t total) override {
        const std::lock_guard hold(mutex);
        if (finished) {
            return;
        }
        last = {step, done, total};
        draw();
    }
    // After a SIGWINCH: the same progress at the new width.
    void redraw() {
        const std::lock_guard hold(mutex);
        if (!finished && last) {
            draw();
        }
    }
    // The job is over: the bar goes, before anything reaches standard
    // output, and a late resize brings nothing back.
    void finish() {
        const std::lock_guard hold(mutex);
        finished = true;
        log.show_status("");
    }

private:
    struct progress {
        workflows::job_step step;
        std::size_t done;
        std::size_t total;
    };
    void draw() {
        log.show_status(
            progress_text(last->step, last->done, last->total, log.columns(), spoken.texts));
    }

    console_log& log;
    std::mutex mutex;
    std::optional<progress> last;
    bool finished = false;
};

void print_text(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void print_row(const std::vector<std::string>& fields) {
    const auto line = table_row(fields);
    std::fwrite(line.data(), 1, line.size(), stdout);
}

// True when a stop ended the operation before it wrote anything: the exit
// status then says which signal, and there is no verdict line. A stop that
// came while a write ran leaves the write's own verdict and status, and so
// does one that ended the job after a write (the public pair written, then
// the stop): its status is 20 with the failure line.
bool stopped_before_writing(const vantoro& selector, result_code code) {
    return code == result_code::stopped && !selector.has_written();
}

// One row of `dns`: ADDRESS UPTIME CACHED UNCACHED RANKING MARKS DOT
// SAMPLES MEDIAN P90 UNCACHED-LOOKUPS TCP DNSSEC, "-" where a figure was not
// measured:
// SAMPLES is answered/sent of the cached samples (the paced queries among
// them), MEDIAN and P90 their answer times, UNCACHED-LOOKUPS answered/sent
// and the median/longest of the uncached lookups.
std::vector<std::string> resolver_fields(const dns_info& row) {
    const auto milliseconds = [](double value, int decimals) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*fms", decimals, value);
        return std::string(text);
    };
    std::string marks;
    const auto add = [&marks](const std::string& mark) {
        marks += (marks.empty() ? "" : ",") + mark;
    };
    if (row.current) {
        add("current");
    }
    if (row.redirects) {
        add("redirects");
    }
    if (row.uncached_lost != 0) {
        add("lost=" + std::to_string(row.uncached_lost));
    }
    if (row.nowhere_sent > 0 && row.nowhere_lost >= row.nowhere_sent) {
        add("no-recursion");
    }
    if (row.zone_wildcard) {
        add("zone-wildcard");
    }
    if (row.chosen == dns_info::pick::primary) {
        add("primary");
    } else if (row.chosen == dns_info::pick::backup) {
        add("backup");
    }
    std::string dot = "-";
    if (row.dot_verified) {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f/%.1f/%.1fms", row.dot_handshake_ms,
                      row.dot_first_query_ms, row.dot_later_queries_ms);
        dot = text;
    } else if (row.dot_measured) {
        dot = "refused: " + words::refusal_text(spoken.texts, row.dot_refusal);
    }
    const bool sampled = row.samples_sent > 0;
    std::string uncached_lookups = "-";
    if (row.uncached_measured && row.uncached_sent > 0) {
        char text[96];
        std::snprintf(text, sizeof text, "%u/%u %.1f/%.1fms", row.uncached_sent - row.uncached_lost,
                      row.uncached_sent, row.uncached_median_ms, row.uncached_tail_ms);
        uncached_lookups = text;
    }
    return {row.vip,
            row.uptime,
            row.answered ? row.ping_text : tr("超时"),
            row.uncached_measured ? milliseconds(row.uncached_ms, 0) : "-",
            row.ranked ? milliseconds(row.ranking_ms, 1) : "-",
            marks.empty() ? "-" : marks,
            dot,
            sampled ? std::to_string(row.samples_answered) + "/" + std::to_string(row.samples_sent)
                    : "-",
            sampled && row.samples_answered > 0 ? milliseconds(row.median_ms, 1) : "-",
            sampled && row.samples_answered > 0 ? milliseconds(row.tail_ms, 1) : "-",
            uncached_lookups,
            row.tcp_measured ? (row.tcp_answered ? "tcp" : "no-tcp") : "-",
            row.dnssec == dnssec_state::validating       ? "validating"
            : row.dnssec == dnssec_state::not_validating ? "not-validating"
                                                         : "-"};
}

// The measured resolvers as --format asks; the table only for `dns`.
void print_resolvers(const cli_command& command, const std::vector<dns_info>& rows,
                     const std::string& list_url, const std::string& adapter) {
    // A terminal gets the list's strings escaped, as in the table.
    const auto target = isatty(STDOUT_FILENO) == 1 ? export_target::terminal : export_target::file;
    switch (command.output) {
    case cli_command::format::json:
        print_text(rows_as_json(rows, {export_time_now(), list_url, adapter}, target));
        break;
    case cli_command::format::csv:
        print_text(rows_as_csv(rows, target));
        break;
    case cli_command::format::table:
        if (command.what == cli_command::kind::list_dns) {
            for (const auto& row : rows) {
                print_row(resolver_fields(row));
            }
        }
        break;
    }
}

result_code run_auto(vantoro& selector, progress_log& log, progress_bar& bar,
                     const cli_command& command, const settings::values& settings) {
    auto_done_result_data result;
    const auto code = selector.auto_done(&result);
    bar.finish();
    if (stopped_before_writing(selector, code)) {
        return code;
    }
    if (!result.rows.empty()) {
        print_resolvers(command, result.rows, settings.list_service_url, result.adapter);
    }
    if (code == result_code::success) {
        log.log_info(tr("自动优化DNS成功，耗时[%s]"), result.elapsed.c_str());
    } else {
        failed(log, words::failed_step::auto_optimise, code);
    }
    return code;
}

result_code run_dns(vantoro& selector, progress_log& log, progress_bar& bar,
                    const cli_command& command, const settings::values& settings) {
    freshen_dns_info_result_data result;
    const auto code = selector.freshen_dns(&result);
    bar.finish();
    if (stopped_before_writing(selector, code)) {
        return code; // rows of a cut-short measurement would mislead
    }
    if (code != result_code::success) {
        failed(log, words::failed_step::freshen_dns, code);
        return code;
    }
    log.log_info(tr("刷新DNS列表耗时[%s]"), result.elapsed.c_str());
    print_resolvers(command, result.rows, settings.list_service_url, "");
    return code;
}

result_code run_adapters(vantoro& selector, progress_log& log, progress_bar& bar) {
    freshen_adapter_info_result_data result;
    const auto code = selector.freshen_adapter(&result);
    bar.finish();
    if (code != result_code::success) {
        failed(log, words::failed_step::freshen_adapter, code);
        return code;
    }
    log.log_info(tr("刷新网卡耗时[%s]"), result.elapsed.c_str());
    for (const auto& row : result.rows) {
        const auto server = [&row](const std::string& text) {
            return row.dns_automatic ? std::string(tr("自动获取")) : text;
        };
        print_row({std::to_string(row.key), row.description, server(row.dns_1_text),
                   server(row.dns_2_text)});
    }
    return code;
}

result_code run_switch(vantoro& selector, progress_log& log, progress_bar& bar,
                       const cli_command& command) {
    const auto code =
        command.tls
            ? selector.switch_adapter_dns_over_tls(command.key, command.address, command.force)
            : selector.switch_adapter_dns(command.key, command.address, command.force);
    bar.finish();
    if (stopped_before_writing(selector, code)) {
        return code;
    }
    if (code == result_code::success) {
        log.log_info(tr("切换网卡DNS成功"));
    } else {
        failed(log, words::failed_step::switch_dns, code);
        if (code == result_code::resolver_redirects) {
            std::fprintf(stderr, "vantoro-cli: to write it all the same, add --force\n");
        }
    }
    return code;
}

result_code run_restore(vantoro& selector, progress_log& log, progress_bar& bar,
                        const cli_command& command) {
    const auto code = selector.restore_adapter_dns(command.key);
    bar.finish();
    if (stopped_before_writing(selector, code)) {
        return code;
    }
    if (code == result_code::success) {
        log.log_info(tr("还原网卡DNS成功"));
    } else {
        failed(log, words::failed_step::restore_dns, code);
    }
    return code;
}

} // namespace

int main(int argc, char** argv) {
    // Once, before any other thread reads it. The usage text stays English
    // in every locale, as it always was.
    spoken = words::start_words();
    std::string error;
    const auto command = parse_command_line(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!command) {
        // The one mistake, where the user still sees it: the whole usage
        // text would push it off the screen.
        std::fprintf(stderr, "vantoro-cli: %s\nTry 'vantoro-cli --help' for the commands.\n",
                     escape_for_terminal(error).c_str());
        return usage_exit_status;
    }
    if (command->what == cli_command::kind::help) {
        std::printf("%s", usage_text());
        return 0;
    }
    const auto settings = settings::read([](const char* name) { return std::getenv(name); });
    for (const auto& refused : settings.refused) {
        // --parallel, not the window's variable, says how many run at once.
        if (refused.variable != "VANTORO_PROBE_PARALLEL") {
            std::fprintf(stderr, "vantoro-cli: %s\n", escape_for_terminal(refused.problem).c_str());
            return usage_exit_status;
        }
    }

    if (!spoken.problem.empty()) {
        std::fprintf(stderr, "vantoro-cli: %s\n", escape_for_terminal(spoken.problem).c_str());
    }
    console_log log(stderr);
    const words::catalogue_words event_texts(spoken.texts);
    log.speak_with(event_texts);
    log.show_details(command->verbose);
    vantoro selector(settings);
    selector.attach_log(log);
    std::optional<job_event> note;
    selector.set_parallel(command->parallel, note);
    if (note) {
        log.report(event_level::warning, *note);
    }
    selector.set_restore_hint([](adapter_key key) {
        return words::format_text(spoken.texts.tr("运行[vantoro-cli restore %u]可恢复原有设置"),
                                  static_cast<unsigned>(key));
    });
    progress_bar bar(log);
    selector.attach_progress(bar);
    std::optional<resize_watch> resizes;
    if (isatty(STDERR_FILENO) == 1) {
        resizes.emplace([&bar] { bar.redraw(); });
    }
    const stop_on_signals stop_guard(selector);

    result_code code = result_code::success;
    switch (command->what) {
    case cli_command::kind::auto_optimise:
        code = run_auto(selector, log, bar, *command, settings);
        break;
    case cli_command::kind::list_dns:
        code = run_dns(selector, log, bar, *command, settings);
        break;
    case cli_command::kind::list_adapters:
        code = run_adapters(selector, log, bar);
        break;
    case cli_command::kind::switch_dns:
        code = run_switch(selector, log, bar, *command);
        break;
    case cli_command::kind::restore_dns:
        code = run_restore(selector, log, bar, *command);
        break;
    case cli_command::kind::help:
        break;
    }
    bar.finish();
    resizes.reset();
    // Rows lost on the way out (a full disk behind a redirection) must not
    // pass for a whole listing.
    const bool flushed = std::fflush(stdout) == 0;
    const int flush_error = errno;
    const bool rows_lost = !flushed || std::ferror(stdout) != 0;
    if (rows_lost) {
        std::fprintf(stderr, "vantoro-cli: the rows could not be written to standard output: %s\n",
                     std::strerror(flushed ? EIO : flush_error));
    }
    if (const int signal_number = stopping_signal.load();
        signal_number != 0 && stopped_before_writing(selector, code)) {
        // What the shell reports for a command ended by that signal.
        return 128 + signal_number;
    }
    if (rows_lost && code == result_code::success) {
        return output_exit_status;
    }
    return to_int(code);
}
