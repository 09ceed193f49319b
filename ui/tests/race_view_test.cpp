// The professional view's race: the figure columns and marks of the
// resolver list, the chart, the progress bar of a job, the confirmation
// before a switch to a resolver that redirects, and the export.
#include "app/result_export.h"
#include "ui/export_file.h"
#include "ui/race_view.h"
#include "ui/tests/window_harness.h"
#include "ui/toolkit/bar_chart.h"
#include "ui/toolkit/progress_bar.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace window_testing;
namespace fs = std::filesystem;

namespace {

// The test window's expected shade for warning lines, as the plain log colour is not what it draws
// with; compared below with the colours that log_lines() gives back.
constexpr std::uint32_t amber = ui::shown_colour(log_colour::warning);

const words::catalogue& seed() {
    return words::catalogue::seed();
}

// A row that answered, was measured uncached and has a ranking. The cached time goes in twice from
// one argument, as the text of the list's column and as the number for the chart, so the two
// agree. Tests start from this row and change the flags they are about.
dns_info ranked_row(std::string vip, std::uint32_t cached, double uncached, double ranking) {
    dns_info row = shown_row(std::move(vip), "99%", std::to_string(cached) + "ms");
    row.answered = true;
    row.cached_ms = cached;
    row.uncached_measured = true;
    row.uncached_ms = uncached;
    row.ranked = true;
    row.ranking_ms = ranking;
    return row;
}

// As the workflows deliver them: one that redirects and one that went
// unanswered among the ranked, not in ranking order.
std::vector<dns_info> race_rows() {
    // Its ranking_ms of 0 is the lowest of all, so a sort that looked at the figure and not at
    // `ranked` would put this row first. The chart test expects it third, behind both ranked rows.
    dns_info redirecting = ranked_row("127.0.0.66", 5, 30, 0);
    redirecting.ranked = false;
    redirecting.redirects = true;
    dns_info backup = ranked_row("127.0.0.11", 20, 120, 40);
    backup.uncached_lost = 2;
    backup.chosen = dns_info::pick::backup;
    dns_info primary = ranked_row("127.0.0.12", 10, 85.4, 23.44);
    primary.chosen = dns_info::pick::primary;
    primary.current = true;
    // None of the measurement fields is set here, so the row stands on the defaults of dns_info:
    // no figures, no ranking and no marks, just the texts of its columns.
    dns_info silent = shown_row("127.0.0.99", "90%", "超时");
    return {redirecting, backup, primary, silent};
}

// A label that is not found gives "<missing>" instead of a null pointer, so the comparison fails
// with a readable text and the test goes on.
std::string label_text(toolkit::control* row, std::string_view name) {
    const auto* l = row->find_as<toolkit::label>(name);
    return l ? l->text() : "<missing>";
}

TEST(race_view, figure_columns_and_marks_of_each_resolver) {
    const std::vector<dns_info> rows = race_rows();
    // The columns are the uncached time, the ranking and the marks, one row for each of
    // race_rows() in its order. The uncached time loses its decimals (85.4 gives "85ms") and the
    // ranking keeps one (23.44 gives "23.4ms").
    const char* expected[][3] = {
        {"30ms", "-", "劫持"},
        {"120ms", "40.0ms", "丢失2 备用"},
        {"85ms", "23.4ms", "当前 首选"},
        {"-", "-", ""},
    };
    // The loop runs over race_rows() and indexes `expected` with the same number, so a row added
    // there needs its texts added here too.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].vip);
        EXPECT_EQ(uncached_text(rows[i]), expected[i][0]);
        EXPECT_EQ(ranking_text(rows[i]), expected[i][1]);
        EXPECT_EQ(marks_text(seed(), rows[i]), expected[i][2]);
    }
}

// 2.25 shows as "2.2": it lies exactly between 2.2 and 2.3, and the tie goes to the even digit.
// The refused row is measured but not verified, which is what makes it "DoT未通过"; the reason in
// dot_refusal does not appear in the mark.
TEST(race_view, the_marks_carry_the_dot_figures_or_say_dot_failed) {
    dns_info verified = ranked_row("127.0.0.53", 10, 40, 16);
    verified.dot_measured = true;
    verified.dot_verified = true;
    verified.dot_handshake_ms = 30.5;
    verified.dot_first_query_ms = 2.25;
    verified.dot_later_queries_ms = 1.5;
    dns_info refused = ranked_row("127.0.0.54", 10, 40, 16);
    refused.dot_measured = true;
    refused.dot_refusal = {probe_failure::certificate_refused, "hostname mismatch"};
    EXPECT_EQ(marks_text(seed(), verified), "DoT握手30.5/首次2.2/之后1.5ms");
    EXPECT_EQ(marks_text(seed(), refused), "DoT未通过");
}

