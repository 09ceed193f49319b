#include "ui/toolkit/fuzz/skin_fuzz_one.h"

#include "ui/toolkit/skin_view.h"
#include "ui/toolkit/tests/zip_writer.h"

#include <span>
#include <string>

bool skin_fuzz_one(const std::uint8_t* data, std::size_t size) {
    // Input that is no zip is taken as the main layout file itself, so that
    // the fuzzer reaches the XML builder without first having to forge
    // checksums.
    std::vector<unsigned char> wrapped;
    std::span<const unsigned char> zip(data, size);
    if (size < 2 || data[0] != 'P' || data[1] != 'K') {
        wrapped =
            make_zip({{"main_frame.xml", std::string(reinterpret_cast<const char*>(data), size)}});
        zip = wrapped;
    }
    std::string error;
    auto view = toolkit::skin_view::load(zip, "main_frame.xml", error);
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
