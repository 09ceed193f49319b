#pragma once

#include "ui/toolkit/control.h"

namespace toolkit {

// Places visible children one after another along one direction. A child
// with a fixed size along that direction gets it; the children without one
// share what is left in equal parts, the last taking the odd pixels. Across
// the direction a child gets its fixed size or the whole breadth.
class box_layout : public control {
public:
    enum class direction { vertical, horizontal };
    explicit box_layout(direction d) : axis(d) {}

    bool can_hold_children() const override { return true; }
    void arrange(const rect& area, skin_resources& resources) override;
    // Inside a list: the sum of the children's fixed heights (vertical) or
    // the largest of them (horizontal), when the box has no height of its own.
    int preferred_height(skin_resources& resources) const override;

private:
    direction axis;
};

} // namespace toolkit