// Every mark at once, in the seed's words and in English: the figures keep
// their places in both.
TEST(race_view, every_mark_in_both_languages) {
    // The flags need not make sense together, such as ranked and redirecting at once; they are set
    // so that each mark shows and its place in the line can be checked. Both nowhere queries lost
    // gives "不递归", and the median of 11.25 rounds to "11.2" as the DoT figure does.
    dns_info all = ranked_row("127.0.0.53", 10, 40, 16);
    all.current = true;
    all.redirects = true;
    all.uncached_lost = 3;
    all.nowhere_sent = 2;
    all.nowhere_lost = 2;
    all.tcp_measured = true;
    all.dnssec = dnssec_state::not_validating;
    all.samples_sent = 8;
    all.samples_answered = 7;
    all.median_ms = 11.25;
    all.tail_ms = 30;
    all.chosen = dns_info::pick::primary;
    all.dot_measured = true;
    all.dot_verified = true;
    all.dot_handshake_ms = 30.5;
    all.dot_first_query_ms = 2.25;
    all.dot_later_queries_ms = 1.5;
    // With 8 samples sent and none answered the count still shows as 0/8, but the median and the
    // p90 are left out, as there is nothing to take them from. A measured DoT check without the
    // verified flag counts as failed.
    dns_info silent = shown_row("127.0.0.99", "90%", "超时");
    silent.dnssec = dnssec_state::validating;
    silent.samples_sent = 8;
    silent.chosen = dns_info::pick::backup;
    silent.dot_measured = true;
    const words::catalogue& english = english_catalogue();
    const struct {
        const words::catalogue& texts;
        const char* all;
        const char* silent;
        const char* silent_note;
    } cases[] = {
        {seed(),
         "当前 劫持 丢失3 不递归 无TCP 不验证DNSSEC 应答7/8 中位11.2 p90 30.0ms 首选 "
         "DoT握手30.5/首次2.2/之后1.5ms",
         "验证DNSSEC 应答0/8 备用 DoT未通过", "- 超时 验证DNSSEC 应答0/8 备用 DoT未通过"},
        {english,
         "current redirects lost 3 no recursion no TCP no DNSSEC answered 7/8 median 11.2 "
         "p90 30.0ms primary DoT handshake 30.5/first 2.2/later 1.5ms",
         "DNSSEC answered 0/8 backup DoT failed",
         "- timeout DNSSEC answered 0/8 backup DoT failed"},
    };
    for (const auto& c : cases) {
        // The catalogues are told apart by address, which works because the case holds a reference
        // and not a copy.
        SCOPED_TRACE(&c.texts == &seed() ? "seed" : "English");
        EXPECT_EQ(marks_text(c.texts, all), c.all);
        EXPECT_EQ(marks_text(c.texts, silent), c.silent);
        // The note of a chart row puts the ranking before the marks, and for an unanswered row the
        // word for a timeout between them: "-", then "超时", then the marks. marks_text() alone has
        // no word for the timeout.
        const auto chart = race_chart_rows(c.texts, {silent});
        ASSERT_EQ(chart.size(), 1u);
        EXPECT_EQ(chart[0].note, c.silent_note);
    }
}

