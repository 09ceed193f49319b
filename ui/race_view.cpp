#include "ui/race_view.h"

#include "core/terminal_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

std::string milliseconds(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*fms", decimals, value);
    return text;
}

// The space goes in only between marks, so the first one has no leading blank and an empty result
// stays empty.
void add_mark(std::string& marks, const std::string& mark) {
    marks += (marks.empty() ? "" : " ") + mark;
}

// A mark with figures; the marks are short, well under the buffer.
__attribute__((format(printf, 2, 3))) void add_figures(std::string& marks, const char* format,
                                                       ...) {
    char figures[128];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(figures, sizeof figures, format, args);
    va_end(args);
    add_mark(marks, std::string(figures));
}

} // namespace

std::string uncached_text(const dns_info& row) {
    return row.uncached_measured ? milliseconds(row.uncached_ms, 0) : "-";
}

std::string ranking_text(const dns_info& row) {
    return row.ranked ? milliseconds(row.ranking_ms, 1) : "-";
}

std::string marks_text(const words::catalogue& texts, const dns_info& row) {
    std::string marks;
    if (row.current) {
        add_mark(marks, texts.tr("当前"));
    }
    if (row.redirects) {
        add_mark(marks, texts.tr("劫持"));
    }
    if (row.uncached_lost != 0) {
        add_figures(marks, texts.tr("丢失%u"), row.uncached_lost);
    }
    if (row.nowhere_sent > 0 && row.nowhere_lost >= row.nowhere_sent) {
        add_mark(marks, texts.tr("不递归"));
    }
    if (row.tcp_measured && !row.tcp_answered) {
        add_mark(marks, texts.tr("无TCP"));
    }
    if (row.dnssec == dnssec_state::validating) {
        add_mark(marks, texts.tr("验证DNSSEC"));
    } else if (row.dnssec == dnssec_state::not_validating) {
        add_mark(marks, texts.tr("不验证DNSSEC"));
    }
    // The samples: loss as answered/sent, and the tail beside the median.
    if (row.samples_sent > 3) {
        if (row.samples_answered > 0) {
            add_figures(marks, texts.tr("应答%u/%u 中位%.1f p90 %.1fms"), row.samples_answered,
                        row.samples_sent, row.median_ms, row.tail_ms);
        } else {
            add_figures(marks, texts.tr("应答0/%u"), row.samples_sent);
        }
    }
    if (row.chosen == dns_info::pick::primary) {
        add_mark(marks, texts.tr("首选"));
    } else if (row.chosen == dns_info::pick::backup) {
        add_mark(marks, texts.tr("备用"));
    }
    if (row.dot_verified) {
        add_figures(marks, texts.tr("DoT握手%.1f/首次%.1f/之后%.1fms"), row.dot_handshake_ms,
                    row.dot_first_query_ms, row.dot_later_queries_ms);
    } else if (row.dot_measured) {
        add_mark(marks, texts.tr("DoT未通过"));
    }
    return marks;
}

std::vector<toolkit::chart_row> race_chart_rows(const words::catalogue& texts,
                                                const std::vector<dns_info>& rows) {
    std::vector<const dns_info*> order;
    for (const dns_info& row : rows) {
        order.push_back(&row);
    }
    // The workflows hand the rows back ranked already; sorting here keeps the
    // chart in ranking order whatever the source of the rows.
    std::stable_sort(order.begin(), order.end(), [](const dns_info* a, const dns_info* b) {
        if (a->ranked != b->ranked) {
            return a->ranked;
        }
        return a->ranked && a->ranking_ms < b->ranking_ms;
    });
    std::vector<toolkit::chart_row> chart;
    for (const dns_info* row : order) {
        toolkit::chart_row bar;
        bar.label = escape_for_terminal(row->vip);
        if (row->answered) {
            bar.main = row->cached_ms;
        }
        if (row->uncached_measured) {
            bar.second = row->uncached_ms;
        }
        // A slow tail hides behind a fast median; the tick shows how far it
        // reaches on the same scale.
        if (row->answered && row->samples_sent > 3 && row->samples_answered > 0) {
            bar.tail = row->tail_ms;
            bar.tail_colour = race_colours::tail;
        }
        if (row->redirects) {
            bar.main_colour = race_colours::redirects;
            bar.second_colour = race_colours::redirects_uncached;
        } else if (!row->answered) {
            bar.main_colour = race_colours::lost;
            bar.second_colour = race_colours::lost_uncached;
        } else {
            bar.main_colour = race_colours::ranked;
            // Lost lookups count as the time-out in the uncached mean: the
            // thin bar says its figure holds some.
            bar.second_colour = row->uncached_lost != 0 ? race_colours::lost_uncached
                                                        : race_colours::ranked_uncached;
        }
        bar.note = ranking_text(*row);
        if (!row->answered) {
            bar.note += std::string(" ") + texts.tr("超时");
        }
        if (const std::string marks = marks_text(texts, *row); !marks.empty()) {
            bar.note += " " + marks;
        }
        if (row->chosen != dns_info::pick::none) {
            bar.marks.push_back(race_colours::chosen_mark);
        }
        if (row->current) {
            bar.marks.push_back(race_colours::current_mark);
        }
        chart.push_back(std::move(bar));
    }
    return chart;
}
