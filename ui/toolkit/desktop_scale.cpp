/*
 * Three sources are each reduced to a scale factor or to nothing, and the first that holds a value
 * wins. desktop_scale runs them in order of precedence and reads a later source only when the
 * earlier ones gave nothing. Whatever the source, the factor passes through the same rounding and
 * clamping.
 */
#include "ui/toolkit/desktop_scale.h"

#include "ui/toolkit/font_set.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace toolkit {
namespace {

constexpr double base_dpi = 96.0;

// Rounds first, then clamps: 1.3 becomes 5.2 quarters, so 5, so 1.25; 0.5 is raised to 1. The
// upper bound is the factor font_set::add allows for in its size limit.
std::optional<double> in_quarters(double factor) {
    if (!std::isfinite(factor) || factor <= 0) {
        return std::nullopt;
    }
    const double rounded = std::round(factor * 4) / 4;
    return std::clamp(rounded, 1.0, static_cast<double>(font_set::max_scale));
}

// The copy gives strtod the terminating null that a view does not promise. Trailing blanks and a
// carriage return pass, other trailing text does not: "96 " is 96, "96dpi" is nothing.
std::optional<double> positive_number(std::string_view text) {
    std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end == copy.c_str() || value <= 0 || !std::isfinite(value)) {
        return std::nullopt;
    }
    while (*end == ' ' || *end == '\t' || *end == '\r') {
        ++end;
    }
    return *end == '\0' ? std::optional<double>(value) : std::nullopt;
}

} // namespace

std::optional<double> scale_from_gdk(std::string_view value) {
    const std::optional<double> factor = positive_number(value);
    // GTK takes only whole factors here.
    if (!factor || *factor != std::floor(*factor)) {
        return std::nullopt;
    }
    return in_quarters(*factor);
}

std::optional<double> scale_from_xft_dpi(std::string_view resources) {
    constexpr std::string_view key = "Xft.dpi:";
    std::size_t at = 0;
    while (at < resources.size()) {
        std::size_t end = resources.find('\n', at);
        if (end == std::string_view::npos) {
            end = resources.size();
        }
        std::string_view line = resources.substr(at, end - at);
        // Matches only at the very start of a line, so an entry commented out with a leading '!'
        // is passed over.
        if (line.starts_with(key)) {
            line.remove_prefix(key.size());
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
                line.remove_prefix(1);
            }
            if (const std::optional<double> dpi = positive_number(line)) {
                return in_quarters(*dpi / base_dpi);
            }
            // The first matching line decides; an unusable value ends the search.
            return std::nullopt;
        }
        at = end + 1;
    }
    return std::nullopt;
}

// For example 160 DPI is 1.67, which rounds to 1.75; 143 gives nothing.
std::optional<double> scale_from_display_dpi(float dpi) {
    if (!std::isfinite(dpi) || dpi < 1.5 * base_dpi) {
        return std::nullopt;
    }
    return in_quarters(dpi / base_dpi);
}

double choose_scale(std::optional<double> gdk, std::optional<double> xft,
                    std::optional<double> display) {
    if (gdk) {
        return *gdk;
    }
    if (xft) {
        return *xft;
    }
    return display.value_or(1.0);
}

double desktop_scale(const desktop_scale_hints& hints, int display) {
    std::optional<double> gdk;
    if (hints.gdk_scale) {
        gdk = scale_from_gdk(*hints.gdk_scale);
    }
    std::optional<double> xft;
    if (!gdk) {
        xft = scale_from_xft_dpi(x_resources());
    }
    std::optional<double> physical;
    float diagonal = 0;
    // SDL returns 0 on success; on failure `physical` stays empty and the result is 1.
    if (!gdk && !xft && SDL_GetDisplayDPI(display, &diagonal, nullptr, nullptr) == 0) {
        physical = scale_from_display_dpi(diagonal);
    }
    return choose_scale(gdk, xft, physical);
}

} // namespace toolkit