TEST(race_view, chart_rows_run_in_ranking_order_with_their_colours_and_marks) {
    using namespace race_colours;
    // The rows go in as redirecting, backup, primary, silent and must come out as primary (23.44),
    // backup (40), redirecting, silent: ranked rows by rising figure, the others after them.
    const std::vector<toolkit::chart_row> chart = race_chart_rows(seed(), race_rows());
    struct expected_row {
        const char* label;
        std::optional<double> main, second;
        toolkit::argb colour, second_colour;
        std::vector<toolkit::argb> marks;
        const char* note;
    };
    // The colours of the two bars are chosen apart from each other. The backup keeps the ranked
    // colour on its main bar, but its 2 lost uncached queries turn the second bar to
    // lost_uncached. Primary and backup share chosen_mark, and the row without an answer has no
    // bar lengths at all rather than zeros.
    const expected_row expected[] = {
        {"127.0.0.12",
         10,
         85.4,
         ranked,
         ranked_uncached,
         {chosen_mark, current_mark},
         "23.4ms 当前 首选"},
        {"127.0.0.11", 20, 120, ranked, lost_uncached, {chosen_mark}, "40.0ms 丢失2 备用"},
        {"127.0.0.66", 5, 30, redirects, redirects_uncached, {}, "- 劫持"},
        {"127.0.0.99", std::nullopt, std::nullopt, lost, lost_uncached, {}, "- 超时"},
    };
    ASSERT_EQ(chart.size(), std::size(expected));
    for (std::size_t i = 0; i < chart.size(); ++i) {
        SCOPED_TRACE(expected[i].label);
        EXPECT_EQ(chart[i].label, expected[i].label);
        EXPECT_EQ(chart[i].main, expected[i].main);
        EXPECT_EQ(chart[i].second, expected[i].second);
        EXPECT_EQ(chart[i].main_colour, expected[i].colour);
        EXPECT_EQ(chart[i].second_colour, expected[i].second_colour);
        EXPECT_EQ(chart[i].marks, expected[i].marks);
        EXPECT_EQ(chart[i].note, expected[i].note);
        EXPECT_EQ(chart[i].tail, std::nullopt) << "no samples, no tail";
    }
}

// Opens a window whose workflows are played by a notifier that holds each operation until
// release() lets it through, so a test can look at the window while a job is still running.
class window_race : public testing::Test {
protected:
    // The rows are put into the notifier before the refresh that delivers them. The adapter
    // refresh leaves one adapter in the list, which the switch tests click; the resolver list
    // stays empty until a test refreshes it.
    void SetUp() override {
        live = ready_window();
        n().dns_rows = race_rows();
        n().adapter_rows = {{0x00030003, "e1000e (lab-eth)", "198.51.100.53", "198.51.100.54"}};
        run(w().freshen_adapter_btn);
    }

    ui& w() { return *live.window; }
    gated_notifier& n() { return *live.notifier; }

    // A click on an operation button, the operation let through, and the
    // buttons back on.
    void run(toolkit::button* button) {
        // The calls are counted before the click because earlier operations are in the list too.
        // Waiting for the new call comes before waiting for "1111", since the buttons also read
        // "1111" before a job has begun. The function returns void because the ASSERT macros leave
        // it with a plain return.
        const std::size_t before = n().calls().size();
        click(button);
        ASSERT_TRUE(pump_until(w(), [&] { return n().calls().size() > before; }));
        n().release();
        ASSERT_TRUE(pump_until(w(), [&] { return button_states(w()) == "1111"; }));
    }

    // The labels are the resolvers' addresses, so comparing this list checks both which rows the
    // chart has and their order.
    std::vector<std::string> chart_labels() {
        std::vector<std::string> labels;
        for (const auto& row : w().dns_chart->rows()) {
            labels.push_back(row.label);
        }
        return labels;
    }

    // The argument is a number of lines taken earlier from log_lines(), so it must not exceed the
    // present number. With 3 lines before and 5 now, the last two come back.
    std::vector<line> lines_after(std::size_t first) {
        std::vector<line> all = log_lines(w());
        return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
    }

    live_window live;
};

