/*
 * Maps each result code to its fixed message by using the code's number as a table index.
 */
#include "core/result_code.h"

namespace {

// Order must follow the enum's values; an entry left out shifts later messages and leaves a null
// at the end.
constexpr const char* messages[result_code_count] = {
    "成功",
    "COM组件初始化失败",
    "主窗口创建失败",
    "ping DNS失败",
    "WMI初始化失败",
    "枚举网卡失败",
    "DNS Ip不合法",
    "切换网卡DNS失败",
    "请求DNS列表网络错误",
    "DNS列表返回数据异常",
    "DNS返回数据格式不正确",
    "服务器拒绝请求DNS数据",
    "未能从服务器获取有效DNS数据",
    "获取网卡数据统计分配内存失败",
    "获取网卡数据统计失败",
    "没有可切换的DNS",
    "没有可切换的网卡",
    "设置无效",
    "DNS列表服务证书被拒绝",
    "本机资源不足",
    "操作已停止",
    "该DNS会劫持不存在的域名",
};

} // namespace

const char* result_message(result_code code) {
    const int index = to_int(code);
    if (index < 0 || index >= result_code_count) {
        return "未知错误";
    }
    return messages[index];
}
