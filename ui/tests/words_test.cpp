// The window's words under the user's locale, read from the toolkit's own
// text: the skin's labels and the result in a red line. The locales come from
// the build's own folder (LOCPATH), never the machine's.
#include "testing/cjk_text.h"
#include "ui/skin/skin_zip.h"
#include "ui/tests/window_harness.h"
#include "ui/toolkit/bar_chart.h"
#include "ui/toolkit/progress_bar.h"
#include "ui/toolkit/skin_view.h"
#include "words/catalogue.h"
#include "words/startup.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace window_testing;

namespace {

constexpr std::uint32_t red = ui::shown_colour(log_colour::error);

struct locale_case {
    const char* lang; // null: no locale variable at all
    bool english;
};

void PrintTo(const locale_case& c, std::ostream* out) {
    *out << (c.lang != nullptr ? c.lang : "no locale");
}

class window_words : public testing::TestWithParam<locale_case> {};

// The start a user's window makes: the locale variables of CASE, the
// build's generated locales, the catalogue beside the program. The words
// live as long as the window, to the process's end.
const words::chosen_words* start_words_of(const locale_case& c) {
    const char* build = std::getenv("VANTORO_BINARY_DIR");
    ::setenv("LOCPATH", (std::string(build ? build : ".") + "/test-locales").c_str(), 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    if (c.lang != nullptr) {
        ::setenv("LANG", c.lang, 1);
    } else {
        ::unsetenv("LANG");
    }
    return new words::chosen_words(words::start_words());
}

// The start a user's window makes (setlocale, the variables, the catalogue
// beside the program), then the skin's buttons and a failed init's line.
TEST_P(window_words, labels_and_result_lines_follow_the_locale) {
    static const words::chosen_words* const spoken = start_words_of(GetParam());
    ASSERT_EQ(spoken->problem, "");
    const bool english = GetParam().english;

    live_window live = open_window(&spoken->texts);
    ui& w = *live.window;
    const struct {
        const char* name;
        const char* seed;
        const char* english;
    } buttons[] = {
        {"auto_done_btn", "一键优化", "Optimise"},
        {"freshen_dns_btn", "刷新DNS", "Refresh DNS"},
        {"switch_adapter_dns_btn", "切换网卡DNS", "Switch DNS"},
        {"export_btn", "导出", "Export"},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        const auto* shown = w.find(b.name);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(), english ? b.english : b.seed);
    }

    live.notifier->init_code = result_code::wmi_init_failed;
    live.notifier->release();
    ASSERT_TRUE(pump_until(w, [&] { return !log_lines(w).empty(); }));
    const std::string reason =
        english ? "NetworkManager cannot be reached over D-Bus" : "无法连接NetworkManager";
    const std::string line =
        english ? "Start-up failed-->[" + reason + "]" : "初始化失败-->[" + reason + "]";
    EXPECT_EQ(log_lines(w), (std::vector<struct line>{{line, red}}));
}

// The lists' cells that are words: an adapter whose servers come
// automatically and a resolver that did not answer.
TEST_P(window_words, list_cells_follow_the_locale) {
    const words::catalogue* english = &english_catalogue();
    const bool in_english = GetParam().english;
    live_window live = open_window(in_english ? english : &words::catalogue::seed());
    ui& w = *live.window;
    live.notifier->release();
    ASSERT_TRUE(pump_until(w, [&] { return button_states(w) == "1111"; }));

    adapter_row automatic{7, "iwlwifi (lab-wifi)", "自动获取", "自动获取"};
    automatic.dns_automatic = true;
    live.notifier->adapter_rows = {automatic, {8, "e1000e (lab-eth)", "198.51.100.53", ""}};
    live.notifier->dns_rows = {shown_row("127.0.0.11", "99%", "10ms"),
                               shown_row("127.0.0.12", "98%", "超时")};
    for (auto* button : {w.freshen_adapter_btn, w.freshen_dns_btn}) {
        click(button);
        live.notifier->release();
        ASSERT_TRUE(pump_until(w, [&] { return button_states(w) == "1111"; }));
    }
    pump_until(w,
               [&] { return w.dns_info_list->count() == 2 && w.adapter_info_list->count() == 2; });
    const auto cell = [](const toolkit::control* row, std::string_view name) {
        const auto* l = const_cast<toolkit::control*>(row)->find_as<toolkit::label>(name);
        return l != nullptr ? l->text() : "<missing>";
    };
    ASSERT_EQ(w.adapter_info_list->count(), 2u);
    ASSERT_EQ(w.dns_info_list->count(), 2u);
    const char* automatic_text = in_english ? "automatic" : "自动获取";
    EXPECT_EQ(cell(w.adapter_info_list->item_at(0), "adapter_dns_1_label"), automatic_text);
    EXPECT_EQ(cell(w.adapter_info_list->item_at(0), "adapter_dns_2_label"), automatic_text);
    EXPECT_EQ(cell(w.adapter_info_list->item_at(1), "adapter_dns_1_label"), "198.51.100.53");
    EXPECT_EQ(cell(w.dns_info_list->item_at(0), "dns_ping_t_ms_label"), "10ms");
    EXPECT_EQ(cell(w.dns_info_list->item_at(1), "dns_ping_t_ms_label"),
              in_english ? "timeout" : "超时");
}

// Every text the window shows, read from the toolkit's tree: each control
// that is shown (the professional view's too), the lists' column titles and
// cells, the chart's rows, the progress under the one-click button, the log,
// and the questions with their answers.
class seen_texts {
public:
    explicit seen_texts(ui& window) : w(window) {}

