// The window's words under the user's locale, read from the toolkit's own
// text: the skin's labels and the result in a red line. The locales come from
// the build's own folder (LOCPATH), never the machine's.
#include "testing/cjk_text.h"
#include "ui/skin/skin_zip.h"
#include "ui/tests/window_harness.h"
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

// The start a user's window makes (setlocale, the variables, the catalogue
// beside the program), then the skin's buttons and a failed init's line.
TEST_P(window_words, labels_and_result_lines_follow_the_locale) {
    const char* build = std::getenv("VANTORO_BINARY_DIR");
    ::setenv("LOCPATH", (std::string(build ? build : ".") + "/test-locales").c_str(), 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    if (GetParam().lang != nullptr) {
        ::setenv("LANG", GetParam().lang, 1);
    } else {
        ::unsetenv("LANG");
    }
    // Lives as long as the window, to the process's end.
    static const auto* spoken = new words::chosen_words(words::start_words());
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
    EXPECT_EQ(log_lines(w), (std::vector<line>{{"初始化失败-->[" + reason + "]", red}}));
}

// The lists' cells that are words: an adapter whose servers come
// automatically and a resolver that did not answer.
TEST_P(window_words, list_cells_follow_the_locale) {
    const char* build = std::getenv("VANTORO_BINARY_DIR");
    std::string problem;
    static const auto* english = new words::catalogue(words::load_catalogue(
        std::string(build ? build : ".") + "/locale/en/LC_MESSAGES/vantoro.mo", problem));
    ASSERT_EQ(problem, "");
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
