// The two lists of the professional view: the rows behind them, their
// refresh, and reading their selection for a switch or a restore.
#include "core/terminal_text.h"
#include "ui/toolkit/list.h"
#include "ui/ui.h"

namespace {

// Row texts come from the list service and the adapters: controls and
// direction overrides are shown as escapes, as vantoro-cli shows them, so a
// NUL does not cut a row short and no override turns the text around.
template <typename Row> auto shown(std::string Row::*field) {
    return [field](const Row& row) { return escape_for_terminal(row.*field); };
}

} // namespace

toolkit::vector_list_model<adapter_row> ui::adapter_model() {
    return toolkit::vector_list_model<adapter_row>({shown(&adapter_row::description),
                                                    shown(&adapter_row::dns_1_text),
                                                    shown(&adapter_row::dns_2_text)});
}

toolkit::vector_list_model<dns_info> ui::dns_model() {
    return toolkit::vector_list_model<dns_info>(
        {shown(&dns_info::vip), shown(&dns_info::uptime), shown(&dns_info::ping_text)});
}

bool ui::bind_lists(std::string& error) {
    for (toolkit::list* l : {adapter_info_list, dns_info_list}) {
        l->set_selection_color(selection_color);
    }
    return adapter_info_list->set_model(
               adapter_rows, "adapter_info_item.xml",
               {"adapter_description_label", "adapter_dns_1_label", "adapter_dns_2_label"},
               error) &&
           dns_info_list->set_model(dns_rows, "dns_info_item.xml",
                                    {"dns_vip_label", "dns_uptime_label", "dns_ping_t_ms_label"},
                                    error);
}

void ui::start_freshen_adapter() {
    start_refresh(adapter_rows, &ui_notifyer::freshen_adapter, "网卡", "网卡");
}

void ui::start_freshen_dns() {
    start_refresh(dns_rows, &ui_notifyer::freshen_dns, "DNS", "DNS列表");
}

template <typename Result, typename Row>
void ui::start_refresh(toolkit::vector_list_model<Row>& rows,
                       result_code (ui_notifyer::*refresh)(Result*), const char* what,
                       const char* took) {
    if (closing) {
        return;
    }
    rows.clear();
    start_task([this, &rows, refresh, what, took] {
        auto result = std::make_shared<Result>();
        const result_code code = (notifier->*refresh)(result.get());
        if (code != result_code::success) {
            log_error("刷新%s失败-->[%s]", what, result_message(code));
            finish_task();
            return;
        }
        run_on_ui_thread([this, &rows, result, took] {
            log_info("刷新%s耗时[%s]", took, result->elapsed.c_str());
            rows.set_rows(std::move(result->rows));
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
        log_error("找不到所选网卡");
        return false;
    }
    key = row->key;
    return true;
}

bool ui::read_switch_selection(adapter_key& key, std::string& address) {
    if (!read_adapter_selection(key, "请选择需要切换的网卡")) {
        return false;
    }
    const int index = dns_info_list->current_selection();
    if (index < 0) {
        log_warning("选择需要切换的DNS");
        return false;
    }
    const dns_info* row = dns_rows.row_at(static_cast<std::size_t>(index));
    if (row == nullptr) {
        log_error("找不到所选DNS");
        return false;
    }
    address = row->vip;
    return true;
}
