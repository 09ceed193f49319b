// The real window over a scripted selector, for tests under Xvfb that drive
// it with real mouse and key events and screenshots of the product's look.
//
// usage: vantoro-scripted-window [RESOLVERS]
//
// Every operation answers at once from a script: RESOLVERS resolvers (36 by
// default, the shipped list's size) in ranking order, some of them
// redirecting or silent, and two adapters whose servers follow the switches
// and restores. The measuring jobs report each resolver's progress a few
// milliseconds apart, as a real race does. Each write is printed on stdout
// as one line ("switch KEY ADDRESS force=0|1 tls=NAME", "restore KEY"), so a
// test sees what reached the selector and what did not.
//
// A line "where" on stdin makes it print, on the UI thread, where each named
// control is now: "at NAME LEFT TOP RIGHT BOTTOM" in window pixels (empty
// when hidden); "chart ROWS PITCH SCROLLED RANGE BARS_LEFT"; for each list
// "rows NAME COUNT SELECTED" and "row NAME INDEX LEFT TOP RIGHT BOTTOM" for
// the first rows shown; "log COUNT LAST_LINE" and "logline TEXT" for the
// last four rows of the log; "enabled 1" while the operation buttons are on
// (no task runs); "scale S"; then "end".
#include "app/ui_notifyer.h"
#include "core/settings.h"
#include "ui/export_file.h"
#include "ui/toolkit/bar_chart.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/list.h"
#include "ui/ui.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<dns_info> scripted_rows(int count) {
    std::vector<dns_info> rows;
    for (int i = 0; i < count; ++i) {
        dns_info row;
        row.vip = i % 7 == 6 ? "2400:3200:baba::" + std::to_string(i)
                             : "127.0.0." + std::to_string(10 + i);
        row.uptime = i == 0 ? "35 ms relay through a long path" : "99.9%";
        row.view = i % 2 == 0 ? "lab-a" : "lab-b";
        const bool silent = i == count - 1;
        const bool redirects = i == 3;
        row.answered = !silent;
        row.cached_ms = static_cast<std::uint32_t>(8 + i * 3);
        row.ping_text = silent ? "超时" : std::to_string(row.cached_ms) + "ms";
        row.uncached_measured = !silent;
        row.uncached_ms = 20 + i * 5.5;
        row.uncached_lost = i == 5 ? 1 : 0;
        row.redirects = redirects;
        row.ranked = !silent && !redirects;
        row.ranking_ms = 0.8 * row.cached_ms + 0.2 * row.uncached_ms;
        row.chosen = i == 0   ? dns_info::pick::primary
                     : i == 1 ? dns_info::pick::backup
                              : dns_info::pick::none;
        rows.push_back(std::move(row));
    }
    return rows;
}

class scripted_notifier : public ui_notifyer {
public:
    scripted_notifier(ui& w, int count) : window(w), rows(scripted_rows(count)) {}

    result_code init() override { return result_code::success; }