// Both a refresh and the one-click job fill the list and the chart; each
// empties them when it starts.
TEST_F(window_race, the_list_and_the_chart_show_the_rows_of_a_refresh_and_of_the_one_click_job) {
    // This is the chart's order; the list keeps the order of delivery. That is why the backup,
    // second here, is looked up below at row 1 behind the redirecting resolver at row 0.
    const std::vector<std::string> ranking_order = {"127.0.0.12", "127.0.0.11", "127.0.0.66",
                                                    "127.0.0.99"};
    // In the second round the list and the chart still hold the rows of the first, so it is the
    // round in which the check for emptying has something to empty.
    for (toolkit::button* b : {w().freshen_dns_btn, w().auto_done_btn}) {
        SCOPED_TRACE(b->name());
        click(b);
        // The job is held at the notifier, so no new rows can arrive while the window handles its
        // events, and an empty list here comes from the start of the job.
        pump_briefly(w());
        EXPECT_EQ(w().dns_info_list->count(), 0u) << "emptied when the job starts";
        EXPECT_TRUE(w().dns_chart->rows().empty());
        n().release();
        ASSERT_TRUE(pump_until(w(), [&] { return button_states(w()) == "1111"; }));

        ASSERT_EQ(w().dns_info_list->count(), 4u);
        toolkit::control* backup = w().dns_info_list->item_at(1);
        EXPECT_EQ(label_text(backup, "dns_vip_label"), "127.0.0.11");
        EXPECT_EQ(label_text(backup, "dns_ping_t_ms_label"), "20ms");
        EXPECT_EQ(label_text(backup, "dns_uncached_label"), "120ms");
        EXPECT_EQ(label_text(backup, "dns_ranking_label"), "40.0ms");
        EXPECT_EQ(label_text(backup, "dns_marks_label"), "丢失2 备用");
        EXPECT_EQ(label_text(w().dns_info_list->item_at(0), "dns_marks_label"), "劫持");
        EXPECT_EQ(chart_labels(), ranking_order);
    }
}

// The bar follows the job's reports and goes with the job; the reports come
// on the job's thread.
TEST_F(window_race, the_progress_bar_shows_each_step_while_a_job_runs) {
    toolkit::progress_bar* bar = w().job_progress_bar;
    EXPECT_FALSE(bar->visible()) << "hidden while idle";
    click(w().auto_done_btn);
    // The reports below count only while a job runs, so the test waits until the job has reached
    // the notifier, where it stays until release().
    ASSERT_TRUE(pump_until(w(), [&] { return n().call_count("auto_done") == 1; }));
    struct step_case {
        workflows::job_step step;
        std::size_t done, total;
        const char* text;
    };
    // Steps without a total show their name alone, while measuring shows its figures from the
    // start: 0 of 40 reads "测速 0/40" and not just "测速".
    for (const step_case& c : {step_case{workflows::job_step::list, 0, 0, "下载DNS列表"},
                               {workflows::job_step::measuring, 0, 40, "测速 0/40"},
                               {workflows::job_step::measuring, 13, 40, "测速 13/40"},
                               {workflows::job_step::writing, 0, 0, "写入网卡DNS"},
                               {workflows::job_step::checking, 0, 0, "检查新DNS"}}) {
        SCOPED_TRACE(c.text);
        // The thread is joined before the window handles any event, so progressed() has to hand
        // over its report and return. If it waited for the window's thread, the join would never
        // end.
        std::thread job([&] { w().progressed(c.step, c.done, c.total); });
        job.join();
        ASSERT_TRUE(pump_until(w(), [&] { return bar->text() == c.text; }));
        EXPECT_TRUE(bar->visible());
        EXPECT_EQ(bar->done(), c.done);
        EXPECT_EQ(bar->total(), c.total);
    }
    n().release();
    ASSERT_TRUE(pump_until(w(), [&] { return button_states(w()) == "1111"; }));
    EXPECT_FALSE(bar->visible()) << "gone with the job";

    // A report that arrives after its job has ended shows nothing.
    w().progressed(workflows::job_step::measuring, 1, 2);
    // Gives the late report time to be handled, so that a hidden bar means it was dropped and not
    // that it is still on its way.
    pump_briefly(w());
    EXPECT_FALSE(bar->visible());
}

