// vantoro-cli: the selector without a window, for servers and scripts.

#include "cli/command_line.h"
#include "core/console_log.h"
#include "core/result_code.h"
#include "core/vantoro.h"
#include "probe/probe_output.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Rows go to stdout tab-separated so that `cut -f` takes them apart; a
// description may hold spaces.
void print_row(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) {
            line += '\t';
        }
        line += fields[i];
    }
    std::printf("%s\n", line.c_str());
}

result_code run_auto(vantoro& selector, progress_log& log) {
    std::string elapsed;
    const auto code = selector.auto_done(elapsed);
    if (code == result_code::success) {
        log.log_info("自动优化DNS成功，耗时[%s]", elapsed.c_str());
    } else {
        log.log_error("自动优化DNS失败-->[%s]", result_message(code));
    }
    return code;
}

result_code run_dns(vantoro& selector, progress_log& log) {
    freshen_dns_info_result_data result;
    const auto code = selector.freshen_dns(&result);
    if (code != result_code::success) {
        log.log_error("刷新DNS失败-->[%s]", result_message(code));
        return code;
    }
    log.log_info("刷新DNS列表耗时[%s]", result.elapsed.c_str());
    for (const auto& row : result.rows) {
        print_row({row.vip, row.uptime, row.ping_text});
    }
    return code;
}

result_code run_adapters(vantoro& selector, progress_log& log) {
    freshen_adapter_info_result_data result;
    const auto code = selector.freshen_adapter(&result);
    if (code != result_code::success) {
        log.log_error("刷新网卡失败-->[%s]", result_message(code));
        return code;
    }
    log.log_info("刷新网卡耗时[%s]", result.elapsed.c_str());
    for (const auto& row : result.rows) {
        print_row({std::to_string(row.key), row.description, row.dns_1_text, row.dns_2_text});
    }
    return code;
}

result_code run_switch(vantoro& selector, progress_log& log, const cli_command& command) {
    const auto code = selector.switch_adapter_dns(command.key, command.address);
    if (code == result_code::success) {
        log.log_info("切换网卡DNS成功");
    } else {
        log.log_error("切换网卡DNS失败-->[%s]", result_message(code));
    }
    return code;
}

result_code run_restore(vantoro& selector, progress_log& log, const cli_command& command) {
    const auto code = selector.restore_adapter_dns(command.key);
    if (code == result_code::success) {
        log.log_info("还原网卡DNS成功");
    } else {
        log.log_error("还原网卡DNS失败-->[%s]", result_message(code));
    }
    return code;
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto command = parse_command_line(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!command) {
        std::fprintf(stderr, "vantoro-cli: %s\n\n%s", error.c_str(), usage_text());
        return usage_exit_status;
    }
    if (command->what == cli_command::kind::help) {
        std::printf("%s", usage_text());
        return 0;
    }

    // The probe engine's console text is for its own tool, tessaro; here
    // standard error carries the selector's log lines only, as the window
    // shows them.
    if (std::FILE* nowhere = std::fopen("/dev/null", "w")) {
        set_probe_console(nowhere);
    }

    console_log log(stderr);
    auto& selector = *vantoro::instance();
    selector.attach_log(log);

    result_code code = result_code::success;
    switch (command->what) {
    case cli_command::kind::auto_optimise:
        code = run_auto(selector, log);
        break;
    case cli_command::kind::list_dns:
        code = run_dns(selector, log);
        break;
    case cli_command::kind::list_adapters:
        code = run_adapters(selector, log);
        break;
    case cli_command::kind::switch_dns:
        code = run_switch(selector, log, *command);
        break;
    case cli_command::kind::restore_dns:
        code = run_restore(selector, log, *command);
        break;
    case cli_command::kind::help:
        break;
    }
    std::fflush(stdout);
    return to_int(code);
}
