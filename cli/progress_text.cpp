/*
 * Turns a job step into one status line; the counts and the width matter only while measuring.
 */
#include "cli/progress_text.h"

#include <algorithm>

std::string progress_text(workflows::job_step step, std::size_t done, std::size_t total,
                          std::size_t width) {
    using workflows::job_step;
    switch (step) {
    case job_step::list:
        return "正在下载DNS列表...";
    case job_step::writing:
        return "正在写入网卡DNS...";
    case job_step::checking:
        return "正在检查新的DNS...";
    case job_step::measuring:
        break;
    }
    // Keeps filled at or below width; otherwise the unsigned width - filled would wrap.
    done = std::min(done, total);
    // A zero total draws a full bar instead of dividing by zero.
    const std::size_t filled = total == 0 ? width : done * width / total;
    return "测速 [" + std::string(filled, '#') + std::string(width - filled, '.') + "] " +
           std::to_string(done) + "/" + std::to_string(total);
}
