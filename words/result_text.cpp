#include "words/result_text.h"

namespace words {

const char* seed_result_text(result_code code) {
    // No default: the compiler names a code left without its message, and each
    // message stands beside its code's name, so that a code added in the
    // middle cannot shift the others onto the wrong text. Where the seed's
    // text named a Windows part (COM, WMI), it names this machine's.
    switch (code) {
    case result_code::success:
        return "成功";
    case result_code::com_init_failed:
        return "D-Bus初始化失败";
    case result_code::main_window_create_failed:
        return "主窗口创建失败";
    case result_code::ping_dns_failed:
        return "ping DNS失败";
    case result_code::wmi_init_failed:
        return "无法连接NetworkManager";
    case result_code::enum_adapters_failed:
        return "枚举网卡失败";
    case result_code::dns_ip_invalid:
        return "DNS Ip不合法";
    case result_code::switch_adapter_dns_failed:
        return "切换网卡DNS失败";
    case result_code::dns_list_network_error:
        return "请求DNS列表网络错误";
    case result_code::dns_list_data_abnormal:
        return "DNS列表返回数据异常";
    case result_code::dns_data_format_invalid:
        return "DNS返回数据格式不正确";
    case result_code::dns_data_request_refused:
        return "服务器拒绝请求DNS数据";
    case result_code::no_valid_dns_data:
        return "未能从服务器获取有效DNS数据";
    case result_code::adapter_stats_alloc_failed:
        return "获取网卡数据统计分配内存失败";
    case result_code::adapter_stats_failed:
        return "获取网卡数据统计失败";
    case result_code::no_switchable_dns:
        return "没有可切换的DNS";
    case result_code::no_switchable_adapter:
        return "没有可切换的网卡";
    case result_code::setting_invalid:
        return "设置无效";
    case result_code::dns_list_certificate_refused:
        return "DNS列表服务证书被拒绝";
    case result_code::local_resource_failed:
        return "本机资源不足";
    case result_code::stopped:
        return "操作已停止";
    case result_code::resolver_redirects:
        return "该DNS会劫持不存在的域名";
    }
    return "未知错误";
}

const char* result_text(const catalogue& texts, result_code code) {
    return texts.tr(seed_result_text(code));
}

} // namespace words
