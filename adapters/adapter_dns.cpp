#include "adapters/adapter_dns.h"

#include "core/server_address.h"
#include "core/tls_name.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// Without a reachable manager nothing could even start, whatever was asked;
// every other fault is the operation's own failure.
result_code code_of(const adapter_outcome& outcome, result_code otherwise) {
    return outcome.fault == adapter_fault::bus_unreachable ? result_code::wmi_init_failed
                                                           : otherwise;
}

// The lines of a failed write or restore: what failed and why, and whether the
// adapter is back where it was.
void log_write_failure(progress_log& log, const char* what, std::uint32_t key,
                       const adapter_outcome& outcome) {
    if (outcome.fault == adapter_fault::check_failed) {
        // A restore to automatic servers has no written server to name.
        const std::string server =
            outcome.checked_server.empty() ? "自动获取" : outcome.checked_server;
        log.log_warning("DNS[%s]切换后检测失败-->[%s]，回滚网卡[%u]的DNS设置...", server.c_str(),
                        outcome.detail.c_str(), key);
    } else {
        log.log_error("%s网卡[%u]的DNS失败-->[%s: %s (%s)]", what, key, outcome.step.c_str(),
                      fault_text(outcome.fault), outcome.detail.c_str());
    }
    if (outcome.undone) {
        log.log_info("网卡[%u]已恢复原有DNS设置", key);
    } else if (!outcome.undo_failure.empty()) {
        log.log_error("网卡[%u]无法恢复原有DNS设置-->[%s]", key, outcome.undo_failure.c_str());
    }
}

void log_checkpoint_refused(progress_log& log, std::uint32_t key, const adapter_outcome& outcome) {
    if (outcome.without_checkpoint) {
        log.log_warning("NetworkManager拒绝为网卡[%u]创建检查点，已保留原有设置以便失败时手动撤销",
                        key);
    }
}

// Whether servers with a TLS name may be written: the manager must hand
// them to systemd-resolved, the only back end that speaks TLS, and each
// server must show a certificate the system trusts for that name, since
// systemd-resolved itself does not check it. Logs why not.
bool dns_over_tls_allowed(adapter_config& config, const dns_assignment& servers,
                          const tls_certificate_check& certificate, progress_log& log) {
    if (const auto unavailable = dns_over_tls_unavailable(config); !unavailable.empty()) {
        log.log_error("%s", unavailable.c_str());
        return false;
    }
    for (const auto* address : {&servers.primary, &servers.secondary}) {
        if (address == &servers.secondary && same_address(servers.secondary, servers.primary)) {
            break;
        }
        std::string why = "没有可用的证书检查";
        if (!certificate || !certificate(*address, servers.tls_name, why)) {
            log.log_error("DNS服务器[%s#%s]的证书检查失败-->[%s]，未写入任何设置", address->c_str(),
                          servers.tls_name.c_str(), why.c_str());
            return false;
        }
    }
    return true;
}

// The one line of a listing that failed, whichever step asked.
void log_listing_failure(const adapter_outcome& outcome, progress_log& log) {
    log.log_error("枚举网卡失败-->[%s: %s (%s)]", outcome.step.c_str(), fault_text(outcome.fault),
                  outcome.detail.c_str());
}

} // namespace

std::string dns_over_tls_unavailable(adapter_config& config) {
    constexpr const char* resolved_mode = "systemd-resolved";
    std::string mode;
    const adapter_outcome outcome = config.dns_mode(mode);
    if (!outcome.ok()) {
        return std::string("不提供DNS over TLS：无法读取NetworkManager的DNS模式-->[") +
               fault_text(outcome.fault) + " (" + outcome.detail + ")]";
    }
    if (mode != resolved_mode) {
        return "不提供DNS over TLS：NetworkManager的DNS模式为[" + mode + "]，不是[" +
               resolved_mode + "]";
    }
    return {};
}

const char* fault_text(adapter_fault fault) {
    switch (fault) {
    case adapter_fault::none:
        return "无故障";
    case adapter_fault::bus_unreachable:
        return "系统总线上连接不到NetworkManager";
    case adapter_fault::device_gone:
        return "没有这个网卡（设备已不存在）";
    case adapter_fault::access_refused:
        return "拒绝访问";
    case adapter_fault::address_invalid:
        return "地址无效（不是对应协议的IP地址）";
    case adapter_fault::tls_name_invalid:
        return "TLS名称无效（不是可校验证书的主机名）";
    case adapter_fault::not_connected:
        return "网卡没有活动的连接";
    case adapter_fault::no_answer:
        return "NetworkManager未及时应答";
    case adapter_fault::check_failed:
        return "网卡或新的DNS服务器未通过检测";
    case adapter_fault::record_invalid:
        return "保存的网卡原有DNS设置无法读取";
    case adapter_fault::failed:
        return "NetworkManager报告失败";
    }
    return "未知故障";
}

