#include "core/settings.h"
#include "workflows/selector_workflows.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace workflows {
namespace {

constexpr int download_attempts = 3;
constexpr std::uint32_t retry_pause_ms = 1000;

struct probe_record {
    std::string address;
    std::uint32_t time = 0;
    // Position of its view (operator) in the list.
    std::size_t view = 0;
};

// Reads the adapters afresh; only the busiest one is ever switched.
result_code busiest_adapter(selector_services& services, progress_log& log,
                            switchable_adapter& adapter) {
    std::vector<switchable_adapter> adapters;
    if (const auto code = services.list_switchable_adapters(adapters, log);
        code != result_code::success) {
        return code;
    }
    if (adapters.empty()) {
        return result_code::no_switchable_adapter;
    }
    adapter = std::move(adapters.front());
    return result_code::success;
}

bool stop_requested(const probing_options& probing) {
    return probing.job != nullptr && probing.job->stop_requested();
}

// Points the busiest adapter at the public pair so that the list service can
// be reached through resolvers known to work, then downloads once more.
result_code fall_back_to_public_dns(selector_services& services, progress_log& log,
                                    const probing_options& probing, dns_list& list) {
    log.log_info("正在切换公共DNS...");
    log.log_info("检测可以切换的网卡...");
    switchable_adapter adapter;
    if (const auto code = busiest_adapter(services, log, adapter); code != result_code::success) {
        return code;
    }
    log.log_info("切换网卡[%s]到公共DNS...", adapter.info.description.c_str());
    if (const auto code = write_unless_stopped(
            probing.job,
            [&] {
                return services.set_adapter_dns(
                    adapter.key(), {settings::default_dns(), settings::default_backup_dns()}, log);
            });
        code != result_code::success) {
        return code;
    }
    log.log_info("切换公共DNS成功，重新请求DNS列表...");
    list.clear();
    return services.request_dns_list(list, log);
}

// Only a service that cannot be reached (8) is tried again and then reached
// through the public pair: a refusal, a broken document, a bad setting or a
// refused certificate would only be met again, and a stop ends the job.
result_code download_list(selector_services& services, progress_log& log,
                          const probing_options& probing, dns_list& list) {
    for (int attempt = 1; attempt <= download_attempts; ++attempt) {
        list.clear();
        const auto code = services.request_dns_list(list, log);
        if (code != result_code::dns_list_network_error) {
            return code;
        }
        log.log_warning(
            "请求DNS列表失败-->[网络异常]，重试[%d/%d次]后将自动切换成公共DNS再次拉取...", attempt,
            download_attempts);
        services.sleep_ms(retry_pause_ms);
        if (stop_requested(probing)) {
            return result_code::stopped;
        }
    }
    return fall_back_to_public_dns(services, log, probing, list);
}

// The times to choose from, in list order; a silent resolver sorts last.
std::vector<probe_record> probe_all(selector_services& services, progress_log& log,
                                    const dns_list& list, const probing_options& probing,
                                    bool& stopped, bool& local_fault) {
    std::size_t count = 0;
    for (const auto& [view, resolvers] : list) {
        count += resolvers.size();
    }
    log.log_info("获取到[%d个]DNS，开始测速...", static_cast<int>(count));

    auto measured = measure_resolvers(services, log, list, probing, probe_wording::optimise);
    stopped = measured.stopped;
    local_fault = measured.local_fault;
    std::vector<probe_record> records;
    records.reserve(measured.resolvers.size());
    for (auto& resolver : measured.resolvers) {
        records.push_back({std::move(resolver.address),
                           resolver.answered ? resolver.time_ms : timeout_marker, resolver.view});
    }
    return records;
}

// The backup among the measured resolvers, from `records` sorted fastest
// first: the fastest answering one of another view (operator) than the
// primary's, so that one operator's outage does not take both; failing that,
// the fastest other address of the primary's own view. Never the primary's
// own address, which a list may give in two views. Empty when there is none.
std::string choose_backup(const std::vector<probe_record>& records) {
    const probe_record& best = records.front();
    const probe_record* sister = nullptr;
    for (auto it = records.begin() + 1; it != records.end() && it->time != timeout_marker; ++it) {
        if (it->address == best.address) {
            continue;
        }
        if (it->view != best.view) {
            return it->address;
        }
        if (sister == nullptr) {
            sister = &*it;
        }
    }
    return sister != nullptr ? sister->address : std::string();
}

// Fills a missing backup from the public pair (for an adapter that gets its
// servers automatically) or from the adapter's own servers.
void choose_fallback_backup(const switchable_adapter& adapter, const std::string& best_dns,
                            std::string& backup_dns, progress_log& log) {
    const auto default_dns = settings::default_dns();
    const auto default_backup_dns = settings::default_backup_dns();
    if (adapter.info.dhcp_enabled && best_dns != default_dns) {
        backup_dns = default_dns;
        log.log_info("未能找到最优备用DNS，使用默认DNS[%s]作为备用DNS...", backup_dns.c_str());
    } else if (adapter.info.dhcp_enabled && best_dns != default_backup_dns) {
        backup_dns = default_backup_dns;
        log.log_info("未能找到最优备用DNS，使用默认备用DNS[%s]作为备用DNS...", backup_dns.c_str());
    } else if (adapter.info.dns_1 != best_dns) {
        backup_dns = adapter.info.dns_1;
        log.log_info("未能找到最优备用DNS，使用原始DNS[%s]作为备用DNS...", backup_dns.c_str());
    } else if (adapter.info.dns_2 != best_dns) {
        backup_dns = adapter.info.dns_2;
        log.log_info("未能找到最优备用DNS，继续使用原始备用DNS[%s]作为备用DNS...",
                     backup_dns.c_str());
    }
}

result_code optimise(selector_services& services, progress_log& log,
                     const probing_options& probing) {
    log.log_info("开始自动优化DNS...");
    if (const auto problem = settings::default_dns_problem(); !problem.empty()) {
        log.log_error("公共DNS设置无效-->[%s]", problem.c_str());
        return result_code::setting_invalid;
    }
    dns_list list;
    if (const auto code = download_list(services, log, probing, list);
        code != result_code::success) {
        return code;
    }

    bool stopped = false;
    bool local_fault = false;
    auto records = probe_all(services, log, list, probing, stopped, local_fault);
    if (local_fault) {
        // The silent resolvers may only have met this machine's limits.
        return result_code::local_resource_failed;
    }
    if (stopped) {
        // A measurement cut short must not pick a pair, let alone write it.
        return result_code::stopped;
    }

    log.log_info("正在选择最优DNS...");
    std::stable_sort(records.begin(), records.end(),
                     [](const probe_record& a, const probe_record& b) { return a.time < b.time; });
    if (records.empty() || records.front().time == timeout_marker) {
        return result_code::no_switchable_dns;
    }
    const std::string best_dns = records.front().address;
    log.log_info("最优DNS为[%s]...", best_dns.c_str());
    std::string backup_dns = choose_backup(records);
    if (!backup_dns.empty()) {
        log.log_info("最优备用DNS为[%s]...", backup_dns.c_str());
    }
    if (backup_dns.empty()) {
        log.log_warning("未能找到最优备用DNS，将使用原始DNS代替...");
    }

    log.log_info("正在检测可切换的网卡...");
    switchable_adapter adapter;
    if (const auto code = busiest_adapter(services, log, adapter); code != result_code::success) {
        return code;
    }
    log.log_info("检测到可切换的网卡[%s]-->DNS[%s] 备用DNS[%s]...",
                 adapter.info.description.c_str(), adapter.info.dns_1.c_str(),
                 adapter.info.dns_2.c_str());
    if (backup_dns.empty()) {
        choose_fallback_backup(adapter, best_dns, backup_dns, log);
    }
    log.log_info("开始切换DNS_1[%s] DNS_2[%s] --> 网卡[%s]...", best_dns.c_str(),
                 backup_dns.c_str(), adapter.info.description.c_str());
    return write_unless_stopped(probing.job, [&] {
        return services.set_adapter_dns(adapter.key(), {best_dns, backup_dns}, log);
    });
}

} // namespace

result_code auto_done(selector_services& services, progress_log& log,
                      const probing_options& probing, std::string& elapsed) {
    const auto start = services.tick_count();
    const auto code = optimise(services, log, probing);
    if (code == result_code::success) {
        elapsed = elapsed_text(start, services.tick_count());
    }
    return code;
}

std::string elapsed_text(std::uint32_t start, std::uint32_t end) {
    return std::to_string(static_cast<std::uint32_t>(end - start)) + "ms";
}

} // namespace workflows
