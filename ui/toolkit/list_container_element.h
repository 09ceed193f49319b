#pragma once

#include "ui/toolkit/box_layout.h"

namespace toolkit {

// The skin's `ListContainerElement`: one row of a list, holding controls
// from top to bottom. A click on it (or on a label inside it) sends
// "itemclick" with the element as sender and then selects it in its list.
class list_container_element : public box_layout {
public:
    list_container_element() : box_layout(direction::vertical) {}
    std::string_view kind() const override { return "ListContainerElement"; }
    bool interactive() const override { return enabled(); }
    void clicked() override;
};

} // namespace toolkit
