// The professional view: the two lists and the rows behind them, their
// refresh, the chart of the resolvers, the export, and reading the lists'
// selection for a switch or a restore.
#include "app/result_export.h"
#include "core/terminal_text.h"
#include "ui/export_file.h"
#include "ui/formatted_text.h"
#include "ui/race_view.h"
#include "ui/toolkit/bar_chart.h"
#include "ui/toolkit/list.h"
#include "ui/ui.h"
#include "words/result_text.h"

#include <ctime>
#include <type_traits>

namespace {

// What an adapter row reads for servers that come with the address (DHCP).
constexpr const char* automatic_servers_text = "自动获取";

// Row texts come from the list service and the adapters: controls and
// direction overrides are shown as escapes, as vantoro-cli shows them, so a
// NUL does not cut a row short and no override turns the text around.
template <typename Row> auto shown(std::string Row::*field) {
    return [field](const Row& row) { return escape_for_terminal(row.*field); };
}

} // namespace

toolkit::vector_list_model<adapter_row> ui::adapter_model() {
    const auto server = [this](std::string adapter_row::*field) {
        return [this, field](const adapter_row& row) {
            return row.dns_automatic ? std::string(texts->tr("自动获取"))
                                     : escape_for_terminal(row.*field);
        };
    };
    return toolkit::vector_list_model<adapter_row>({shown(&adapter_row::description),
                                                    server(&adapter_row::dns_1_text),
                                                    server(&adapter_row::dns_2_text)});
}

toolkit::vector_list_model<dns_info> ui::dns_model() {
    const auto cached = [this](const dns_info& row) {
        return row.answered ? escape_for_terminal(row.ping_text) : std::string(texts->tr("超时"));
    };
    const auto marks = [this](const dns_info& row) { return marks_text(*texts, row); };
    return toolkit::vector_list_model<dns_info>({shown(&dns_info::vip), shown(&dns_info::uptime),
                                                 cached, uncached_text, ranking_text, marks});
}

bool ui::bind_lists(std::string& error) {
    for (toolkit::list* l : {adapter_info_list, dns_info_list}) {
        l->set_selection_color(selection_color);
    }
    // The column titles, as wide as the rows' columns below them.
    for (auto [l, file] : {std::pair{adapter_info_list, "adapter_info_header.xml"},
                           std::pair{dns_info_list, "dns_info_header.xml"}}) {
        std::unique_ptr<toolkit::control> titles = build_template(file, error);
        if (!titles) {
            return false;
        }
        l->set_header(std::move(titles));
    }
    return adapter_info_list->set_model(
               adapter_rows, "adapter_info_item.xml",
               {"adapter_description_label", "adapter_dns_1_label", "adapter_dns_2_label"},
               error) &&
           dns_info_list->set_model(dns_rows, "dns_info_item.xml",
                                    {"dns_vip_label", "dns_uptime_label", "dns_ping_t_ms_label",
                                     "dns_uncached_label", "dns_ranking_label", "dns_marks_label"},
                                    error);
}

void ui::start_freshen_adapter() {
    start_refresh(adapter_rows, &ui_notifyer::freshen_adapter);
}

void ui::refresh_adapters_when_idle() {
    if (adapters_due && running_tasks == 0 && !closing && professional_view->visible()) {
        adapters_due = false;
        start_freshen_adapter();
    }
}

void ui::mark_current_servers() {
    const adapter_row* busiest = adapter_rows.row_at(0);
    // Servers that come automatically are not named in the row: the marks
    // the job set from the servers it found in use are the better word.
    if (busiest == nullptr || busiest->dns_1_text == automatic_servers_text) {
        return;
    }
    // A DNS-over-TLS server reads "address#name".
    auto address_of = [](const std::string& text) { return text.substr(0, text.find('#')); };
    const std::string first = address_of(busiest->dns_1_text);
    const std::string second = address_of(busiest->dns_2_text);
    std::vector<dns_info> rows = shown_dns_rows();
    bool changed = false;
    for (dns_info& row : rows) {
        const bool in_use = row.vip == first || row.vip == second;
        changed = changed || in_use != row.current;
        row.current = in_use;
    }
    if (changed) {
        const int selected = dns_info_list->current_selection();
        dns_rows.set_rows(std::move(rows));
        if (selected >= 0) {
            dns_info_list->select_item(selected);
        }
    }
}

void ui::start_freshen_dns() {
    start_refresh(dns_rows, &ui_notifyer::freshen_dns);
}

