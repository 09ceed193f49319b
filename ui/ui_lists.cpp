// The two lists of the professional view: filling them from a refresh,
// highlighting the clicked row, and reading the selection for a switch.
#include "core/terminal_text.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/list.h"
#include "ui/ui.h"

namespace {

// Row texts come from the list service and the adapters: controls and
// direction overrides are shown as escapes, as vantoro-cli shows them, so a
// NUL does not cut a row short and no override turns the text around.
void set_label(toolkit::control& row, std::string_view name, const std::string& text) {
    if (auto* l = row.find_as<toolkit::label>(name)) {
        l->set_text(escape_for_terminal(text));
    }
}

// Moves the highlight of one list to `sender` and selects its row.
void highlight(toolkit::list& list, toolkit::control* sender, toolkit::control*& selected,
               std::uint32_t normal_color) {
    if (selected != nullptr) {
        selected->set_bk_color(normal_color);
    }
    sender->set_bk_color(ui::selection_color);
    selected = sender;
    list.select_item(sender->index_in_parent(), false);
}

} // namespace

void ui::fill_adapter_list(const freshen_adapter_info_result_data& result) {
    log_info("刷新网卡耗时[%s]", result.elapsed.c_str());
    for (const adapter_row& row : result.rows) {
        std::string error;
        std::unique_ptr<toolkit::control> element = build_template("adapter_info_item.xml", error);
        if (!element) {
            log_error("%s", error.c_str());
            break;
        }
        if (adapter_item_normal_color == unknown_color) {
            adapter_item_normal_color = element->bk_color();
        }
        set_label(*element, "adapter_description_label", row.description);
        set_label(*element, "adapter_dns_1_label", row.dns_1_text);
        set_label(*element, "adapter_dns_2_label", row.dns_2_text);
        const toolkit::control* added = adapter_info_list->add(std::move(element));
        adapter_item_map.emplace(added, row.key);
    }
    finish_task();
}

void ui::fill_dns_list(const freshen_dns_info_result_data& result) {
    log_info("刷新DNS列表耗时[%s]", result.elapsed.c_str());
    for (const dns_info& row : result.rows) {
        std::string error;
        std::unique_ptr<toolkit::control> element = build_template("dns_info_item.xml", error);
        if (!element) {
            log_error("%s", error.c_str());
            break;
        }
        if (dns_item_normal_color == unknown_color) {
            dns_item_normal_color = element->bk_color();
        }
        set_label(*element, "dns_vip_label", row.vip);
        set_label(*element, "dns_uptime_label", row.uptime);
        set_label(*element, "dns_ping_t_ms_label", row.ping_text);
        const toolkit::control* added = dns_info_list->add(std::move(element));
        dns_item_map.emplace(added, row.vip);
    }
    finish_task();
}

void ui::on_item_click(const toolkit::notification& n) {
    if (dns_item_map.contains(n.sender)) {
        highlight(*dns_info_list, n.sender, selected_dns_item, dns_item_normal_color);
    }
    if (adapter_item_map.contains(n.sender)) {
        highlight(*adapter_info_list, n.sender, selected_adapter_item, adapter_item_normal_color);
    }
}

bool ui::read_adapter_selection(adapter_key& key, const char* missing) {
    const int adapter_index = adapter_info_list->current_selection();
    if (adapter_index < 0) {
        log_warning("%s", missing);
        return false;
    }
    const auto adapter = adapter_item_map.find(adapter_info_list->item_at(adapter_index));
    if (adapter == adapter_item_map.end()) {
        log_error("找不到所选网卡");
        return false;
    }
    key = adapter->second;
    return true;
}

bool ui::read_switch_selection(adapter_key& key, std::string& address) {
    if (!read_adapter_selection(key, "请选择需要切换的网卡")) {
        return false;
    }
    const int dns_index = dns_info_list->current_selection();
    if (dns_index < 0) {
        log_warning("选择需要切换的DNS");
        return false;
    }
    const auto dns = dns_item_map.find(dns_info_list->item_at(dns_index));
    if (dns == dns_item_map.end()) {
        log_error("找不到所选DNS");
        return false;
    }
    address = dns->second;
    return true;
}
