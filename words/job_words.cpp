#include "words/event_words.h"
#include "words/settings_words.h"

namespace words {

std::string reason_text(const catalogue& texts, job_failure reason) {
    switch (reason) {
    case job_failure::none:
        return {};
    case job_failure::file_unopenable:
        return texts.tr("无法打开文件");
    case job_failure::file_not_regular:
        return texts.tr("不是普通文件");
    case job_failure::file_without_certificate:
        return texts.tr("文件中没有PEM证书");
    }
    return {};
}

namespace {

const char* text_of(const job_event& event, std::size_t index) {
    return event.value(index).text().c_str();
}

int int_of(const job_event& event, std::size_t index) {
    return static_cast<int>(event.value(index).whole());
}

unsigned unsigned_of(const job_event& event, std::size_t index) {
    return static_cast<unsigned>(event.value(index).whole());
}

const char* fault_of(const catalogue& texts, const job_event& event, std::size_t index) {
    return address_fault_text(texts,
                              static_cast<settings::address_fault>(event.value(index).whole()));
}

} // namespace

std::string render(const catalogue& texts, const job_event& event) {
    const auto text = [&](std::size_t index) { return text_of(event, index); };
    switch (event.kind) {
    case job_event_kind::starting:
        return texts.tr("开始自动优化DNS...");
    case job_event_kind::public_pair_invalid:
        return format_text(texts.tr("公共DNS设置无效-->[%s=%s: %s]"), text(0), text(1),
                           fault_of(texts, event, 2));
    case job_event_kind::public_pair_both_invalid:
        return format_text(texts.tr("公共DNS设置无效-->[%s=%s: %s; %s=%s: %s]"), text(0), text(1),
                           fault_of(texts, event, 2), text(3), text(4), fault_of(texts, event, 5));
    case job_event_kind::switching_to_public_pair:
        return texts.tr("正在切换公共DNS...");
    case job_event_kind::finding_adapter_for_public_pair:
        return texts.tr("检测可以切换的网卡...");
    case job_event_kind::writing_public_pair:
        return format_text(texts.tr("切换网卡[%s]到公共DNS..."), text(0));
    case job_event_kind::public_pair_written:
        return texts.tr("切换公共DNS成功，重新请求DNS列表...");
    case job_event_kind::list_retry_before_public_pair:
        return format_text(
            texts.tr("请求DNS列表失败-->[网络异常]，重试[%d/%d次]后将自动切换成公共DNS再次拉取..."),
            int_of(event, 0), int_of(event, 1));
    case job_event_kind::list_retry:
        return format_text(texts.tr("请求DNS列表失败-->[网络异常]，重试[%d/%d次]..."),
                           int_of(event, 0), int_of(event, 1));
    case job_event_kind::list_service_without_dns:
        return format_text(
            texts.tr("DNS列表服务地址[%s]连接时不经过DNS解析，切换公共DNS也无济于事："
                     "未修改任何网卡的DNS"),
            text(0));
    case job_event_kind::measuring:
        return format_text(texts.tr("获取到[%d个]DNS，开始测速..."), int_of(event, 0));
    case job_event_kind::choosing:
        return texts.tr("正在选择最优DNS...");
    case job_event_kind::first_in_use_unfit:
        return format_text(texts.tr("当前首选DNS[%s]无应答、劫持或不能解析其他域名，不保留当前DNS"),
                           text(0));
    case job_event_kind::best:
        return format_text(texts.tr("最优DNS为[%s]..."), text(0));
    case job_event_kind::keeping_pair_in_use:
        return format_text(texts.tr("当前DNS[%s]预期耗时[%.1fms]，最优DNS[%s]为[%.1fms]，"
                                    "差距不超过[%.1fms]，保持当前DNS不变"),
                           text(0), event.value(1).figure(), text(2), event.value(3).figure(),
                           event.value(4).figure());
    case job_event_kind::best_ipv6:
        return format_text(texts.tr("最优IPv6 DNS为[%s] 备用[%s]..."), text(0), text(1));
    case job_event_kind::best_backup:
        return format_text(texts.tr("最优备用DNS为[%s]..."), text(0));
    case job_event_kind::no_best_backup:
        return texts.tr("未能找到最优备用DNS，将使用原始DNS代替...");
    case job_event_kind::finding_adapter:
        return texts.tr("正在检测可切换的网卡...");
    case job_event_kind::adapter_found:
        return format_text(texts.tr("检测到可切换的网卡[%s]-->DNS[%s] 备用DNS[%s]..."), text(0),
                           text(1), text(2));
    case job_event_kind::ipv6_only:
        return format_text(
            texts.tr("没有可用的IPv4 DNS，网卡[%s]的IPv4 DNS保持不变[%s] [%s]，只切换IPv6 DNS"),
            text(0), text(1), text(2));
    case job_event_kind::backup_unfit:
        return format_text(texts.tr("DNS[%s]无应答、劫持或不能解析其他域名，不作为备用DNS"),
                           text(0));
    case job_event_kind::backup_from_public:
        return format_text(texts.tr("未能找到最优备用DNS，使用默认DNS[%s]作为备用DNS..."), text(0));
    case job_event_kind::backup_from_public_backup:
        return format_text(texts.tr("未能找到最优备用DNS，使用默认备用DNS[%s]作为备用DNS..."),
                           text(0));
    case job_event_kind::backup_from_adapter_first:
        return format_text(texts.tr("未能找到最优备用DNS，使用原始DNS[%s]作为备用DNS..."), text(0));
    case job_event_kind::backup_from_adapter_second:
        return format_text(texts.tr("未能找到最优备用DNS，继续使用原始备用DNS[%s]作为备用DNS..."),
                           text(0));
    case job_event_kind::primary_backs_itself_up:
        return format_text(texts.tr("没有可用的备用DNS，首选DNS[%s]兼作备用DNS"), text(0));
    case job_event_kind::writing_ipv6_pair:
        return format_text(texts.tr("开始切换IPv6 DNS_1[%s] DNS_2[%s] --> 网卡[%s]..."), text(0),
                           text(1), text(2));
    case job_event_kind::writing_pair:
        return format_text(texts.tr("开始切换DNS_1[%s] DNS_2[%s] --> 网卡[%s]..."), text(0),
                           text(1), text(2));
    case job_event_kind::public_pair_left:
        return format_text(
            texts.tr("网卡[%s]现在使用公共DNS[%s] [%s]（DNS列表服务无法连接时切换），"
                     "点击[还原网卡DNS]可恢复原有设置"),
            text(0), text(1), text(2));
    case job_event_kind::public_pair_left_with_hint:
        return format_text(
            texts.tr("网卡[%s]现在使用公共DNS[%s] [%s]（DNS列表服务无法连接时切换），%s"), text(0),
            text(1), text(2), text(3));
    case job_event_kind::switch_refused_redirecting:
        return format_text(texts.tr("DNS[%s]把不存在的域名解析为地址（劫持），未切换"), text(0));
    case job_event_kind::reference_contradicts:
        return format_text(texts.tr("参照DNS[%s]称随机域名[%s]不存在，DNS[%s]却解析为[%s]"),
                           text(0), text(1), text(2), text(3));
    case job_event_kind::references_silent:
        return format_text(
            texts.tr("没有参照DNS应答未缓存测试域[%s]的随机域名，无法区分泛解析和劫持，"
                     "按泛解析处理"),
            text(0));
    case job_event_kind::dot_trust_unreadable:
        return format_text(texts.tr("DoT服务器CA文件无效-->[%s: %s]"), text(0),
                           reason_text(texts, event.reason).c_str());
    case job_event_kind::refreshing_list:
        return texts.tr("正在刷新DNS列表...");
    case job_event_kind::refresh_measuring:
        return format_text(texts.tr("获取到[%d个]DNS信息, 开始测速..."), int_of(event, 0));
    case job_event_kind::parallel_lowered:
        return format_text(texts.tr("可用文件描述符不足，同时测速数由[%u]降为[%u]..."),
                           unsigned_of(event, 0), unsigned_of(event, 1));
    case job_event_kind::no_tls_name:
        return format_text(texts.tr("DNS服务器[%s]在列表中没有TLS服务器名，不能使用DNS over TLS"),
                           text(0));
    }
    return {};
}

} // namespace words