// A switch to a resolver that redirects asks first and goes ahead, by force,
// only on 确定; any other resolver is switched to without a question and
// without force, so the selector still checks it.
TEST_F(window_race, a_switch_to_a_redirecting_resolver_is_forced_only_once_confirmed) {
    run(w().freshen_dns_btn);
    struct switch_case {
        const char* what;
        std::size_t row;
        bool answer;
        bool asked;
        bool switched;
    };
    // The first case would answer no if it were asked, so a needless question would also stop the
    // switch and show up twice.
    for (const switch_case& c : {switch_case{"ranked, no question", 2, false, false, true},
                                 {"redirects, 取消", 0, false, true, false},
                                 {"redirects, 确定", 0, true, true, true}}) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> questions;
        // The callback refers to this round's `questions` and `c`, so a new one is set in each
        // round before anything is clicked.
        w().set_confirmation([&](const std::string& question) {
            questions.push_back(question);
            return c.answer;
        });
        // Both rows are picked anew in each round, because a switch is followed by an adapter
        // refresh that fills the adapter list again.
        click(w().adapter_info_list->item_at(0));
        click(w().dns_info_list->item_at(c.row));
        // The notifier's count and the log run on through all rounds, so both are noted just
        // before the click and compared with afterwards.
        const std::size_t switches = n().call_count("switch_adapter_dns");
        const std::size_t before = log_lines(w()).size();
        click(w().switch_adapter_dns_btn);
        // Checked without handling events in between: the question is put during the click itself.
        // The assertion also guards questions[0] below.
        ASSERT_EQ(questions.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_NE(questions[0].find("127.0.0.66"), std::string::npos) << questions[0];
            EXPECT_NE(questions[0].find("劫持"), std::string::npos) << questions[0];
        }
        if (!c.switched) {
            // Nothing is to be waited for when no switch may happen, so the window gets a short
            // while in which a wrong one would show.
            pump_briefly(w());
            EXPECT_EQ(n().call_count("switch_adapter_dns"), switches);
            EXPECT_EQ(lines_after(before), (std::vector<line>{{"已取消切换网卡DNS", amber}}));
            EXPECT_EQ(button_states(w()), "1111");
            // A cancelled switch starts no job, so there is nothing to release or to wait for.
            continue;
        }
        ASSERT_TRUE(
            pump_until(w(), [&] { return n().call_count("switch_adapter_dns") > switches; }));
        EXPECT_EQ(n().switched_dns, c.row == 0 ? "127.0.0.66" : "127.0.0.12");
        // Force goes with the confirmed question: false for row 2, which raised none, and true for
        // row 0 after 确定.
        EXPECT_EQ(n().switched_force, c.asked);
        n().release(2); // the switch and the adapter refresh after it
        // The buttons alone are not enough: the next round clicks the adapter at row 0, so the
        // list must have its one row back as well.
        ASSERT_TRUE(pump_until(w(), [&] {
            return button_states(w()) == "1111" && w().adapter_info_list->count() == 1;
        }));
    }
}

// A resolver whose DoT check passed is offered over DNS over TLS: 确定
// writes it for its TLS name, 取消 writes it as plain DNS; the question says
// what the system resolver does not check.
TEST_F(window_race, a_resolver_that_passed_its_dot_check_is_written_over_dot_on_confirmation) {
    // The only row delivered, so row 0 of the list is this one. It neither redirects nor fails its
    // check, which leaves the DoT offer as the sole reason for a question.
    dns_info dot = ranked_row("127.0.0.53", 10, 40, 16);
    dot.tls_name = "dns.lab.test";
    dot.dot_measured = true;
    dot.dot_verified = true;
    n().dns_rows = {dot};
    run(w().freshen_dns_btn);
    // Unlike the question about redirecting, 取消 does not stop the switch here. Both answers lead
    // to one, and the difference is the TLS name that goes with it.
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer ? "确定" : "取消");
        std::vector<std::string> questions;
        w().set_confirmation([&](const std::string& question) {
            questions.push_back(question);
            return answer;
        });
        click(w().adapter_info_list->item_at(0));
        click(w().dns_info_list->item_at(0));
        const std::size_t switches = n().call_count("switch_adapter_dns");
        click(w().switch_adapter_dns_btn);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_NE(questions[0].find("dns.lab.test"), std::string::npos) << questions[0];
        EXPECT_NE(questions[0].find("不校验服务器证书"), std::string::npos) << questions[0];
        ASSERT_TRUE(
            pump_until(w(), [&] { return n().call_count("switch_adapter_dns") > switches; }));
        EXPECT_EQ(n().switched_dns, "127.0.0.53");
        EXPECT_EQ(n().switched_tls_name, answer ? "dns.lab.test" : "");
        // Confirming DoT is not consent to a redirecting resolver, so the switch stays unforced
        // with either answer.
        EXPECT_FALSE(n().switched_force);
        n().release(2); // the switch and the adapter refresh after it
        ASSERT_TRUE(pump_until(w(), [&] {
            return button_states(w()) == "1111" && w().adapter_info_list->count() == 1;
        }));
    }
}

