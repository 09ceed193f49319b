#pragma once

#include "ui/toolkit/label.h"

#include <cstddef>

namespace toolkit {

// The skin's `ProgressBar`: a bar filled from the left by the part of the
// work that is done, with a line of text over it ("测速 12/40"). Without a
// total (a step that cannot be counted) it shows the text over an empty
// bar. The unfilled part is the control's background (`bkcolor`); the filled
// part is `forecolor`.
class progress_bar : public label {
public:
    progress_bar();
    std::string_view kind() const override { return "ProgressBar"; }
    attribute_result set_attribute(std::string_view name, std::string_view value,
                                   skin_resources& resources, std::string& error) override;

    argb fore_color() const { return fore; }
    void set_fore_color(argb c);

    // `done` of `total`; a `done` past the total fills the bar and no more.
    void set_progress(std::size_t done, std::size_t total);
    std::size_t done() const { return done_count; }
    std::size_t total() const { return total_count; }
    // The filled width for a bar `bar_width` pixels wide.
    int filled_width(int bar_width) const;

protected:
    void paint_content(painter& p, skin_resources& resources) override;

private:
    argb fore = 0xFF1A86D2;
    std::size_t done_count = 0;
    std::size_t total_count = 0;
};

} // namespace toolkit