    result_code auto_done(auto_done_result_data* result) override {
        race();
        result->elapsed = "1234ms";
        result->rows = rows;
        result->adapter = adapters_now().front().description;
        return result_code::success;
    }
    result_code freshen_dns(freshen_dns_info_result_data* result) override {
        race();
        result->elapsed = "812ms";
        result->rows = rows;
        return result_code::success;
    }
    result_code freshen_adapter(freshen_adapter_info_result_data* result) override {
        result->elapsed = "3ms";
        result->rows = adapters_now();
        return result_code::success;
    }
    result_code switch_adapter_dns(adapter_key key, const std::string& dns, bool force) override {
        return switch_adapter_dns(key, dns, "", force);
    }
    result_code switch_adapter_dns(adapter_key key, const std::string& dns,
                                   const std::string& tls_name, bool force) override {
        std::printf("switch %u %s force=%d tls=%s\n", key, dns.c_str(), force ? 1 : 0,
                    tls_name.c_str());
        std::fflush(stdout);
        std::lock_guard lock(mutex);
        for (adapter_row& a : adapters) {
            if (a.key == key) {
                a.dns_2_text = a.dns_1_text;
                a.dns_1_text = dns;
            }
        }
        return result_code::success;
    }
    result_code restore_adapter_dns(adapter_key key) override {
        std::printf("restore %u\n", key);
        std::fflush(stdout);
        std::lock_guard lock(mutex);
        for (adapter_row& a : adapters) {
            if (a.key == key) {
                a.dns_1_text = "自动获取";
                a.dns_2_text = "自动获取";
            }
        }
        return result_code::success;
    }

private:
    std::vector<adapter_row> adapters_now() {
        std::lock_guard lock(mutex);
        return adapters;
    }
    // Each resolver finishes a little after the one before, in list order.
    void race() {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            window.progressed(workflows::job_step::measuring, i + 1, rows.size());
            dns_info finished = rows[i];
            finished.chosen = dns_info::pick::none;
            window.resolver_finished(finished);
        }
    }

    ui& window;
    const std::vector<dns_info> rows;
    std::mutex mutex;
    std::vector<adapter_row> adapters{
        {3, "82540EM Gigabit Ethernet Controller (enp0s3)", "127.0.0.53", "自动获取"},
        {7, "Wireless 8265 / 8275 (wlp2s0)", "自动获取", "自动获取"}};
};

void answer_where(ui& window) {
    for (const char* name :
         {"auto_done_btn", "exit_btn", "min_btn", "log_list", "dns_info_list", "dns_chart",
          "export_btn", "freshen_dns_btn", "adapter_info_list", "restore_adapter_dns_btn",
          "switch_adapter_dns_btn", "freshen_adapter_btn"}) {
        const toolkit::control* c = window.find(name);
        const toolkit::rect r = c != nullptr && c->shown() ? c->position() : toolkit::rect{};
        std::printf("at %s %d %d %d %d\n", name, r.left, r.top, r.right, r.bottom);
    }
    const auto* chart = dynamic_cast<const toolkit::bar_chart*>(window.find("dns_chart"));
    std::printf("chart %zu %d %d %d %d\n", chart->rows().size(), chart->row_pitch(),
                chart->scroll_position(), chart->scroll_range(), chart->bars_left());
    for (const toolkit::list* l : {window.dns_info_list, window.adapter_info_list}) {
        std::printf("rows %s %zu %d\n", l->name().c_str(), l->count(), l->current_selection());
        for (std::size_t i = l->first_shown(); i < l->last_shown() && i < l->first_shown() + 8;
             ++i) {
            const toolkit::rect r = l->item_at(i)->position();
            std::printf("row %s %zu %d %d %d %d\n", l->name().c_str(), i, r.left, r.top, r.right,
                        r.bottom);
        }
    }
    const std::size_t lines = window.log_list->count();
    std::printf("log %zu %s\n", lines,
                lines > 0 ? window.log_list->item_at(lines - 1)->text().c_str() : "");
    for (std::size_t i = lines > 4 ? lines - 4 : 0; i < lines; ++i) {
        std::printf("logline %s\n", window.log_list->item_at(i)->text().c_str());
    }
    std::printf("enabled %d\n", window.auto_done_btn->enabled() ? 1 : 0);
    std::printf("scale %g\nend\n", window.scale());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 36;
    // Never destroyed, as in the program: task threads may outlive run.
    static ui* const window = new ui();
    // The export goes where the program's would: the documents folder of
    // the environment's HOME and XDG settings.
    window->export_into(
        documents_folder(settings::read([](const char* name) { return std::getenv(name); })));
    scripted_notifier notifier(*window, count > 0 ? count : 36);
    if (const char* gdk_scale = std::getenv("GDK_SCALE")) {
        window->set_scale_hints({gdk_scale});
    }
    std::thread([] {
        char line[64];
        while (std::fgets(line, sizeof line, stdin) != nullptr) {
            if (std::string(line).starts_with("where")) {
                window->run_on_ui_thread([] {
                    window->update_now();
                    answer_where(*window);
                });
            }
        }
    }).detach();
    return window->run(&notifier) == result_code::success ? 0 : 1;
}