void settle_left_changes(adapter_config& config, progress_log& log) {
    std::vector<left_change> left;
    const adapter_outcome outcome = config.settle_left_changes(left);
    for (const auto& change : left) {
        if (change.undone) {
            log.log_warning("网卡[%u]上有一次未完成的DNS修改（上次运行在检测中结束），"
                            "已撤销，恢复为修改前的设置",
                            change.key);
        } else {
            log.log_warning("网卡[%u]上有一次未完成的DNS修改无法撤销-->[%s]，"
                            "NetworkManager将在其检查点到期时自行撤销",
                            change.key, change.why.c_str());
        }
    }
    // Without the manager the listing or the write that follows says so.
    if (!outcome.ok() && outcome.fault != adapter_fault::bus_unreachable) {
        log.log_warning("读取NetworkManager检查点失败-->[%s: %s (%s)]", outcome.step.c_str(),
                        fault_text(outcome.fault), outcome.detail.c_str());
    }
}

result_code adapter_manager_reachable(adapter_config& config, progress_log& log) {
    std::vector<adapter_info> adapters;
    const adapter_outcome outcome = config.list_adapters(adapters);
    // Any other fault is the listing's own, met and logged where the job
    // lists the adapters; only a manager that is not there ends it now.
    if (outcome.fault != adapter_fault::bus_unreachable) {
        return result_code::success;
    }
    log_listing_failure(outcome, log);
    return result_code::wmi_init_failed;
}

result_code list_switchable_adapters(adapter_config& config, std::vector<adapter_info>& out,
                                     progress_log& log) {
    std::vector<adapter_info> adapters;
    const adapter_outcome outcome = config.list_adapters(adapters);
    if (!outcome.ok()) {
        log_listing_failure(outcome, log);
        return code_of(outcome, result_code::enum_adapters_failed);
    }
    // A ranking without one adapter's counters could name the wrong one the
    // busiest, so one unreadable counter fails the whole list.
    const auto unreadable = std::ranges::find_if(adapters, [](const adapter_info& adapter) {
        return adapter.counters != counters_fault::none;
    });
    if (unreadable != adapters.end()) {
        if (unreadable->counters == counters_fault::no_memory) {
            return result_code::adapter_stats_alloc_failed;
        }
        log.log_error("读取网卡流量统计失败-->[%s]", unreadable->counters_detail.c_str());
        return result_code::adapter_stats_failed;
    }
    std::ranges::stable_sort(adapters, std::ranges::greater{}, &adapter_info::received_octets);
    out.insert(out.end(), std::make_move_iterator(adapters.begin()),
               std::make_move_iterator(adapters.end()));
    return result_code::success;
}

result_code set_adapter_dns(adapter_config& config, std::uint32_t key,
                            const dns_assignment& servers, const dns_check& check,
                            progress_log& log, const tls_certificate_check& certificate) {
    if (!servers.ipv6_only() && (servers.primary.empty() || servers.secondary.empty())) {
        log.log_info("DNS_1[%s] DNS_2[%s]", servers.primary.c_str(), servers.secondary.c_str());
        return result_code::dns_ip_invalid;
    }
    // No IPv6 pair is fine (the adapter then has no IPv6 servers); half of
    // one in the wrong place is not.
    if (servers.ipv6_primary.empty() && !servers.ipv6_secondary.empty()) {
        log.log_info("DNS6_1[%s] DNS6_2[%s]", servers.ipv6_primary.c_str(),
                     servers.ipv6_secondary.c_str());
        return result_code::dns_ip_invalid;
    }
    if (!servers.tls_name.empty()) {
        // Before the mode or a certificate is asked about: no check could
        // make such a name one the system resolver may be given.
        if (const auto fault = tls_name_fault_of(servers.tls_name); fault != tls_name_fault::none) {
            log_write_failure(log, "写入", key,
                              adapter_outcome::failure(
                                  adapter_fault::tls_name_invalid, "TLS name check",
                                  "'" + servers.tls_name + "': " + tls_name_fault_detail(fault)));
            return result_code::switch_adapter_dns_failed;
        }
        if (!dns_over_tls_allowed(config, servers, certificate, log)) {
            return result_code::switch_adapter_dns_failed;
        }
    }
    const adapter_outcome outcome = config.write_dns(key, servers, check);
    log_checkpoint_refused(log, key, outcome);
    if (outcome.ok()) {
        return result_code::success;
    }
    log_write_failure(log, "写入", key, outcome);
    return code_of(outcome, result_code::switch_adapter_dns_failed);
}

result_code restore_adapter_dns(adapter_config& config, std::uint32_t key, const dns_check& check,
                                progress_log& log) {
    bool was_changed = false;
    const adapter_outcome outcome = config.restore_dns(key, check, was_changed);
    log_checkpoint_refused(log, key, outcome);
    if (!outcome.ok()) {
        log_write_failure(log, "还原", key, outcome);
        return code_of(outcome, result_code::switch_adapter_dns_failed);
    }
    if (!was_changed) {
        log.report(event_level::info, adapter_event{adapter_event_kind::never_changed, {key}});
    } else if (outcome.kept_silent) {
        // The user's own setting wins even while its servers are out of reach
        // (a VPN or a home resolver seen from elsewhere): say so, keep it.
        const std::string server =
            outcome.checked_server.empty() ? "自动获取" : outcome.checked_server;
        log.log_warning("网卡[%u]原有DNS服务器[%s]当前无应答，仍已恢复", key, server.c_str());
    }
    return result_code::success;
}
