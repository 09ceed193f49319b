// Draws one list row the way the window draws it, for the Xvfb checks: the
// window at 1200 x 860 with the professional view shown (the lists with
// their column titles) and the row added,
// and writes the row's pixels (in window coordinates) to a PNG whose other
// pixels are transparent.
//
// usage: window-row-ink OUT.png log TEXT ARGB
//        window-row-ink OUT.png dns VIP UPTIME PING [ROWS]
//        window-row-ink OUT.png adapter DESCRIPTION DNS_1 DNS_2 [ROWS]
// With ROWS, the list holds that many copies of the row (a list that
// scrolls is narrower) and only the first one is written.
#include "ui/skin/skin_zip.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/list.h"
#include "ui/toolkit/sdl_handles.h"
#include "ui/toolkit/skin_view.h"

#include <SDL_image.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr int width = 1200;
constexpr int height = 860;

toolkit::surface_ptr paint(toolkit::skin_view& view) {
    auto surface = toolkit::make_surface(width, height);
    view.layout();
    view.paint_all(surface.get());
    return surface;
}

void set_label(toolkit::control& row, const char* name, const char* text) {
    if (auto* l = row.find_as<toolkit::label>(name)) {
        l->set_text(text);
    }
}

// Adds the row (ROWS times) and returns where the first one is, once laid
// out; null on a bad command line.
toolkit::control* add_rows(toolkit::skin_view& view, int argc, char** argv, std::string& error) {
    const std::string kind = argv[2];
    if (kind == "log" && argc == 5) {
        auto line = std::make_unique<toolkit::label>();
        line->set_text_color(static_cast<toolkit::argb>(std::strtoul(argv[4], nullptr, 0)));
        line->set_text(argv[3]);
        return view.find_as<toolkit::list>("log_list")->add(std::move(line));
    }
    if ((kind == "dns" || kind == "adapter") && (argc == 6 || argc == 7)) {
        const bool dns = kind == "dns";
        const int rows = argc == 7 ? std::atoi(argv[6]) : 1;
        auto* list = view.find_as<toolkit::list>(dns ? "dns_info_list" : "adapter_info_list");
        toolkit::control* first = nullptr;
        for (int i = 0; i < rows; ++i) {
            auto row =
                view.build_template(dns ? "dns_info_item.xml" : "adapter_info_item.xml", error);
            if (!row) {
                return nullptr;
            }
            set_label(*row, dns ? "dns_vip_label" : "adapter_description_label", argv[3]);
            set_label(*row, dns ? "dns_uptime_label" : "adapter_dns_1_label", argv[4]);
            set_label(*row, dns ? "dns_ping_t_ms_label" : "adapter_dns_2_label", argv[5]);
            toolkit::control* added = list->add(std::move(row));
            first = first ? first : added;
        }
        return first;
    }
    error = "usage: window-row-ink OUT.png log TEXT ARGB | dns VIP UPTIME PING [ROWS] | "
            "adapter DESCRIPTION DNS_1 DNS_2 [ROWS]";
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: window-row-ink OUT.png log|dns|adapter ...\n");
        return 64;
    }
    std::string error;
    auto view = toolkit::skin_view::load(skin_zip(), "main_frame.xml", error);
    if (!view) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    view->set_size({width, height});
    view->find("professional_view")->set_visible(true);
    for (const char* name : {"log_list", "dns_info_list", "adapter_info_list"}) {
        view->find_as<toolkit::list>(name)->set_header_height(1);
    }
    for (auto [name, file] : {std::pair{"dns_info_list", "dns_info_header.xml"},
                              std::pair{"adapter_info_list", "adapter_info_header.xml"}}) {
        auto titles = view->build_template(file, error);
        if (!titles) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        view->find_as<toolkit::list>(name)->set_header(std::move(titles));
    }
    const toolkit::control* first = add_rows(*view, argc, argv, error);
    if (first == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 64;
    }
    const auto after = paint(*view);
    const toolkit::rect area = first->position();

    auto ink = toolkit::make_surface(width, height);
    for (int y = 0; y < height; ++y) {
        const auto* new_row = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(after->pixels) + y * after->pitch);
        auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(ink->pixels) + y * ink->pitch);
        for (int x = 0; x < width; ++x) {
            const bool in_row =
                x >= area.left && x < area.right && y >= area.top && y < area.bottom;
            out[x] = in_row ? (new_row[x] | 0xFF000000u) : 0u;
        }
    }
    if (IMG_SavePNG(ink.get(), argv[1]) != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], IMG_GetError());
        return 1;
    }
    return 0;
}