// The samples' p90 is drawn as a tick on the thick bar, on the chart's scale:
// a fast median with a slow tail shows both.
TEST_F(window_race, the_chart_draws_the_samples_tail_as_a_tick_at_the_p90) {
    // The slow tail is on the row with the worse ranking: 49 against 8.3. It therefore comes
    // second in the chart though it is delivered first, and the indexes below follow the chart.
    dns_info jittery = ranked_row("127.0.0.13", 4, 5, 49);
    jittery.samples_sent = 73;
    jittery.samples_answered = 73;
    jittery.median_ms = 4.3;
    jittery.tail_ms = 154.4;
    dns_info steady = ranked_row("127.0.0.12", 8, 9, 8.3);
    steady.samples_sent = 73;
    steady.samples_answered = 73;
    steady.median_ms = 8.3;
    steady.tail_ms = 8.3;
    n().dns_rows = {jittery, steady};
    run(w().freshen_dns_btn);
    // Ctrl+F5 brings up the professional view, where the chart is.
    w().dispatch(key_press(w(), SDLK_F5, KMOD_LCTRL));
    n().release(); // the view's adapter refresh
    ASSERT_TRUE(pump_until(w(), [&] { return button_states(w()) == "1111"; }));
    ASSERT_TRUE(w().dns_chart->visible());
    // The window gets the size of the surface, so the whole of it, chart included, is laid out and
    // painted within the pixels read below.
    w().skin().set_size({1200, 860});
    auto surface = toolkit::make_surface(1200, 860);
    w().skin().paint_all(surface.get());
    SDL_Surface* s = surface.get();
    const toolkit::bar_chart& chart = *w().dns_chart;
    ASSERT_EQ(chart.rows().size(), 2u);
    // The pitch is in bytes and can be more than four times the width, so the step to row y is
    // made on a byte pointer and x then counts 32-bit pixels.
    const auto pixel = [&](int x, int y) {
        return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                      y * s->pitch)[x];
    };
    const struct {
        std::size_t index;
        double tail;
    } ticks[] = {{0, 8.3}, {1, 154.4}}; // in ranking order
    for (const auto& tick : ticks) {
        SCOPED_TRACE(tick.tail);
        EXPECT_EQ(chart.rows()[tick.index].tail, tick.tail);
        const toolkit::rect main = chart.main_bar_band(tick.index);
        // The place of the tick comes from the chart's own bar_length(), the same scale as the
        // bars, so the test holds no pixel numbers. The height is the middle of the thick bar's
        // band.
        const int x = main.left + chart.bar_length(tick.tail);
        EXPECT_EQ(pixel(x, (main.top + main.bottom) / 2), race_colours::tail);
    }
    // Beyond the jittery one's thick bar and short of its tick: the chart's
    // white, so the tick stands apart from the bar.
    const toolkit::rect main = chart.main_bar_band(1);
    // Halfway between the end of the 4 ms bar and the tick at 154.4 ms, far enough from both that
    // the width of the tick does not matter.
    const int between = main.left + (chart.bar_length(4) + chart.bar_length(154.4)) / 2;
    EXPECT_NE(pixel(between, (main.top + main.bottom) / 2), race_colours::tail);
    EXPECT_NE(pixel(between, (main.top + main.bottom) / 2), race_colours::ranked);
}

