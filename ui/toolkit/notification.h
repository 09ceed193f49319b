#pragma once

#include <string_view>

namespace toolkit {

class control;

// What a control tells its window: "click" (a button), "itemclick" (a list
// element), "itemselect" (a list whose selection changed). The sender lives
// in the window's control tree; the notification lasts only for the call.
struct notification {
    std::string_view type;
    control* sender = nullptr;
};

} // namespace toolkit
