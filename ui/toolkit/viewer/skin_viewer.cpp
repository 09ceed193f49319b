// skin-viewer: shows one layout file of the built-in skin in a window, to
// check the skin by eye, and serves the window tests and benchmarks.
//
//   skin-viewer [file.xml] [--screenshot out.png] [--show name] [--size WxH]
//               [--quit-after-first-frame]
//   skin-viewer --message TEXT [--screenshot out.png]
//
// The second form shows the toolkit's error message box with TEXT (caption
// "错误") and prints "answered" once it is closed.
//
// Clicks are printed as "click <name>" and "itemclick <name>" lines on
// standard output; "exit_btn" closes with code 0, "min_btn" minimises, and
// Ctrl+F5 shows or hides "professional_view" as the product window does.
#include "ui/skin/skin_zip.h"
#include "ui/toolkit/message_box.h"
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
            // As the product shows it: beside the log, in a window that grows.
            bool show = !panel->visible();
            panel->set_visible(show);
            if (show) {
                set_size_limits({1160, 560}, {});
                set_client_size(1200, 860);
                keep_on_screen();
            } else {
                set_size_limits({600, 500}, {600, 0});
                set_client_size(600, 500);
            }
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

int message(const std::string& text, const std::string& out) {
    if (!out.empty()) {
        toolkit::message_box_view box(text, "错误", toolkit::message_icon::error);
        auto surface = toolkit::make_surface(box.size().width, box.size().height);
        box.paint(surface.get());
        return IMG_SavePNG(surface.get(), out.c_str()) == 0 ? 0 : 1;
    }
    toolkit::message_box(nullptr, text, "错误", toolkit::message_icon::error);
    std::printf("answered\n");
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string file = "main_frame.xml";
    std::string shot;
    std::string show;
    toolkit::extent size;
    bool quit_after_first_frame = false;
    bool message_mode = false;
    std::string message_text;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--screenshot" && i + 1 < argc) {
            shot = argv[++i];
        } else if (arg == "--show" && i + 1 < argc) {
            show = argv[++i];
        } else if (arg == "--size" && i + 1 < argc) {
            std::sscanf(argv[++i], "%dx%d", &size.width, &size.height);
        } else if (arg == "--message" && i + 1 < argc) {
            message_mode = true;
            message_text = argv[++i];
        } else if (arg == "--quit-after-first-frame") {
            quit_after_first_frame = true;
        } else if (!arg.empty() && arg[0] != '-') {
            file = arg;
        } else {
            std::fprintf(stderr, "usage: skin-viewer [file.xml] [--screenshot out.png] "
                                 "[--show name] [--size WxH] [--quit-after-first-frame]\n"
                                 "       skin-viewer --message TEXT [--screenshot out.png]\n");
            return 2;
        }
    }
    if (message_mode) {
        return message(message_text, shot);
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
