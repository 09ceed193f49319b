#pragma once

#include "ui/toolkit/box_layout.h"

namespace toolkit {

// The skin's `VerticalLayout`: children from top to bottom.
class vertical_layout : public box_layout {
public:
    vertical_layout() : box_layout(direction::vertical) {}
    std::string_view kind() const override { return "VerticalLayout"; }
};

} // namespace toolkit
