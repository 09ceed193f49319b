#pragma once

#include "ui/toolkit/control.h"
#include "ui/toolkit/geometry.h"

#include <memory>
#include <string>
#include <string_view>

namespace toolkit {

class skin_resources;

// The attributes of a layout file's `Window` element.
struct window_attributes {
    extent size;
    extent min_size;
    extent max_size;
    extent round_corner;
    // The part of the window that drags it; a right or bottom edge of 0
    // stands for the window's own edge.
    rect caption;
};

// Makes an empty control for a skin element name, or null for an unknown one.
std::unique_ptr<control> make_control(std::string_view element);

// Builds the control tree of one layout file of the skin. The file's root is
// a `Window` element; its `Font` and `Default` children go into `resources`,
// its attributes into `window` (when given), and its one control element
// becomes the returned root. An unknown element or attribute, a bad value or
// broken XML gives null and an error that names the file and the culprit.
std::unique_ptr<control> build_skin_file(skin_resources& resources, std::string_view file,
                                         window_attributes* window, std::string& error);

} // namespace toolkit
