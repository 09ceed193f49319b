// skin-viewer: shows one layout file of the built-in skin in a window, to
// check the skin by eye, and serves the window tests and benchmarks.
//
//   skin-viewer [file.xml] [--screenshot out.png] [--show name] [--size WxH]
//               [--quit-after-first-frame]
//
// Clicks are printed as "click <name>" and "itemclick <name>" lines on
// standard output; "exit_btn" closes with code 0, "min_btn" minimises, and
// Ctrl+F5 shows or hides "professional_view" as the product window does.
#include "ui/skin/skin_zip.h"
#include "ui/toolkit/window.h"

#include <SDL_image.h>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

class viewer_window final : public toolkit::window {
protected:
    void on_click(const toolkit::notification& n) override {
        std::printf("click %s\n", n.sender->name().c_str());
        std::fflush(stdout);
        if (n.sender->name() == "exit_btn") {
            close();
        } else if (n.sender->name() == "min_btn") {
            minimise();
        }
    }
    void on_item_click(const toolkit::notification& n) override {
        std::printf("itemclick %d\n", n.sender->index_in_parent());
        std::fflush(stdout);
    }
    void on_key_down(const toolkit::key_event& key) override {
        toolkit::control* panel = find("professional_view");
        if (key.key == SDLK_F5 && key.ctrl() && panel != nullptr) {
            bool show = !panel->visible();
            set_client_size(600, show ? 800 : 500);
            panel->set_visible(show);
        }
    }
};

int screenshot(const std::string& file, const std::string& out, const std::string& show,
               toolkit::extent size) {
    std::string error;
    auto view = toolkit::skin_view::load(skin_zip(), file, error);
    if (!view) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!show.empty()) {
        if (toolkit::control* c = view->find(show)) {
            c->set_visible(true);
        }
    }
    if (size.width > 0) {
        view->set_size(size);
    }
    if (view->size().width <= 0) {
        view->set_size({600, 100});
    }
    auto surface = toolkit::make_surface(view->size().width, view->size().height);
    view->paint_all(surface.get());
    if (IMG_SavePNG(surface.get(), out.c_str()) != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", out.c_str(), IMG_GetError());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string file = "main_frame.xml";
    std::string shot;
    std::string show;
    toolkit::extent size;
    bool quit_after_first_frame = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--screenshot" && i + 1 < argc) {
            shot = argv[++i];
        } else if (arg == "--show" && i + 1 < argc) {
            show = argv[++i];
        } else if (arg == "--size" && i + 1 < argc) {
            std::sscanf(argv[++i], "%dx%d", &size.width, &size.height);
        } else if (arg == "--quit-after-first-frame") {
            quit_after_first_frame = true;
        } else if (!arg.empty() && arg[0] != '-') {
            file = arg;
        } else {
            std::fprintf(stderr, "usage: skin-viewer [file.xml] [--screenshot out.png] "
                                 "[--show name] [--size WxH] [--quit-after-first-frame]\n");
            return 2;
        }
    }
    if (!shot.empty()) {
        return screenshot(file, shot, show, size);
    }
    viewer_window w;
    std::string error;
    if (!w.create(skin_zip(), file, "skin-viewer " + file, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (w.skin().attributes().size.width <= 0) {
        w.set_client_size(600, 100);
    }
    w.show();
    // Runs once the first frame is on the screen.
    w.post([&w, quit_after_first_frame] {
        std::printf("ready\n");
        std::fflush(stdout);
        if (quit_after_first_frame) {
            w.quit(0);
        }
    });
    return w.run();
}
