#include "words/event_words.h"

namespace words {

std::string reason_text(const catalogue& texts, adapter_failure reason) {
    switch (reason) {
    case adapter_failure::none:
        return {};
    case adapter_failure::bus_unreachable:
        return texts.tr("系统总线上连接不到NetworkManager");
    case adapter_failure::device_gone:
        return texts.tr("没有这个网卡（设备已不存在）");
    case adapter_failure::access_refused:
        return texts.tr("拒绝访问（polkit未授权此操作）");
    case adapter_failure::address_invalid:
        return texts.tr("地址无效（不是对应协议的IP地址）");
    case adapter_failure::tls_name_invalid:
        return texts.tr("TLS名称无效（不是可校验证书的主机名）");
    case adapter_failure::not_connected:
        return texts.tr("网卡没有活动的连接");
    case adapter_failure::no_answer:
        return texts.tr("NetworkManager未及时应答");
    case adapter_failure::check_failed:
        return texts.tr("网卡或新的DNS服务器未通过检测");
    case adapter_failure::record_invalid:
        return texts.tr("保存的网卡原有DNS设置无法读取");
    case adapter_failure::failed:
        return texts.tr("NetworkManager报告失败");
    case adapter_failure::device_left:
        return texts.tr("网卡在检测中断开了连接");
    case adapter_failure::servers_not_live:
        return texts.tr("网卡没有及时用上新的DNS服务器");
    case adapter_failure::server_silent:
        return texts.tr("新的DNS服务器无应答");
    case adapter_failure::undo_refused:
        return texts.tr("NetworkManager未能回滚检查点，也未能写回原有设置");
    case adapter_failure::rollback_refused:
        return texts.tr("NetworkManager未能回滚检查点");
    case adapter_failure::counters_unreadable:
        return texts.tr("内核未提供网卡的流量计数");
    case adapter_failure::counters_malformed:
        return texts.tr("内核的网卡流量计数无法解析");
    }
    return {};
}

namespace {

unsigned key_of(const adapter_event& event, std::size_t index) {
    return static_cast<unsigned>(event.value(index).whole());
}

// A server of the event, or the automatic servers when it names none.
std::string server_of(const catalogue& texts, const adapter_event& event, std::size_t index) {
    const std::string& server = event.value(index).text();
    return server.empty() ? texts.tr("自动获取") : server;
}

} // namespace

std::string render(const catalogue& texts, const adapter_event& event) {
    const std::string reason = reason_text(texts, event.reason);
    switch (event.kind) {
    case adapter_event_kind::never_changed:
        return format_text(texts.tr("网卡[%u]的DNS从未被修改过，无需还原"), key_of(event, 0));
    case adapter_event_kind::check_failed:
        return format_text(texts.tr("DNS[%s]切换后检测失败-->[%s]，回滚网卡[%u]的DNS设置..."),
                           server_of(texts, event, 0).c_str(), reason.c_str(), key_of(event, 1));
    case adapter_event_kind::write_failed:
        return format_text(texts.tr("写入网卡[%u]的DNS失败-->[%s]"), key_of(event, 0),
                           reason.c_str());
    case adapter_event_kind::tls_name_refused:
        return format_text(texts.tr("写入网卡[%u]的DNS失败-->[TLS名称无效：%s]"), key_of(event, 0),
                           reason_text(texts, tls_name_fault_value(event.value(1))).c_str());
    case adapter_event_kind::restore_failed:
        return format_text(texts.tr("还原网卡[%u]的DNS失败-->[%s]"), key_of(event, 0),
                           reason.c_str());
    case adapter_event_kind::undone:
        return format_text(texts.tr("网卡[%u]已恢复原有DNS设置"), key_of(event, 0));
    case adapter_event_kind::undo_failed:
        return format_text(texts.tr("网卡[%u]无法恢复原有DNS设置-->[%s]"), key_of(event, 0),
                           reason.c_str());
    case adapter_event_kind::without_checkpoint:
        return format_text(
            texts.tr("NetworkManager拒绝为网卡[%u]创建检查点，已保留原有设置以便失败时手动撤销"),
            key_of(event, 0));
    case adapter_event_kind::dns_mode_unreadable:
        return format_text(texts.tr("不提供DNS over TLS：无法读取NetworkManager的DNS模式-->[%s]"),
                           reason.c_str());
    case adapter_event_kind::dns_mode_not_resolved:
        return format_text(
            texts.tr("不提供DNS over TLS：NetworkManager的DNS模式为[%s]，不是[systemd-resolved]"),
            event.value(0).text().c_str());
    case adapter_event_kind::left_change_undone:
        return format_text(texts.tr("网卡[%u]上有一次未完成的DNS修改（上次运行在检测中结束），"
                                    "已撤销，恢复为修改前的设置"),
                           key_of(event, 0));
    case adapter_event_kind::left_change_kept:
        return format_text(texts.tr("网卡[%u]上有一次未完成的DNS修改无法撤销-->[%s]，"
                                    "NetworkManager将在其检查点到期时自行撤销"),
                           key_of(event, 0), reason.c_str());
    case adapter_event_kind::checkpoints_unreadable:
        return format_text(texts.tr("读取NetworkManager检查点失败-->[%s]"), reason.c_str());
    case adapter_event_kind::listing_failed:
        return format_text(texts.tr("枚举网卡失败-->[%s]"), reason.c_str());
    case adapter_event_kind::counters_unreadable:
        return format_text(texts.tr("读取网卡流量统计失败-->[%s]"), reason.c_str());
    case adapter_event_kind::pair_incomplete:
        return format_text(texts.tr("DNS_1[%s] DNS_2[%s]"), event.value(0).text().c_str(),
                           event.value(1).text().c_str());
    case adapter_event_kind::ipv6_pair_incomplete:
        return format_text(texts.tr("DNS6_1[%s] DNS6_2[%s]"), event.value(0).text().c_str(),
                           event.value(1).text().c_str());
    case adapter_event_kind::restored_silent:
        return format_text(texts.tr("网卡[%u]原有DNS服务器[%s]当前无应答，仍已恢复"),
                           key_of(event, 0), server_of(texts, event, 1).c_str());
    }
    return {};
}

} // namespace words