// Adds a folder of its own to the race window, so that exports never land in the user's documents.
class window_export : public window_race {
protected:
    void SetUp() override {
        // The base class comes first, as it opens the window. The process id and the test's name
        // keep runs side by side out of each other's folder, and the removal clears what an ended
        // run with the same id may have left.
        window_race::SetUp();
        scratch = fs::temp_directory_path() /
                  ("vantoro-export-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
    void TearDown() override { fs::remove_all(scratch); }

    fs::path scratch;
};

// Opened as binary so that the comparison is byte for byte. A file that cannot be opened reads as
// empty text, which differs from each content the tests expect.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each export is a new file in the documents folder (made if missing) with
// the CSV of the rows shown; nothing is ever overwritten.
TEST_F(window_export, writes_the_shown_rows_to_a_new_file_each_time) {
    run(w().freshen_dns_btn);
    // Neither level of this path exists yet, and one has a name outside ASCII, so the export has
    // to make both folders and carry the name unharmed into the file system and the log.
    const fs::path folder = scratch / "文档" / "vantoro";
    w().export_into(folder);
    const std::size_t before = log_lines(w()).size();
    // Two clicks in a row, with no wait between them, ask for two exports at almost the same
    // moment; the second must still find a name of its own.
    click(w().export_btn);
    click(w().export_btn);
    ASSERT_TRUE(pump_until(w(), [&] { return log_lines(w()).size() == before + 2; }));

    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    // A directory is listed in no particular order, so the names are sorted before they are
    // matched with the log lines.
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u);
    const std::vector<line> lines = lines_after(before);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(files[i]);
        EXPECT_EQ(files[i].extension(), ".csv");
        EXPECT_TRUE(files[i].filename().string().starts_with("vantoro-"));
        EXPECT_EQ(read_all(files[i]), rows_as_csv(race_rows()));
        EXPECT_EQ(lines[i].colour, ui::shown_colour(log_colour::info));
    }
    // The two log lines may come in either order, so they are sorted as well; the texts differ
    // only in the path, which puts them in the order of `files`.
    std::vector<std::string> texts = {lines[0].text, lines[1].text};
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"测速结果已导出到[" + files[0].string() + "]",
                                               "测速结果已导出到[" + files[1].string() + "]"}));
}

TEST_F(window_export, says_so_when_there_is_nothing_to_export_or_no_folder) {
    w().export_into(scratch);
    // Only the adapters have been refreshed so far, so there are no resolver rows: the export ends
    // in a warning, even though the folder is usable.
    std::size_t before = log_lines(w()).size();
    click(w().export_btn);
    ASSERT_TRUE(pump_until(w(), [&] { return log_lines(w()).size() == before + 1; }));
    EXPECT_EQ(lines_after(before), (std::vector<line>{{"没有可导出的测速结果", amber}}));

    run(w().freshen_dns_btn);
    // A plain file where a folder is needed makes creating "docs" fail for every user, root
    // included, which taking away permissions would not.
    std::ofstream(scratch / "a-file") << "not a folder";
    w().export_into(scratch / "a-file" / "docs");
    before = log_lines(w()).size();
    click(w().export_btn);
    ASSERT_TRUE(pump_until(w(), [&] { return log_lines(w()).size() == before + 1; }));
    // Just the start of the message is compared, up to the path of the file in the way; what
    // follows depends on the path reported and on the system's wording.
    const line failed = log_lines(w()).back();
    EXPECT_TRUE(failed.text.starts_with("导出测速结果失败-->[" + (scratch / "a-file").string()))
        << failed.text;
    EXPECT_EQ(failed.colour, ui::shown_colour(log_colour::error));
}

