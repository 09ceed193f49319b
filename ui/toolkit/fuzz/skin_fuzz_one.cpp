#include "ui/toolkit/fuzz/skin_fuzz_one.h"

#include "ui/toolkit/skin_view.h"

#include <span>
#include <string>

bool skin_fuzz_one(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto view = toolkit::skin_view::load(std::span<const unsigned char>(data, size),
                                         "main_frame.xml", error);
    if (!view) {
        return false;
    }
    for (const std::string& name : view->resources().archive().names()) {
        if (name.size() > 4 && name.ends_with(".xml")) {
            auto built = view->build_template(name, error);
            if (built && built->can_hold_children()) {
                // Templates go into lists, so exercise that path too.
                if (auto* first_list = view->root()->find("log_list")) {
                    first_list->add(std::move(built));
                }
            }
        }
    }
    // Bounded, whatever size the file asks for.
    view->set_size({160, 120});
    auto surface = toolkit::make_surface(160, 120);
    view->paint_all(surface.get());
    return true;
}
