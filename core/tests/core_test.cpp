/*
 * Pins down the message text of the result codes and the way the progress log turns printf-style
 * calls into stored lines. The first test walks a table that repeats the enum in numeric order, so
 * a code's position, its number and its text are checked together. The other tests each write to
 * their own recording log and then read back what it kept: text and colour, the cut at 4095 bytes,
 * and the removal of a byte order mark. Changing a message or the length limit means changing the
 * expected values here too.
 */
#include "core/result_code.h"
#include "testing/recording_log.h"

#include <gtest/gtest.h>
#include <iterator>
#include <string>

TEST(result_code, every_code_has_its_message) {
    const struct {
        result_code code;
        const char* message;
    } table[] = {
        {result_code::success, "成功"},
        {result_code::com_init_failed, "COM组件初始化失败"},
        {result_code::main_window_create_failed, "主窗口创建失败"},
        {result_code::ping_dns_failed, "ping DNS失败"},
        {result_code::wmi_init_failed, "WMI初始化失败"},
        {result_code::enum_adapters_failed, "枚举网卡失败"},
        {result_code::dns_ip_invalid, "DNS Ip不合法"},
        {result_code::switch_adapter_dns_failed, "切换网卡DNS失败"},
        {result_code::dns_list_network_error, "请求DNS列表网络错误"},
        {result_code::dns_list_data_abnormal, "DNS列表返回数据异常"},
        {result_code::dns_data_format_invalid, "DNS返回数据格式不正确"},
        {result_code::dns_data_request_refused, "服务器拒绝请求DNS数据"},
        {result_code::no_valid_dns_data, "未能从服务器获取有效DNS数据"},
        {result_code::adapter_stats_alloc_failed, "获取网卡数据统计分配内存失败"},
        {result_code::adapter_stats_failed, "获取网卡数据统计失败"},
        {result_code::no_switchable_dns, "没有可切换的DNS"},
        {result_code::no_switchable_adapter, "没有可切换的网卡"},
        {result_code::setting_invalid, "设置无效"},
        {result_code::dns_list_certificate_refused, "DNS列表服务证书被拒绝"},
        {result_code::local_resource_failed, "本机资源不足"},
        {result_code::stopped, "操作已停止"},
        {result_code::resolver_redirects, "该DNS会劫持不存在的域名"},
    };
    // Every code of the enum has its row here, so a code added without a
    // message (a null entry) fails below instead of passing unseen.
    ASSERT_EQ(std::size(table), static_cast<std::size_t>(result_code_count));
    // The index doubles as the code, so rows must stay in enum order: row 0 has to be the code
    // numbered 0, and a swapped or repeated row stops the test at the first mismatch.
    for (int code = 0; code < result_code_count; ++code) {
        SCOPED_TRACE(code);
        ASSERT_EQ(to_int(table[code].code), code);
        const char* message = result_message(table[code].code);
        ASSERT_NE(message, nullptr);
        EXPECT_STREQ(message, table[code].message);
    }
    // One past the last code and -1 lie just outside both ends of the enum; a lookup without a
    // check at both ends would read outside its messages.
    EXPECT_STREQ(result_message(static_cast<result_code>(result_code_count)), "未知错误");
    EXPECT_STREQ(result_message(static_cast<result_code>(-1)), "未知错误");
}

TEST(progress_log, formats_lines_with_the_colour_of_their_level) {
    recording_log log;
    log.log_info("ping [%s]-->[%s]", "127.0.0.2", "12ms");
    log.log_warning("请求DNS列表失败-->[网络异常]，重试[%d/%d次]后将自动切换成公共DNS再次拉取...",
                    2, 3);
    log.log_error("刷新网卡失败-->[%s]", result_message(result_code::wmi_init_failed));
    // The width of 8 pads with spaces, not zeros; 0x80041003 already has eight digits, so no
    // padding shows in the expected line.
    log.log_error("Could not connect. Error code = 0x%8x", 0x80041003u);
    log.log_info("%s", "");

    const std::vector<recording_log::line> expected = {
        {"ping [127.0.0.2]-->[12ms]", log_colour::info},
        {"请求DNS列表失败-->[网络异常]，重试[2/3次]后将自动切换成公共DNS再次拉取...",
         log_colour::warning},
        {"刷新网卡失败-->[WMI初始化失败]", log_colour::error},
        {"Could not connect. Error code = 0x80041003", log_colour::error},
        {"", log_colour::info},
    };
    EXPECT_EQ(log.lines(), expected);
}

TEST(progress_log, long_lines_are_cut_at_a_character_boundary) {
    recording_log log;
    const std::string ascii(5000, 'a');
    log.log_info("%s", ascii.c_str());
    // 中 is three bytes: 1365 of them fill 4095 bytes exactly, 1366 do not fit.
    std::string chinese;
    // 1400 characters make 4200 bytes, enough to pass the 4095-byte limit.
    for (int i = 0; i < 1400; ++i) {
        chinese += "中";
    }
    log.log_info("%s", chinese.c_str());
    log.log_info("x%s", chinese.c_str());

    const auto texts = log.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], std::string(4095, 'a'));
    EXPECT_EQ(texts[1].size(), 4095u);
    // After the "x" there is room for 4094 bytes, which is 1364 whole characters (4092 bytes) and
    // two bytes of the next one. Those two must go as well, leaving 4093 bytes.
    EXPECT_EQ(texts[2].size(), 1u + 3 * 1364);
    EXPECT_EQ(texts[2].substr(texts[2].size() - 3), "中");
}

TEST(progress_log, a_leading_byte_order_mark_is_dropped) {
    recording_log log;
    log.log_info("\xEF\xBB\xBF%s", "text");
    EXPECT_EQ(log.texts(), std::vector<std::string>{"text"});
}
