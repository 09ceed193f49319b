// Every colour pair of the window, measured on its rendered pixels: text at
// least 4.5:1 against what it is drawn on (3:1 for large text), bars, marks
// and the focus ring at least 3:1 (WCAG 2.1's relative luminance). The
// window is painted into a software surface with every kind of line, row,
// state and mark on it; each check reads the pixels of one control.
#include "ui/race_view.h"
#include "ui/tests/window_harness.h"
#include "ui/toolkit/bar_chart.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/message_box.h"
#include "ui/toolkit/progress_bar.h"
#include "ui/toolkit/skin_view.h"

#include <SDL.h>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>

using namespace window_testing;
using toolkit::argb;
using toolkit::rect;

namespace {

// Weighs the three channels after undoing their gamma curve; alpha is ignored. Black gives 0,
// white 0.2126 + 0.7152 + 0.0722 = 1, and pure red 0.2126.
double luminance(argb c) {
    auto channel = [](unsigned v) {
        const double s = v / 255.0;
        // Dark channel values lie on the curve's straight part, the others on its power part. A
        // channel of 10 is 10 / 255 = 0.0392 and is still divided; 11 is 0.0431 and takes the
        // power.
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((c >> 16) & 0xFF) + 0.7152 * channel((c >> 8) & 0xFF) +
           0.0722 * channel(c & 0xFF);
}

// The order of the two colours does not matter, since the lighter one goes on top. Equal colours
// give 1 and black on white 1.05 / 0.05 = 21; the grey 767676 on white has luminance 0.181 and
// gives 1.05 / 0.231 = 4.54, just enough for small text.
double contrast(argb a, argb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The pitch counts bytes, so the row is found on a byte pointer before the cast to 32-bit pixels,
// where x counts pixels. Setting the alpha bits makes equal colours compare equal whatever alpha
// the surface holds. Nothing checks the range: x and y must lie on the surface.
argb pixel(SDL_Surface* s, int x, int y) {
    return reinterpret_cast<const argb*>(static_cast<const Uint8*>(s->pixels) +
                                         static_cast<std::ptrdiff_t>(y) * s->pitch)[x] |
           0xFF000000u;
}

// The defaults are the result for an area with nothing drawn on it: with one colour only, the
// ratio stays 1 and fails every limit used here, so a text that was not painted cannot pass. Some
// checks fill it by position: background, ink, ratio.
struct measured {
    argb background = 0;
    argb ink = 0;
    double ratio = 1;
};

// What is drawn in `area`: its most common colour is the background, and the
// pixel that stands out most from it is the ink (the core of a glyph's stem,
// where the font covers the pixel whole, has the text's own colour).
measured measure(SDL_Surface* s, const rect& area) {
    // Counting by colour also puts the colours in ascending order, so when two are equally
    // frequent the lower value becomes the background. An area without pixels leaves the map empty
    // and the ratio at 1.
    std::map<argb, int> counts;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            ++counts[pixel(s, x, y)];
        }
    }
    measured m;
    int most = 0;
    for (const auto& [colour, n] : counts) {
        if (n > most) {
            most = n;
            m.background = colour;
        }
    }
    // A second pass is needed because the ratio is taken against the final background. Blended
    // edge pixels of a glyph lie between the two colours and lose to its core. Anything else in
    // the area that stands out more than the text would be taken for the ink, so callers must pass
    // areas that hold one text on one fill.
    for (const auto& [colour, n] : counts) {
        if (const double r = contrast(colour, m.background); r > m.ratio) {
            m.ratio = r;
            m.ink = colour;
        }
    }
    return m;
}

// Takes the same amount off all four sides, to keep a frame or rounded edge out of a measurement.
// A rect narrower than twice the amount turns inside out, and measure() then reads no pixel and
// reports 1.
rect inset(const rect& r, int by) {
    return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

// A measurement waiting for its verdict: the tests collect these while they change the window, and
// expect_legible() judges them together at the end.
struct pair_check {
    std::string what;
    measured m;
    double least;
};

// Prints the ratio of each pair, passed or not, so that a colour close to its limit can be seen.
// EXPECT rather than ASSERT lets one run report all pairs that are too faint. A ratio equal to the
// limit passes.
void expect_legible(const std::vector<pair_check>& checks) {
    for (const pair_check& c : checks) {
        std::printf("contrast %-44s %08X on %08X %5.2f:1 (at least %.1f)\n", c.what.c_str(),
                    c.m.ink, c.m.background, c.m.ratio, c.least);
        EXPECT_GE(c.m.ratio, c.least)
            << c.what << std::hex << ": ink " << c.m.ink << " on " << c.m.background;
    }
}

constexpr double text = 4.5;
constexpr double large_text = 3.0;
constexpr double graphic = 3.0;

// Four resolvers that differ in what the list and chart have to show: the primary pick in current
// use, a backup with a lost probe, one that redirects and one that did not answer.
std::vector<dns_info> race_rows() {
    std::vector<dns_info> rows;
    auto row = [&](const char* vip, bool answered, bool redirects, std::uint32_t lost,
                   dns_info::pick chosen, bool current) {
        dns_info r = shown_row(vip, "99.9%", answered ? "12ms" : "超时");
        r.answered = answered;
        // The row is not yet in the vector, so the first gets 12 + 0 * 10 = 12 and the fourth 42,
        // with 40 to 70 ms uncached. The times differ from row to row, so the bars do too.
        r.cached_ms = 12 + static_cast<std::uint32_t>(rows.size()) * 10;
        r.uncached_measured = answered;
        r.uncached_ms = 40 + 10.0 * static_cast<double>(rows.size());
        r.uncached_lost = lost;
        r.redirects = redirects;
        // A resolver that redirects is left out of the ranking like one that is silent, so only
        // the first two rows are ranked. The first one's ranking time is 0.8 * 12 + 0.2 * 40 =
        // 17.6 ms.
        r.ranked = answered && !redirects;
        r.ranking_ms = 0.8 * r.cached_ms + 0.2 * r.uncached_ms;
        r.chosen = chosen;
        r.current = current;
        rows.push_back(r);
    };
    row("127.0.0.10", true, false, 0, dns_info::pick::primary, true);
    row("127.0.0.11", true, false, 1, dns_info::pick::backup, false);
    row("127.0.0.13", true, true, 0, dns_info::pick::none, false);
    row("127.0.0.14", false, false, 0, dns_info::pick::none, false);
    return rows;
}

class window_contrast : public testing::Test {
protected:
    // Brings the window to one fixed state: three log colours, both lists filled, the chart drawn,
    // the second resolver selected. The notifier's rows must be set before the refreshes that hand
    // them out. If an ASSERT fails here, the test body is not run.
    void SetUp() override {
        live = ready_window();
        n().dns_rows = race_rows();
        n().adapter_rows = {
            {3, "82540EM Gigabit Ethernet Controller (enp0s3)", "127.0.0.53", "自动获取"}};
        w().log_info("信息行 127.0.0.1");
        w().log_warning("警告行 请选择需要切换的网卡");
        w().log_error("错误行 切换网卡DNS失败");
        // Ctrl+F5 opens the professional view, which holds the lists and the chart and refreshes
        // the adapters as it opens.
        w().dispatch(key_press(w(), SDLK_F5, KMOD_LCTRL));
        n().release(); // the view's adapter refresh
        ASSERT_TRUE(pump_until(w(), [&] { return button_states(w()) == "1111"; }));
        click(w().freshen_dns_btn);
        n().release();
        ASSERT_TRUE(pump_until(
            w(), [&] { return button_states(w()) == "1111" && w().dns_info_list->count() == 4; }));
        // The click gives the row its selection colour. The focus is taken off afterwards so that
        // no focus ring lies among the pixels the tests measure.
        click(w().dns_info_list->item_at(1));
        w().skin().set_focus(nullptr);
        // The size the view asks for; the dummy display's 1024 x 768 would
        // give it less.
        w().skin().set_size({1200, 860});
        // As large as the view, so a control's position can be used directly as pixel coordinates
        // on the surface.
        surface = toolkit::make_surface(1200, 860);
    }
    SDL_Surface* paint() {
        w().skin().paint_all(surface.get());
        return surface.get();
    }
    // Painted first: a change just made is laid out by the paint.
    measured at(const toolkit::control* c, int inset_by = 0) {
        SDL_Surface* s = paint();
        return measure(s, inset(c->position(), inset_by));
    }
    ui& w() { return *live.window; }
    gated_notifier& n() { return *live.notifier; }
    live_window live;
    toolkit::surface_ptr surface;
};

TEST_F(window_contrast, text_of_the_log_lists_labels_and_banner) {
    std::vector<pair_check> checks;
    for (auto [what, start] :
         {std::pair{"log: info line", "信息行"}, std::pair{"log: warning line", "警告行"},
          std::pair{"log: error line", "错误行"}}) {
        // A line is measured where it is painted, so each round starts with the list at its top
        // instead of wherever logging or marking left it.
        w().log_list->set_scroll_position(0);
        const toolkit::control* line = nullptr;
        // Searched by its first characters, because the log holds other lines as well and their
        // number is no concern of this test.
        for (std::size_t i = 0; i < w().log_list->count() && line == nullptr; ++i) {
            if (w().log_list->item_at(i)->text().starts_with(start)) {
                line = w().log_list->item_at(i);
            }
        }
        ASSERT_NE(line, nullptr) << what;
        checks.push_back({what, at(line), text});
        // Marked to be copied, over the marking colour.
        const std::size_t row = static_cast<std::size_t>(line->index_in_parent());
        w().log_list->mark_rows(row, row);
        checks.push_back({std::string(what) + ", marked", at(line), text});
        w().log_list->clear_marks();
    }
    // SetUp clicked row 1, so these two show the same label on the plain and on the selected
    // background.
    toolkit::control* unselected = w().dns_info_list->item_at(0);
    toolkit::control* selected = w().dns_info_list->item_at(1);
    // Inside the rows' white frame.
    checks.push_back({"resolver row", at(unselected->find("dns_vip_label"), 2), text});
    checks.push_back({"resolver row, selected", at(selected->find("dns_vip_label"), 2), text});
    checks.push_back({"adapter row",
                      at(w().adapter_info_list->item_at(0)->find("adapter_dns_1_label"), 2), text});
    checks.push_back({"resolver list header", at(w().dns_info_list->header_row()), text});
    checks.push_back({"adapter list header", at(w().adapter_info_list->header_row()), text});
    checks.push_back({"chart legend", at(w().find("dns_chart_legend")), text});
    // A tooltip, over the cut uptime of the first resolver.
    toolkit::label* uptime = unselected->find_as<toolkit::label>("dns_uptime_label");
    // A tooltip comes up only over a cell whose text was cut. The long text is therefore set and
    // painted before the pointer moves onto the cell.
    uptime->set_text("35 ms relay through a long path");
    paint();
    const rect cell = uptime->position();
    w().skin().mouse_move({cell.left + 3, (cell.top + cell.bottom) / 2});
    {
        SDL_Surface* s = paint();
        checks.push_back({"tooltip", measure(s, inset(w().skin().tooltip_area(), 2)), text});
    }
    // Takes the tooltip away again, so that it cannot cover the controls measured next.
    w().skin().mouse_leave();
    checks.push_back(
        {"copyright line", at(w().find("log_list")->parent()->parent()->item_at(2)), text});
    checks.push_back({"version label", at(w().version_label), text});
    // The banner's lettering: the subtitle is small text, the title (46
    // pixels) and the one-click button's caption (24) large.
    checks.push_back({"banner title", at(w().find("banner_title")), large_text});
    checks.push_back({"banner subtitle", at(w().find("banner_subtitle")), text});
    checks.push_back({"one-click button caption", at(w().auto_done_btn, 8), large_text});
    expect_legible(checks);
}

TEST_F(window_contrast, operation_buttons_in_every_state_and_the_progress_bar) {
    std::vector<pair_check> checks;
    toolkit::button* b = w().freshen_dns_btn;
    // The button's position is read right below, and it is the paint that lays the window out.
    paint();
    const toolkit::point middle{(b->position().left + b->position().right) / 2,
                                (b->position().top + b->position().bottom) / 2};
    checks.push_back({"operation button", at(b, 2), text});
    w().skin().mouse_move(middle);
    checks.push_back({"operation button, under the pointer", at(b, 2), text});
    w().skin().mouse_down(middle);
    checks.push_back({"operation button, pressed", at(b, 2), text});
    // The press ends away from the button, at the window's corner, so it does not count as a
    // click; a click would start a refresh.
    w().skin().mouse_leave();
    w().skin().mouse_up({0, 0});

    // No job runs here: the bar is shown and set by hand. Its text does not depend on the
    // progress, so the same text is measured first on a wholly empty and then on a wholly filled
    // bar. On a partly filled one the second fill could be taken for the ink.
    w().job_progress_bar->set_visible(true);
    w().job_progress_bar->set_text("测速 9/36");
    w().job_progress_bar->set_progress(0, 36);
    checks.push_back({"progress bar text, empty part", at(w().job_progress_bar, 1), text});
    w().job_progress_bar->set_progress(36, 36);
    checks.push_back({"progress bar text, filled part", at(w().job_progress_bar, 1), text});
    // The filled part against the empty part, as a bar: half done, read
    // beside the text.
    w().job_progress_bar->set_text("");
    // 18 of 36 fills the left half, so a pixel near the left end is filled and one near the right
    // end is not.
    w().job_progress_bar->set_progress(18, 36);
    SDL_Surface* s = paint();
    const rect bar = w().job_progress_bar->position();
    const int y = (bar.top + bar.bottom) / 2;
    const argb done = pixel(s, bar.left + 3, y);
    const argb left_to_do = pixel(s, bar.right - 3, y);
    checks.push_back(
        {"progress bar fill", measured{left_to_do, done, contrast(done, left_to_do)}, graphic});
    expect_legible(checks);
}

// The chart: every bar and mark against the chart's white, and every note
// (drawn in its row's colour) as text.
TEST_F(window_contrast, chart_bars_marks_and_notes) {
    const toolkit::bar_chart& chart = *w().dns_chart;
    SDL_Surface* s = paint();
    std::vector<pair_check> checks;
    const std::vector<toolkit::chart_row>& rows = chart.rows();
    ASSERT_EQ(rows.size(), 4u);
    // Read close to the lower right corner, which the four rows must leave empty: this one pixel
    // is the background for all bars and marks below.
    const argb chart_white = pixel(s, chart.position().right - 2, chart.position().bottom - 2);
    // A bar is one flat colour, so a single pixel is enough and measure() is not needed.
    auto bar_check = [&](const std::string& what, argb colour) {
        measured m;
        m.background = chart_white;
        m.ink = colour;
        m.ratio = contrast(colour, chart_white);
        checks.push_back({what, m, graphic});
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const rect main = chart.main_bar_band(i);
        const rect second = chart.second_bar_band(i);
        // The colours as painted, read at the start of each bar.
        const argb thick = pixel(s, main.left + 1, (main.top + main.bottom) / 2);
        bar_check(rows[i].label + " thick bar", thick);
        // Shows that the pixel was really read from the bar, and not from the background or a
        // neighbouring bar.
        EXPECT_EQ(thick, rows[i].main_colour);
        // The thin bar is optional. Its band is read in either case, because the areas of the note
        // and the label below reach down to it.
        if (rows[i].second) {
            const argb thin = pixel(s, second.left + 1, (second.top + second.bottom) / 2);
            bar_check(rows[i].label + " thin bar", thin);
            EXPECT_EQ(thin, rows[i].second_colour);
        }
        // The marks' colours come from the row's data; where they are painted is not looked up.
        for (argb mark : rows[i].marks) {
            bar_check(rows[i].label + " mark", mark);
        }
        // Begins where the bars end, so that only the note can supply the ink. The label's area
        // likewise stops 4 pixels before the bars.
        const rect note{chart.bars_right(), main.top - 6, chart.position().right,
                        second.bottom + 6};
        checks.push_back({rows[i].label + " note", measure(s, note), text});
        const rect label{chart.position().left + 12, main.top - 6, chart.bars_left() - 4,
                         second.bottom + 6};
        checks.push_back({rows[i].label + " label", measure(s, label), text});
    }
    // With more rows than fit, the scroll bar's thumb against its track.
    const std::vector<toolkit::chart_row> many(40, rows.front());
    w().dns_chart->set_rows(many);
    s = paint();
    const rect thumb = chart.scroll_thumb();
    // An empty thumb would mean that no scroll bar was laid out, and the pixels read below would
    // belong to something else.
    ASSERT_FALSE(thumb.empty());
    const argb thumb_colour = pixel(s, thumb.left + 2, thumb.top + 2);
    // Same column as the thumb, at the track's lower end. The chart has not been scrolled, so the
    // thumb is at the top and does not reach there.
    const argb track_colour = pixel(s, thumb.left + 2, chart.scroll_bar_area().bottom - 2);
    checks.push_back({"chart scroll thumb",
                      measured{track_colour, thumb_colour, contrast(thumb_colour, track_colour)},
                      graphic});
    expect_legible(checks);
}

// The focus ring around each kind of control it can stand on: its dark outer
// line against what is around the control, or its white inner line against
// the control's own fill, whichever stands out more.
TEST_F(window_contrast, focus_ring_on_every_kind_of_control) {
    std::vector<pair_check> checks;
    const int ring = w().skin().focus_ring_pixels();
    for (toolkit::control* c : {static_cast<toolkit::control*>(w().auto_done_btn),
                                static_cast<toolkit::control*>(w().freshen_dns_btn),
                                static_cast<toolkit::control*>(w().dns_info_list),
                                static_cast<toolkit::control*>(w().log_list)}) {
        w().skin().set_focus(c);
        SDL_Surface* s = paint();
        const rect& r = c->position();
        // All pixels come from one line at half height, going inwards from the left edge: outer
        // ring, white halo, fill. With a ring 2 and a halo 1 pixel wide they would lie at left,
        // left + 2 and left + 4.
        const int y = (r.top + r.bottom) / 2;
        const argb outer = pixel(s, r.left, y);
        const argb inner = pixel(s, r.left + ring, y);
        // A control at the window's left edge has nothing beside it. The ring's own pixel is then
        // read, the outer ratio is 1 and the halo against the fill decides.
        const argb outside = pixel(s, std::max(0, r.left - 1), y);
        const argb fill = pixel(s, r.left + ring + toolkit::skin_view::focus_halo_width + 1, y);
        EXPECT_EQ(inner, toolkit::skin_view::focus_halo) << c->name();
        measured m;
        // The colours reported are those of the outer pair, even where the halo and the fill gave
        // the higher ratio.
        m.ink = outer;
        m.background = outside;
        m.ratio = std::max(contrast(outer, outside), contrast(inner, fill));
        checks.push_back({"focus ring on " + c->name(), m, graphic});
    }
    w().skin().set_focus(nullptr);
    expect_legible(checks);
}

// The box paints itself without a window, on a surface of its own size, so the areas are in the
// box's own coordinates.
TEST(message_box_contrast, caption_text_buttons_and_ring) {
    toolkit::message_box_view box("仍要把它设为网卡的DNS吗？", "确认切换",
                                  toolkit::message_icon::warning,
                                  toolkit::message_buttons::ok_cancel);
    auto s = toolkit::make_surface(box.size().width, box.size().height);
    box.paint(s.get());
    const int caption = box.caption_pixels();
    std::vector<pair_check> checks;
    checks.push_back(
        {"box caption", measure(s.get(), {4, 2, box.size().width / 2, caption - 2}), text});
    checks.push_back({"box text",
                      measure(s.get(), {64, caption + 10, box.size().width - 16, caption + 40}),
                      text});
    checks.push_back({"box 确定", measure(s.get(), inset(box.ok_area(), 3)), text});
    checks.push_back({"box 取消", measure(s.get(), inset(box.cancel_area(), 3)), text});
    // The ring is read on the cancel button, before any key or click has reached the box: the
    // pixel on its left edge against the one two pixels outside.
    const rect cancel = box.cancel_area();
    const argb ring = pixel(s.get(), cancel.left, (cancel.top + cancel.bottom) / 2);
    const argb around = pixel(s.get(), cancel.left - 2, (cancel.top + cancel.bottom) / 2);
    checks.push_back({"box focus ring", measured{around, ring, contrast(ring, around)}, graphic});
    expect_legible(checks);
}

} // namespace
