#pragma once

#include "ui/toolkit/box_layout.h"

namespace toolkit {

// The skin's `HorizontalLayout`: children from left to right.
class horizontal_layout : public box_layout {
public:
    horizontal_layout() : box_layout(direction::horizontal) {}
    std::string_view kind() const override { return "HorizontalLayout"; }
};

} // namespace toolkit
