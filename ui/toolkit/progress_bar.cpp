/*
 * Keeps a pair of counts and draws their ratio as a filled strip under centred text. The setters
 * store a new value and ask for a repaint only when it differs from the old one. No pixel width is
 * stored: each paint derives it again from the counts, so it follows a resize by itself.
 * Attributes other than the fill colour fall through to the label.
 */
#include "ui/toolkit/progress_bar.h"

#include "ui/toolkit/skin_resources.h"

#include <algorithm>

namespace toolkit {

progress_bar::progress_bar() {
    set_align(text_align::center);
}

attribute_result progress_bar::set_attribute(std::string_view name, std::string_view value,
                                             skin_resources& resources, std::string& error) {
    if (name == "forecolor") {
        auto c = parse_colour(value);
        if (!c) {
            error = "bad colour '" + std::string(value) + "'";
            return attribute_result::bad_value;
        }
        set_fore_color(*c);
        return attribute_result::applied;
    }
    return label::set_attribute(name, value, resources, error);
}

void progress_bar::set_fore_color(argb c) {
    if (c != fore) {
        fore = c;
        invalidate();
    }
}

void progress_bar::set_progress(std::size_t done, std::size_t total) {
    if (done != done_count || total != total_count) {
        done_count = done;
        total_count = total;
        invalidate();
    }
}

int progress_bar::filled_width(int bar_width) const {
    if (total_count == 0 || bar_width <= 0) {
        return 0;
    }
    // Capping first keeps the result within the bar: on a 200 pixel bar, 12 of 40 gives 60 and 50
    // of 40 gives 200.
    const std::size_t done = std::min(done_count, total_count);
    // In 64 bits: a width times a count of resolvers cannot overflow.
    return static_cast<int>(static_cast<unsigned long long>(bar_width) * done / total_count);
}

void progress_bar::paint_content(painter& p, skin_resources& resources) {
    const rect& r = position();
    // The background and border were painted by the control itself; the fill
    // goes inside the border.
    const rect inner{r.left + border_size(), r.top + border_size(), r.right - border_size(),
                     r.bottom - border_size()};
    // Filled before the text is drawn, so that the text lies on top.
    p.fill({inner.left, inner.top, inner.left + filled_width(inner.width()), inner.bottom}, fore);
    paint_text(p, resources, current_text_color());
}

} // namespace toolkit