TEST(documents_folder, comes_from_the_variable_the_user_dirs_file_or_home) {
    const fs::path home =
        fs::temp_directory_path() / ("vantoro-home-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / ".config");
    // This folder exists but gets no user-dirs.dirs. The last case points to it and expects the
    // default, which shows that the file under .config is not read when another configuration
    // folder is named.
    fs::create_directories(home / "cfg");
    struct case_row {
        const char* what;
        const char* user_dirs; // written to .config/user-dirs.dirs; null for no file
        std::string config_home;
        std::string variable;
        fs::path expected;
    };
    // The cases give the order of choice: an absolute variable, then a quoted path in the file
    // that is absolute or starts with $HOME, then Documents under home. Most of these folders are
    // never made, so the function must name a folder without asking whether it exists.
    const case_row cases[] = {
        {"no file", nullptr, "", "", home / "Documents"},
        {"$HOME in the file",
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\n",
         "", "", home / "文档"},
        {"an absolute path in the file", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "", "", "/srv/docs"},
        {"a relative path in the file is ignored", "XDG_DOCUMENTS_DIR=\"docs\"\n", "", "",
         home / "Documents"},
        {"an unquoted value is ignored", "XDG_DOCUMENTS_DIR=$HOME/docs\n", "", "",
         home / "Documents"},
        {"the variable wins", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "", "/data/mine", "/data/mine"},
        {"a relative variable is ignored", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "", "mine",
         "/srv/docs"},
        {"XDG_CONFIG_HOME elsewhere has no file", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n",
         (home / "cfg").string(), "", home / "Documents"},
    };
    for (const case_row& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed before each case so that one without a file does not read the text of the case
        // before; removing a file that is not there is no error.
        fs::remove(home / ".config" / "user-dirs.dirs");
        if (c.user_dirs != nullptr) {
            std::ofstream(home / ".config" / "user-dirs.dirs") << c.user_dirs;
        }
        EXPECT_EQ(documents_folder(home.string(), c.config_home, c.variable), c.expected);
    }
    fs::remove_all(home);
}

TEST(write_new_file, never_overwrites_and_numbers_the_next_name) {
    const fs::path folder =
        fs::temp_directory_path() / ("vantoro-new-file-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The plain name is taken from the start, so the first call has to move on to "r-2.csv" and
    // the second, finding that taken too, to "r-3.csv".
    std::ofstream(folder / "r.csv") << "kept";
    std::string error;
    const auto second = write_new_file(folder, "r", ".csv", "two", error);
    const auto third = write_new_file(folder, "r", ".csv", "three", error);
    ASSERT_TRUE(second && third) << error;
    EXPECT_EQ(*second, folder / "r-2.csv");
    EXPECT_EQ(*third, folder / "r-3.csv");
    EXPECT_EQ(read_all(folder / "r.csv"), "kept");
    EXPECT_EQ(read_all(*second), "two");
    EXPECT_EQ(read_all(*third), "three");
    fs::remove_all(folder);
}

// A disk that fills up on the way leaves no part of the export behind: a
// real tmpfs of 4 KiB, mounted in a mount namespace of a child of its own so
// that nothing of it reaches this machine or the other tests.
TEST(write_new_file, a_full_disk_leaves_no_file_behind) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a private mount namespace needs root";
    }
    const fs::path folder =
        fs::temp_directory_path() / ("vantoro-full-disk-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The child reports in two ways: its words go through this pipe, and its exit status gives the
    // verdict, 0 for passed, 1 for failed and 77 for a mount that could not be made.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child uses no gtest assertions: a failure noted in its copy of the memory would never
    // reach the parent.
    if (child == 0) {
        ::close(report[0]);
        // Does not return, so each call below ends the child. _exit() skips exit handlers and
        // buffered output inherited from the parent, which would otherwise run or appear a second
        // time.
        const auto say = [&](const std::string& text, int status) {
            [[maybe_unused]] const auto n = ::write(report[1], text.data(), text.size());
            ::_exit(status);
        };
        // The order matters. The child first leaves the shared mount namespace, then makes all its
        // mounts private, because a shared one would pass the new mount on to the parent's
        // namespace, and only then mounts. The chain stops at the first failure, so errno belongs
        // to that step.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4k") != 0) {
            say(std::string("no private tmpfs: ") + std::strerror(errno), 77);
        }
        std::string error;
        // 64 KiB is sixteen times what the disk holds, so the write cannot succeed whatever the
        // file system keeps for itself.
        const auto written =
            write_new_file(folder, "r", ".csv", std::string(64 * 1024, 'x'), error);
        if (written) {
            say("64 KiB went into a 4 KiB disk", 1);
        }
        if (error.find(std::strerror(ENOSPC)) == std::string::npos) {
            say("the error does not say the disk is full: " + error, 1);
        }
        // The tmpfs was empty when mounted, so any name found here was left by write_new_file().
        std::string left;
        for (const auto& entry : fs::directory_iterator(folder)) {
            left += entry.path().filename().string() + " ";
        }
        say(left.empty() ? "" : "left behind: " + left, left.empty() ? 0 : 1);
    }
    ::close(report[1]);
    // The parent's copy of the write end is closed by now; while it was open, read() would never
    // report the end of the data.
    std::string said;
    char buffer[256];
    // Reads until the child's exit closes the pipe, and before waitpid(), so that a child with
    // more to say than the pipe holds cannot block while the parent waits for it.
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The tmpfs existed only in the child's namespace and went with it, so this removes a plain
    // folder. It comes before the assertions on the status so that a failure leaves nothing
    // behind.
    fs::remove_all(folder);
    // An exit status means something only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    // Being root is not always enough to mount, in a container for example, so a failed setup
    // skips the test with the child's reason instead of failing it.
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << said;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_EQ(said, "");
}

} // namespace