    void look() {
        w.update_now();
        walk(root());
        for (const toolkit::list* l : {w.dns_info_list, w.adapter_info_list}) {
            if (l->header_row() != nullptr) {
                walk(l->header_row());
            }
        }
        for (const auto& row : w.dns_chart->rows()) {
            texts.insert(row.label);
            texts.insert(row.note);
        }
    }
    void add(const std::string& text) { texts.insert(text); }
    const std::set<std::string>& all() const { return texts; }

private:
    toolkit::control* root() {
        toolkit::control* top = w.auto_done_btn;
        while (top->parent() != nullptr) {
            top = top->parent();
        }
        return top;
    }
    void walk(const toolkit::control* c) {
        if (!c->visible()) {
            return;
        }
        if (!c->text().empty()) {
            texts.insert(c->text());
        }
        for (std::size_t i = 0; i < c->count(); ++i) {
            walk(c->item_at(i));
        }
    }

    ui& w;
    std::set<std::string> texts;
};

// A user's afternoon with the window: the professional view opened, both
// lists refreshed, a job under way, a switch asked about twice, a restore,
// and a refresh that fails. Everything shown on the way is collected.
std::set<std::string> texts_of_an_afternoon(const words::catalogue* spoken) {
    live_window live = open_window(spoken);
    ui& w = *live.window;
    gated_notifier& n = *live.notifier;
    seen_texts seen(w);
    std::vector<bool> answers = {false, true, false};
    w.set_confirmation([&](const std::string& question) {
        seen.add(question);
        const bool answer = !answers.empty() && answers.front();
        if (!answers.empty()) {
            answers.erase(answers.begin());
        }
        return answer;
    });
    // A job, a switch or a restore refreshes the adapters while the view
    // shows, before the buttons come back.
    const auto let_through = [&](int operations = 1) {
        n.release(operations);
        EXPECT_TRUE(pump_until(w, [&] { return button_states(w) == "1111"; }))
            << testing::PrintToString(n.calls());
    };
    EXPECT_TRUE(pump_until(w, [&] { return button_states(w) == "0000"; }));
    let_through();

    adapter_row automatic{7, "iwlwifi (lab-wifi)", "自动获取", "自动获取"};
    automatic.dns_automatic = true;
    n.adapter_rows = {automatic, {8, "e1000e (lab-eth)", "198.51.100.53", ""}};
    dns_info marked = shown_row("127.0.0.11", "99%", "10ms");
    marked.cached_ms = 10;
    marked.ranked = true;
    marked.ranking_ms = 12;
    marked.uncached_measured = true;
    marked.uncached_ms = 40;
    marked.uncached_lost = 1;
    marked.redirects = true;
    marked.current = true;
    marked.tcp_measured = true;
    marked.nowhere_sent = 2;
    marked.nowhere_lost = 2;
    marked.dnssec = dnssec_state::validating;
    marked.samples_sent = 8;
    marked.samples_answered = 8;
    marked.chosen = dns_info::pick::primary;
    marked.dot_measured = true;
    marked.dot_verified = true;
    marked.tls_name = "dot.lab.test";
    dns_info silent = shown_row("127.0.0.12", "98%", "超时");
    silent.dnssec = dnssec_state::not_validating;
    silent.samples_sent = 8;
    silent.chosen = dns_info::pick::backup;
    silent.dot_measured = true;
    n.dns_rows = {marked, silent};
    seen.look();

    w.dispatch(key_press(w, SDLK_F5, KMOD_LCTRL));
    EXPECT_TRUE(w.professional_view->visible());
    let_through(); // the adapters, refreshed as the view opens
    click(w.freshen_dns_btn);
    let_through();
    seen.look();
    click(w.auto_done_btn);
    w.progressed(workflows::job_step::measuring, 1, 2);
    EXPECT_TRUE(pump_until(w, [&] { return w.job_progress_bar->visible(); }));
    seen.look();
    let_through(2); // the job, and the adapters refreshed after it

    click(w.switch_adapter_dns_btn); // nothing selected
    click(w.adapter_info_list->item_at(1));
    click(w.dns_info_list->item_at(0));
    click(w.switch_adapter_dns_btn); // the redirect question, answered no
    click(w.switch_adapter_dns_btn); // yes, then no to DNS over TLS
    let_through(2);
    click(w.adapter_info_list->item_at(0)); // the refresh took the selection
    click(w.restore_adapter_dns_btn);
    let_through(2);
    n.code = result_code::dns_list_network_error;
    click(w.freshen_dns_btn);
    let_through();
    seen.look();

    const toolkit::message_box_answers box = w.answers();
    seen.add(box.ok);
    seen.add(box.cancel);
    return seen.all();
}

TEST_P(window_words, every_text_of_the_window_and_its_professional_view) {
    static const words::chosen_words* const spoken = start_words_of(GetParam());
    ASSERT_EQ(spoken->problem, "");
    const std::set<std::string> shown = texts_of_an_afternoon(&spoken->texts);
    // The afternoon reached each place it meant to, in the locale's words.
    const struct {
        const char* seed;
        const char* english;
    } reached[] = {
        {"测速 1/2", "Measuring 1/2"},
        {"刷新DNS", "Refresh DNS"},
        {"首选DNS", "Primary DNS"},
        {"自动获取", "automatic"},
        {"超时", "timeout"},
        {"- 超时 不验证DNSSEC 应答0/8 备用 DoT未通过",
         "- timeout no DNSSEC answered 0/8 backup DoT failed"},
        {"请选择需要切换的网卡", "Select the adapter to switch"},
        {"已取消切换网卡DNS", "Switching the adapter's DNS was cancelled"},
        {"切换网卡DNS成功", "Adapter DNS switched"},
        {"还原网卡DNS成功", "Adapter DNS restored"},
        {"刷新DNS失败-->[请求DNS列表网络错误]",
         "Refreshing the DNS list failed-->[Network error while requesting the DNS list]"},
        {"确定", "OK"},
        {"取消", "Cancel"},
    };
    const bool english = GetParam().english;
    for (const auto& text : reached) {
        EXPECT_TRUE(shown.contains(english ? text.english : text.seed))
            << (english ? text.english : text.seed);
    }
    if (english) {
        std::set<std::string> chinese;
        for (const std::string& text : shown) {
            if (has_cjk(text)) {
                chinese.insert(text);
            }
        }
        EXPECT_EQ(chinese, std::set<std::string>{});
    } else {
        // The same afternoon in the seed's own words, byte for byte.
        EXPECT_EQ(shown, texts_of_an_afternoon(&words::catalogue::seed()));
    }
}

INSTANTIATE_TEST_SUITE_P(locales, window_words,
                         testing::Values(locale_case{"en_US.UTF-8", true},
                                         locale_case{"fr_FR.UTF-8", true},
                                         locale_case{"zh_CN.UTF-8", false}, locale_case{"C", false},
                                         locale_case{nullptr, false}));

// Every text of every layout file of the skin that is not English already
// has its English in the catalogue: a label added to the skin without one
// fails here, whichever file it is in.
TEST(skin_words, every_chinese_text_of_the_skin_has_its_english) {
    std::string problem;
    const char* build = std::getenv("VANTORO_BINARY_DIR");
    const auto english = words::load_catalogue(
        std::filesystem::path(build ? build : ".") / "locale/en/LC_MESSAGES/vantoro.mo", problem);
    ASSERT_EQ(problem, "");
    std::set<std::string> seen;
    std::set<std::string> untranslated;
    const auto translate = [&](std::string_view text) {
        seen.emplace(text);
        std::string said = english.tr(text);
        if (has_cjk(said)) {
            untranslated.emplace(text);
        }
        return said;
    };
    std::string error;
    auto view = toolkit::skin_view::load(skin_zip(), "main_frame.xml", error, 1.0, translate);
    ASSERT_NE(view, nullptr) << error;
    const char* sources = std::getenv("VANTORO_SOURCE_DIR");
    ASSERT_NE(sources, nullptr);
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(sources) / "ui" / "skin")) {
        const auto file = entry.path().filename().string();
        if (entry.path().extension() == ".xml" && file != "main_frame.xml") {
            SCOPED_TRACE(file);
            EXPECT_NE(view->build_template(file, error), nullptr) << error;
        }
    }
    EXPECT_TRUE(seen.contains("刷新DNS")) << "the texts did not pass through the translation";
    EXPECT_EQ(untranslated, std::set<std::string>{});
}

} // namespace
