/*
 * Words the events of the speed test and of the DoT certificate check. render() chooses a
 * catalogue format by the event's kind and fills it from the event's values by position, through
 * small helpers that give each value the type its conversion needs. Explanations come from three
 * places: probe reasons, result codes and address faults, each with its own wording function. For
 * a TLS refusal, refusal_text() decides between the first two. No state is kept, and the Chinese
 * literals double as catalogue keys.
 */
#include "words/event_words.h"
#include "words/result_text.h"
#include "words/settings_words.h"

namespace words {

// The short cause placed inside another sentence's brackets. `none` must stay empty, since
// refusal_text() treats it as "no reason given" and turns to the result code instead.
std::string reason_text(const catalogue& texts, probe_failure reason) {
    switch (reason) {
    case probe_failure::none:
        return {};
    case probe_failure::tls_name_invalid:
        return texts.tr("TLS名称无效");
    case probe_failure::certificate_refused:
        return texts.tr("证书或名称校验失败");
    case probe_failure::tls_failed:
        return texts.tr("TLS连接失败");
    case probe_failure::port_refused:
        return texts.tr("853端口拒绝连接");
    case probe_failure::port_silent:
        return texts.tr("853端口无应答");
    case probe_failure::invalid_answer:
        return texts.tr("DoT查询应答无效");
    case probe_failure::dot_failed:
        return texts.tr("DoT测速失败");
    case probe_failure::trust_store_unreadable:
        return texts.tr("信任证书无法读取");
    case probe_failure::no_certificate_check:
        return texts.tr("没有可用的证书检查");
    case probe_failure::no_more_threads:
        return texts.tr("系统资源不足，不能再启动线程");
    case probe_failure::thread_refused:
        return texts.tr("系统拒绝启动线程");
    }
    // For a number that is no enumerator: the caller gets an empty text, just as for `none`.
    return {};
}

// A reason wins over the code because it is the more specific of the two. With port_silent the
// text is "853端口无应答" whatever the code holds; with `none` and the code `stopped` it is "操作已停止". If
// neither was set to a failure, the code's own message is still printed, so `success` would read
// "成功".
std::string refusal_text(const catalogue& texts, const tls_refusal& refusal) {
    return refusal.reason != probe_failure::none ? reason_text(texts, refusal.reason)
                                                 : result_text(texts, refusal.code);
}

namespace {

// For the %u conversions, which need exactly an unsigned argument. The value is meant to be zero
// or more: a negative one would wrap to a huge number.
unsigned whole_of(const probe_event& event, std::size_t index) {
    return static_cast<unsigned>(event.value(index).whole());
}

// The signed counterpart, for the %d conversions. Choose between the two by the format's
// conversion, not by the meaning of the number.
int count_of(const probe_event& event, std::size_t index) {
    return static_cast<int>(event.value(index).whole());
}

// For %s. The pointer is meant for immediate use while the event is alive, as in the format_text
// calls below; do not keep it.
const char* text_of(const probe_event& event, std::size_t index) {
    return event.value(index).text().c_str();
}

// The verdict of a TLS check: its reason, or the code that ended it.
std::string refusal_of(const catalogue& texts, const probe_event& event) {
    // The middle member is left empty because refusal_text() reads only the reason and the code.
    return refusal_text(texts, {event.reason, {}, event.code});
}

} // namespace

// Value 0 is the text that names the server or the test zone in most kinds, but no_ipv6_route and
// over_the_limit start with a count. An event's values must therefore match the format of its own
// kind. The event's detail is not put into any sentence here.
std::string render(const catalogue& texts, const probe_event& event) {
    switch (event.kind) {
    case probe_event_kind::measuring:
        return format_text(texts.tr("正在测速 [%s]..."), text_of(event, 0));
    case probe_event_kind::pinging:
        return format_text(texts.tr("正在ping [%s]..."), text_of(event, 0));
    case probe_event_kind::answered:
        return format_text(texts.tr("ping [%s]-->[%ums]"), text_of(event, 0), whole_of(event, 1));
    case probe_event_kind::stopped:
        return format_text(texts.tr("ping [%s] 已停止"), text_of(event, 0));
    case probe_event_kind::unmeasurable:
        return format_text(texts.tr("ping [%s]-->[%s]"), text_of(event, 0),
                           result_text(texts, event.code));
    case probe_event_kind::timed_out:
        return format_text(texts.tr("ping [%s] 超时"), text_of(event, 0));
    // Five values in fixed order: server, answers received, queries counted, median and p90. With
    // 9, 10, 12.5 and 20 the brackets read "应答9/10 中位12.5ms p90 20.0ms".
    case probe_event_kind::sampled:
        return format_text(texts.tr("ping [%s] 采样-->[应答%u/%u 中位%.1fms p90 %.1fms]"),
                           text_of(event, 0), whole_of(event, 1), whole_of(event, 2),
                           event.value(3).figure(), event.value(4).figure());
    case probe_event_kind::uncached:
        return format_text(texts.tr("ping [%s] 未缓存域名-->[%ums]"), text_of(event, 0),
                           whole_of(event, 1));
    // The sender picks this kind when there is a loss to tell; nothing here falls back to the
    // plain `uncached` sentence when the count is 0.
    case probe_event_kind::uncached_with_loss:
        return format_text(texts.tr("ping [%s] 未缓存域名-->[%ums] 丢失[%u次]"), text_of(event, 0),
                           whole_of(event, 1), whole_of(event, 2));
    case probe_event_kind::redirects:
        return format_text(texts.tr("DNS[%s]把不存在的域名解析为地址（劫持），不会被选用"),
                           text_of(event, 0));
    case probe_event_kind::dot_measured:
        return format_text(texts.tr("ping [%s] DoT-->[握手%.1fms 首次查询%.1fms 之后%.1fms]"),
                           text_of(event, 0), event.value(1).figure(), event.value(2).figure(),
                           event.value(3).figure());
    case probe_event_kind::dot_refused:
        return format_text(texts.tr("DNS[%s]的DoT未通过检查-->[%s]，不提供DoT"), text_of(event, 0),
                           refusal_of(texts, event).c_str());
    case probe_event_kind::dot_write_refused:
        return format_text(texts.tr("DNS服务器[%s#%s]的证书检查失败-->[%s]，未写入任何设置"),
                           text_of(event, 0), text_of(event, 1), refusal_of(texts, event).c_str());
    // Value 1 is a settings::address_fault carried as a whole number and cast back. It must be
    // written from that same enum; a number that matches none of its names leaves the brackets
    // empty.
    case probe_event_kind::not_writable:
        return format_text(texts.tr("DNS[%s]无法写入网卡-->[%s]，不参与测速"), text_of(event, 0),
                           address_fault_text(texts, static_cast<settings::address_fault>(
                                                         event.value(1).whole())));
    case probe_event_kind::no_ipv6_route:
        return format_text(texts.tr("本机没有IPv6默认路由，[%d个]IPv6 DNS不参与测速"),
                           count_of(event, 0));
    // The total comes first, then how many are measured: 300 and 200 read as 300 listed, the first
    // 200 tested.
    case probe_event_kind::over_the_limit:
        return format_text(texts.tr("DNS列表共[%d个]DNS，超过上限，只测速前[%d个]..."),
                           count_of(event, 0), count_of(event, 1));
    // This kind explains itself by its reason, while in_use_unreadable below uses the result code.
    // An event that fills the wrong one prints an empty or misleading cause.
    case probe_event_kind::thread_start_failed:
        return format_text(texts.tr("启动测速线程失败-->[%s]"),
                           reason_text(texts, event.reason).c_str());
    case probe_event_kind::in_use_unreadable:
        return format_text(texts.tr("读取网卡当前DNS失败-->[%s]，当前DNS不参与测速"),
                           result_text(texts, event.code));
    // Zone first, then the address its random names share. The adjacent literals join into one
    // string, and that whole string is the catalogue key.
    case probe_event_kind::zone_shared_address:
        return format_text(
            texts.tr("未缓存测试域[%s]有泛解析（不同运营商的DNS为随机域名给出同一地址[%s]），"
                     "不以它判断劫持和未缓存耗时，改用不存在的顶级域名下的随机域名"),
            text_of(event, 0), text_of(event, 1));
    case probe_event_kind::zone_all_addresses:
        return format_text(
            texts.tr("未缓存测试域[%s]的随机域名全部有地址（泛解析），不以它判断劫持和"
                     "未缓存耗时，改用不存在的顶级域名下的随机域名"),
            text_of(event, 0));
    }
    return {};
}

} // namespace words
