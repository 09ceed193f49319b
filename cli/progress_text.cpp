#include "cli/progress_text.h"

#include "core/terminal_text.h"

#include <algorithm>

namespace {

constexpr std::size_t widest_bar = 24;
constexpr std::size_t narrowest_bar = 4;

} // namespace

std::string progress_text(workflows::job_step step, std::size_t done, std::size_t total,
                          std::size_t columns, const words::catalogue& texts) {
    using workflows::job_step;
    switch (step) {
    case job_step::list:
        return texts.tr("正在下载DNS列表...");
    case job_step::writing:
        return texts.tr("正在写入网卡DNS...");
    case job_step::checking:
        return texts.tr("正在检查新的DNS...");
    case job_step::measuring:
        break;
    }
    done = std::min(done, total);
    const std::string label = texts.tr("测速 ");
    const std::string count = std::to_string(done) + "/" + std::to_string(total);
    std::size_t cells = widest_bar;
    if (columns != 0) {
        // "[" and "] " around the bar, and the last column kept free.
        const std::size_t fixed = display_width(label) + 3 + count.size() + 1;
        cells = columns > fixed ? std::min(widest_bar, columns - fixed) : 0;
        if (cells < narrowest_bar) {
            return label + count;
        }
    }
    const std::size_t filled = total == 0 ? cells : done * cells / total;
    return label + "[" + std::string(filled, '#') + std::string(cells - filled, '.') + "] " + count;
}
