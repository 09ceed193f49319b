#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

// How much larger than the skin's own pixels a window is drawn, from what the
// desktop says, in this order: `GDK_SCALE` (a whole factor, as GTK takes
// it), the X resource `Xft.dpi` (96 is 1), and the display's own DPI as SDL
// reads it (only from 144 DPI up: many ordinary screens report 100 to 130,
// and nobody scales those). Scales are rounded to quarters, at least 1 and
// at most 4; nothing said is 1, the skin as drawn.

// What the process was told; `main` reads it from the environment.
struct desktop_scale_hints {
    std::optional<std::string> gdk_scale;
};

// After SDL's video subsystem has started. `display` is SDL's display index.
double desktop_scale(const desktop_scale_hints& hints, int display);

// The pieces, for tests. Each is empty when its source says nothing usable.
std::optional<double> scale_from_gdk(std::string_view value);
// `resources` is the text of the X resource database (RESOURCE_MANAGER).
std::optional<double> scale_from_xft_dpi(std::string_view resources);
std::optional<double> scale_from_display_dpi(float dpi);
double choose_scale(std::optional<double> gdk, std::optional<double> xft,
                    std::optional<double> display);

// The X resource database of the display SDL uses, or "" where there is none
// (another display server, no resources set). Chosen in CMakeLists.txt.
std::string x_resources();

} // namespace toolkit
