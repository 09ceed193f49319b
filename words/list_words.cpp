/*
 * Turns the list client's events and failure reasons into sentences. render() picks a sentence by
 * the event's kind, looks it up in the catalogue by its Chinese text and, where it has gaps, fills
 * them from the event's numbered values or from the wording of its reason, which reason_text()
 * supplies. Nothing is stored between calls: the catalogue passed in decides the language. The
 * Chinese literals are lookup keys as well as the seed's output, so changing one here without
 * changing its catalogue entry leaves that sentence in Chinese in the other languages.
 */
#include "words/event_words.h"

namespace words {

// Gives only the fragment that goes between the brackets of a sentence, never a sentence of its
// own. `none` gives an empty string without asking the catalogue. Every other reason needs an
// English entry free of Chinese characters, which the event words test checks by walking the enum
// up to its last_kind.
std::string reason_text(const catalogue& texts, list_failure reason) {
    switch (reason) {
    case list_failure::none:
        return {};
    case list_failure::stopped:
        return texts.tr("请求被停止");
    case list_failure::address_character:
        return texts.tr("地址含有空格、控制字符或非ASCII字符");
    case list_failure::address_no_scheme:
        return texts.tr("地址不以http://或https://开头");
    case list_failure::address_scheme:
        return texts.tr("地址的协议只能是http或https");
    case list_failure::address_no_host:
        return texts.tr("地址中没有主机");
    case list_failure::address_credentials:
        return texts.tr("地址中不能带用户名或密码");
    case list_failure::address_port:
        return texts.tr("端口不是1到65535之间的数字");
    case list_failure::address_ipv6:
        return texts.tr("方括号中的主机不是有效的IPv6地址");
    case list_failure::address_ipv4:
        return texts.tr("主机不是有效的IPv4地址");
    case list_failure::address_host_name:
        return texts.tr("主机名不符合DNS名称的规则");
    case list_failure::address_query:
        return texts.tr("地址中不能带查询或片段");
    case list_failure::address_path:
        return texts.tr("路径含有URL路径中不允许的字符");
    case list_failure::address_not_plain:
        return texts.tr("地址的写法不规范，libcurl会把它读成另一个地址");
    case list_failure::address_unreadable:
        return texts.tr("libcurl无法解析该地址");
    case list_failure::ca_file_unopenable:
        return texts.tr("CA文件无法打开");
    case list_failure::ca_file_not_regular:
        return texts.tr("CA文件不是普通文件");
    case list_failure::ca_file_no_certificate:
        return texts.tr("CA文件中没有PEM证书");
    case list_failure::ca_file_refused:
        return texts.tr("TLS库拒绝使用该CA文件");
    case list_failure::no_memory:
        return texts.tr("请求DNS列表时内存不足");
    case list_failure::option_refused:
        return texts.tr("本机的libcurl不支持请求所需的选项");
    case list_failure::library_failed:
        return texts.tr("libcurl内部出错");
    case list_failure::cannot_resolve:
        return texts.tr("无法解析DNS列表服务的主机名");
    case list_failure::cannot_connect:
        return texts.tr("无法连接到DNS列表服务");
    case list_failure::timed_out:
        return texts.tr("DNS列表服务应答超时");
    case list_failure::tls_failed:
        return texts.tr("与DNS列表服务的TLS握手失败");
    case list_failure::connection_broken:
        return texts.tr("与DNS列表服务的连接中断");
    case list_failure::bad_reply:
        return texts.tr("DNS列表服务的应答不是有效的HTTP应答");
    case list_failure::transfer_failed:
        return texts.tr("DNS列表传输失败");
    case list_failure::certificate_untrusted:
        return texts.tr("证书不受信任");
    case list_failure::certificate_wrong_name:
        return texts.tr("证书不是为该名称签发的");
    case list_failure::certificate_expired:
        return texts.tr("证书已过期");
    case list_failure::certificate_not_yet_valid:
        return texts.tr("证书尚未生效");
    case list_failure::bad_status:
        return texts.tr("响应状态不是200");
    case list_failure::body_too_large:
        return texts.tr("应答内容超过客户端读取的上限");
    case list_failure::body_cut_short:
        return texts.tr("应答内容不完整");
    case list_failure::json_malformed:
        return texts.tr("应答内容不是有效的JSON");
    case list_failure::nests_too_deep:
        return texts.tr("JSON嵌套层数超过上限");
    case list_failure::wrong_type:
        return texts.tr("JSON值的类型不对");
    }
    // Reached only by a value that matches no case, such as a number cast to the enum. It then
    // reads like `none`. Leaving out a default lets the compiler point out an enumerator that has
    // no case.
    return {};
}

// Each kind fixes which values it reads and of what type, so whoever builds the event must fill
// them in that order. A translated format takes the same arguments as the Chinese one, so its
// conversions must agree with them in number and type.
std::string render(const catalogue& texts, const list_event& event) {
    // Worded once for all the kinds that print it; the others ignore it. The named string also
    // keeps the characters behind c_str() alive during formatting. A certificate_refused event
    // with certificate_expired reads "DNS列表服务证书被拒绝-->[证书已过期]"; with `none` the brackets would be
    // empty.
    const std::string reason = reason_text(texts, event.reason);
    switch (event.kind) {
    case list_event_kind::requesting:
        return texts.tr("请求DNS列表...");
    case list_event_kind::stopped:
        return texts.tr("请求DNS列表已停止");
    case list_event_kind::address_invalid:
        return format_text(texts.tr("DNS列表服务地址无效-->[%s: %s]"),
                           event.value(0).text().c_str(), reason.c_str());
    case list_event_kind::ca_file_invalid:
        return format_text(texts.tr("DNS列表服务CA文件无效-->[%s: %s]"),
                           event.value(0).text().c_str(), reason.c_str());
    case list_event_kind::not_started:
        return format_text(texts.tr("DNS列表请求无法发起-->[%s]"), reason.c_str());
    case list_event_kind::certificate_refused:
        return format_text(texts.tr("DNS列表服务证书被拒绝-->[%s]"), reason.c_str());
    // The number itself is the explanation here, so the reason is not printed: a value of 404
    // gives "[404]". The cast makes the argument the int that %d expects.
    case list_event_kind::status_refused:
        return format_text(texts.tr("请求DNS列表 响应结果-->[%d]"),
                           static_cast<int>(event.value(0).whole()));
    case list_event_kind::network_failed:
        return format_text(texts.tr("请求DNS列表发生异常-->[%s]"), reason.c_str());
    case list_event_kind::unreadable:
        return format_text(texts.tr("解析DNS列表数据发生异常-->[%s]"), reason.c_str());
    case list_event_kind::parsing:
        return texts.tr("开始解析DNS列表数据...");
    case list_event_kind::document_refused:
        return format_text(texts.tr("DNS列表数据 状态码-->[%s]"), event.value(0).text().c_str());
    case list_event_kind::view_name_missing:
        return texts.tr("DNS列表数据 [view_name]为空");
    case list_event_kind::info_missing:
        return texts.tr("DNS列表数据 [info]为空");
    case list_event_kind::vip_missing:
        return texts.tr("DNS列表数据 [vip]为空");
    case list_event_kind::uptime_missing:
        return texts.tr("DNS列表数据 [uptime]为空");
    // The reason here is not event.reason: value 1 carries a tls_name_fault as a whole number.
    // tls_name_fault_value() turns it back into the enum, giving `none` for a number outside it,
    // and the reason_text() overload for that enum words it. The temporary string lasts until the
    // whole return expression is done, so its c_str() is valid while the text is formatted.
    case list_event_kind::tls_name_refused:
        return format_text(texts.tr("DNS列表数据 [%s]的[tls_name]无效-->[%s]，不提供DoT"),
                           event.value(0).text().c_str(),
                           reason_text(texts, tls_name_fault_value(event.value(1))).c_str());
    }
    // An event of a kind without a case gives an empty line. The event words test refuses that for
    // each kind up to last_kind, and also refuses two kinds that read alike.
    return {};
}

} // namespace words
