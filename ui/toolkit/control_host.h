#pragma once

#include "ui/toolkit/geometry.h"
#include "ui/toolkit/notification.h"

#include <memory>
#include <string>
#include <string_view>

namespace toolkit {

class control;

// What a control tree needs from the view that shows it. Controls reach it
// through their root; a tree without a host (a template being filled before
// it is added to a list) simply records nothing.
class control_host {
public:
    virtual ~control_host() = default;
    // Sizes or visibility changed: lay the tree out before the next paint.
    virtual void request_layout() = 0;
    // This part of the view needs painting; an empty rectangle means all.
    virtual void request_paint(const rect& area) = 0;
    // `subtree` and its descendants are about to be destroyed.
    virtual void forget(const control* subtree) = 0;
    virtual void notify(const notification& n) = 0;
    // A free control from another layout file of the same skin, such as the
    // row template of a list. Null with an error naming the file.
    virtual std::unique_ptr<control> build_template(std::string_view file, std::string& error) = 0;
};

} // namespace toolkit