template <typename Result, typename Row>
void ui::start_refresh(toolkit::vector_list_model<Row>& rows,
                       result_code (ui_notifyer::*refresh)(Result*)) {
    constexpr bool adapters = std::is_same_v<Row, adapter_row>;
    if (closing) {
        return;
    }
    rows.clear();
    racing.clear();
    update_chart();
    start_task([this, &rows, refresh] {
        auto result = std::make_shared<Result>();
        const result_code code = (notifier->*refresh)(result.get());
        if (code != result_code::success) {
            const char* reason = words::result_text(*texts, code);
            if constexpr (adapters) {
                log_error(texts->tr("刷新网卡失败-->[%s]"), reason);
            } else {
                log_error(texts->tr("刷新DNS失败-->[%s]"), reason);
            }
            finish_task();
            return;
        }
        run_on_ui_thread([this, &rows, result] {
            if constexpr (adapters) {
                log_info(texts->tr("刷新网卡耗时[%s]"), result->elapsed.c_str());
            } else {
                log_info(texts->tr("刷新DNS列表耗时[%s]"), result->elapsed.c_str());
            }
            rows.set_rows(std::move(result->rows));
            if constexpr (adapters) {
                mark_current_servers();
            }
            update_chart();
            finish_task();
        });
    });
}

bool ui::read_adapter_selection(adapter_key& key, const char* missing) {
    const int index = adapter_info_list->current_selection();
    if (index < 0) {
        log_warning("%s", missing);
        return false;
    }
    const adapter_row* row = adapter_rows.row_at(static_cast<std::size_t>(index));
    if (row == nullptr) {
        log_error("%s", texts->tr("找不到所选网卡"));
        return false;
    }
    key = row->key;
    return true;
}

bool ui::read_switch_selection(adapter_key& key, dns_info& chosen) {
    if (!read_adapter_selection(key, texts->tr("请选择需要切换的网卡"))) {
        return false;
    }
    const int index = dns_info_list->current_selection();
    if (index < 0) {
        log_warning("%s", texts->tr("选择需要切换的DNS"));
        return false;
    }
    const dns_info* row = dns_rows.row_at(static_cast<std::size_t>(index));
    if (row == nullptr) {
        log_error("%s", texts->tr("找不到所选DNS"));
        return false;
    }
    chosen = *row;
    return true;
}

void ui::start_switch() {
    adapter_key key = 0;
    dns_info row;
    if (!read_switch_selection(key, row)) {
        return;
    }
    const std::string address = row.vip;
    const bool redirects = row.redirects;
    if (redirects &&
        !confirm(formatted(texts->tr("%s 会把不存在的域名解析成地址（劫持），上网时可能被带到别的"
                                     "网站。\n仍要把它设为网卡的DNS吗？"),
                           escape_for_terminal(address).c_str()))) {
        log_warning("%s", texts->tr("已取消切换网卡DNS"));
        return;
    }
    // A resolver whose DoT certificate and name passed Vantoro's own check
    // may be written over DNS over TLS; the user decides, told what the
    // system resolver does not check.
    std::string tls_name;
    if (row.dot_verified && !row.tls_name.empty() &&
        confirm(formatted(texts->tr("%s 支持DNS over TLS，证书与名称[%s]已由Vantoro校验。\n"
                                    "点“确定”通过DNS over TLS写入（该DNS将是网卡唯一的DNS），"
                                    "点“取消”按普通DNS写入。\n注意：本系统的systemd-resolved"
                                    "只加密DoT连接，不校验服务器证书。"),
                          escape_for_terminal(address).c_str(),
                          escape_for_terminal(row.tls_name).c_str()))) {
        tls_name = row.tls_name;
    }
    // Only a confirmed resolver is forced through: the selector still
    // refuses one that it finds redirecting now and the list did not show.
    start_adapter_change(adapter_change::switch_dns, [this, key, address, redirects, tls_name] {
        return tls_name.empty() ? notifier->switch_adapter_dns(key, address, redirects)
                                : notifier->switch_adapter_dns(key, address, tls_name, redirects);
    });
}

void ui::show_dns_rows(std::vector<dns_info> rows) {
    racing.clear();
    dns_rows.set_rows(std::move(rows));
    update_chart();
}

void ui::resolver_finished(const dns_info& row) {
    run_on_ui_thread([this, row] {
        // A row that comes after every task has ended belongs to no race
        // the window still shows.
        if (running_tasks == 0) {
            return;
        }
        racing.push_back(row);
        dns_chart->set_rows(race_chart_rows(*texts, racing));
    });
}

void ui::update_chart() {
    dns_chart->set_rows(race_chart_rows(*texts, shown_dns_rows()));
}

std::vector<dns_info> ui::shown_dns_rows() const {
    std::vector<dns_info> rows;
    for (std::size_t i = 0; i < dns_rows.row_count(); ++i) {
        rows.push_back(*dns_rows.row_at(i));
    }
    return rows;
}

void ui::export_rows() {
    const std::vector<dns_info> rows = shown_dns_rows();
    if (rows.empty()) {
        log_warning("%s", texts->tr("没有可导出的测速结果"));
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string error;
    const auto path = write_new_file(export_folder, std::string("vantoro-") + stamp, ".csv",
                                     rows_as_csv(rows), error);
    if (path) {
        log_info(texts->tr("测速结果已导出到[%s]"), escape_for_terminal(path->string()).c_str());
    } else {
        log_error(texts->tr("导出测速结果失败-->[%s]"), escape_for_terminal(error).c_str());
    }
}
