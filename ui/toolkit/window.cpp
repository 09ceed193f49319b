#include "ui/toolkit/window.h"

#include "ui/toolkit/display_errors.h"
#include "ui/toolkit/window_class.h"
#include "ui/toolkit/window_shape.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace toolkit {
namespace {

// How long the UI thread runs posted closures before it reads input again:
// a click waits at most about this long behind a flood of log lines.
constexpr std::chrono::milliseconds closure_slice{4};

Uint32 register_wake_event() {
    // One event type for every window of the process; the window id tells
    // them apart.
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}

} // namespace

// A display is a display server. Without one SDL would fall back to its
// off-screen driver and run a window nobody sees; those drivers stay for
// whoever names them in SDL_VIDEODRIVER, as the headless tests do.
bool start_video(std::string& error) {
    // Wayland only where a compositor is named: its client library otherwise
    // complains on stderr about a runtime folder before SDL gives up.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    SDL_SetHint(SDL_HINT_VIDEODRIVER,
                wayland != nullptr && *wayland != '\0' ? "x11,wayland" : "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start the video subsystem: ") + SDL_GetError();
        return false;
    }
    return true;
}

window::window()
    : closures(
          [this] {
              if (wake_type == 0 || wake_type == static_cast<Uint32>(-1)) {
                  return false;
              }
              SDL_Event wake{};
              wake.type = wake_type;
              wake.user.windowID = window_id;
              return SDL_PushEvent(&wake) == 1;
          },
          closure_slice) {}

window::~window() {
    view.reset();
    canvas.reset();
    handle.reset();
    if (video_started) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

bool window::create(std::span<const unsigned char> skin_zip, std::string_view skin_file,
                    std::string_view title, std::string& error) {
    // The software path must not load the GL stack: it costs start-up time
    // and tens of megabytes for nothing.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Opening the X input method parses the locale's whole compose table, a
    // third of the start-up work, for text entry this toolkit does not have.
    // A user's own choice still wins.
    setenv("XCOMPOSEFILE", "/dev/null", 0);
    // SDL's wake-ups can reach a window just destroyed; see display_errors.h.
    tolerate_events_to_closed_windows();
    if (!start_video(error)) {
        return false;
    }
    video_started = true;
    view = skin_view::load(skin_zip, skin_file, error, desktop_scale(scale_hints, 0),
                           skin_translation);
    if (!view) {
        return false;
    }
    const window_attributes& a = view->attributes();
    extent size = a.size;
    if (size.width <= 0 || size.height <= 0) {
        size = {view->resources().scaled(400), view->resources().scaled(300)};
    }
    min_limit = a.min_size;
    max_limit = a.max_size;
    size = within_limits(size);
    const bool resizable = min_limit != max_limit;
    std::string caption(title);
    handle.reset(SDL_CreateWindow(
        caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
        SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN | (resizable ? SDL_WINDOW_RESIZABLE : 0)));
    if (!handle) {
        error = std::string("cannot create the window: ") + SDL_GetError();
        return false;
    }
    window_id = SDL_GetWindowID(handle.get());
    wake_type = register_wake_event();
    apply_size_limits();
    SDL_SetWindowHitTest(handle.get(), &window::hit_test, this);
    resize_canvas(size.width, size.height);
    view->on_notify = [this](const notification& n) { on_notify(n); };
    on_window_ready();
    return true;
}

std::unique_ptr<control> window::build_template(std::string_view file, std::string& error) {
    return view->build_template(file, error);
}

double window::scale() const {
    return view ? view->resources().scale() : 1.0;
}

rect window::usable_area() const {
    const int display = handle ? std::max(0, SDL_GetWindowDisplayIndex(handle.get())) : 0;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
        return {};
    }
    return {usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
}

extent window::within_limits(extent size) const {
    size.width = std::max(size.width, min_limit.width);
    size.height = std::max(size.height, min_limit.height);
    if (max_limit.width > 0) {
        size.width = std::min(size.width, max_limit.width);
    }
    if (max_limit.height > 0) {
        size.height = std::min(size.height, max_limit.height);
    }
    // A window larger than the screen hides what is beyond the edge; a
    // skin's minimum does not outweigh that.
    if (const rect usable = usable_area(); !usable.empty()) {
        size.width = std::min(size.width, usable.width());
        size.height = std::min(size.height, usable.height());
    }
    return size;
}

void window::apply_size_limits() {
    extent least = min_limit;
    if (const rect usable = usable_area(); !usable.empty()) {
        least.width = std::min(least.width, usable.width());
        least.height = std::min(least.height, usable.height());
    }
    // SDL takes no 0 for a side without a maximum, and refuses a minimum
    // above the maximum in force (and the other way round): the old maximum
    // is lifted before the new minimum goes in.
    constexpr int unbounded = 16384;
    SDL_SetWindowMaximumSize(handle.get(), unbounded, unbounded);
    if (least.width > 0 && least.height > 0) {
        SDL_SetWindowMinimumSize(handle.get(), least.width, least.height);
    }
    SDL_SetWindowMaximumSize(handle.get(), max_limit.width > 0 ? max_limit.width : unbounded,
                             max_limit.height > 0 ? max_limit.height : unbounded);
    SDL_SetWindowResizable(handle.get(), min_limit != max_limit ? SDL_TRUE : SDL_FALSE);
}

void window::set_size_limits(extent minimum, extent maximum) {
    min_limit = minimum;
    max_limit = maximum;
    if (handle) {
        apply_size_limits();
    }
}

void window::keep_on_screen() {
    const rect usable = usable_area();
    if (usable.empty()) {
        return;
    }
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    SDL_GetWindowPosition(handle.get(), &x, &y);
    SDL_GetWindowSize(handle.get(), &w, &h);
    const int nx = std::max(usable.left, std::min(x, usable.right - w));
    const int ny = std::max(usable.top, std::min(y, usable.bottom - h));
    if (nx != x || ny != y) {
        SDL_SetWindowPosition(handle.get(), nx, ny);
    }
}

void window::set_client_size(int width, int height) {
    const extent size = within_limits({width, height});
    width = size.width;
    height = size.height;
    SDL_SetWindowSize(handle.get(), width, height);
    // Lay out for the new size at once, so that what the caller does next
    // already sees it; the size event that follows changes nothing more.
    resize_canvas(width, height);
}

extent window::client_size() const {
    return view->size();
}

point window::position() const {
    point p;
    SDL_GetWindowPosition(handle.get(), &p.x, &p.y);
    return p;
}

void window::centre() {
    SDL_SetWindowPosition(handle.get(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

bool window::set_icon(std::string_view image, std::string& error) {
    const std::optional<image_description> description = parse_image_description(image, error);
    if (!description || description->empty()) {
        if (error.empty()) {
            error = "no icon image named";
        }
        return false;
    }
    SDL_Surface* surface = view->resources().images().get(*description, error);
    if (surface == nullptr) {
        return false;
    }
    SDL_SetWindowIcon(handle.get(), surface);
    return true;
}

void window::set_class(std::string_view instance, std::string_view program_class) {
    set_window_class(handle.get(), instance, program_class);
}

void window::show() {
    SDL_ShowWindow(handle.get());
    SDL_RaiseWindow(handle.get());
}

void window::minimise() {
    SDL_MinimizeWindow(handle.get());
}

void window::close() {
    on_close();
}

void window::quit(int code) {
    running = false;
    quit_called = true;
    exit_code = code;
}

void window::post(std::function<void()> work) {
    closures.post(std::move(work));
}

void window::on_notify(const notification& n) {
    if (n.type == "click") {
        on_click(n);
    } else if (n.type == "itemclick") {
        on_item_click(n);
    }
}

SDL_HitTestResult window::hit_test(SDL_Window*, const SDL_Point* area, void* data) {
    auto* self = static_cast<window*>(data);
    const point p{area->x, area->y};
    if (const SDL_HitTestResult edge = self->resize_edge(p); edge != SDL_HITTEST_NORMAL) {
        return edge;
    }
    return self->view->in_caption(p) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

SDL_HitTestResult window::resize_edge(point p) const {
    // A borderless window has no frame to grab: its outermost pixels are one.
    const int grip = view->resources().scaled(4);
    const extent size = view->size();
    const bool left = p.x < grip;
    const bool right = p.x >= size.width - grip;
    const bool top = p.y < grip;
    const bool bottom = p.y >= size.height - grip;
    const bool wide = min_limit.width != max_limit.width;
    const bool tall = min_limit.height != max_limit.height;
    if (!wide && !tall) {
        return SDL_HITTEST_NORMAL;
    }
    if (wide && tall) {
        if (top && left) {
            return SDL_HITTEST_RESIZE_TOPLEFT;
        }
        if (top && right) {
            return SDL_HITTEST_RESIZE_TOPRIGHT;
        }
        if (bottom && left) {
            return SDL_HITTEST_RESIZE_BOTTOMLEFT;
        }
        if (bottom && right) {
            return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
        }
    }
    if (wide && left) {
        return SDL_HITTEST_RESIZE_LEFT;
    }
    if (wide && right) {
        return SDL_HITTEST_RESIZE_RIGHT;
    }
    if (tall && top) {
        return SDL_HITTEST_RESIZE_TOP;
    }
    if (tall && bottom) {
        return SDL_HITTEST_RESIZE_BOTTOM;
    }
    return SDL_HITTEST_NORMAL;
}

void window::resize_canvas(int width, int height) {
    if (!canvas || canvas->w != width || canvas->h != height) {
        canvas = make_surface(width, height);
        set_round_corners(handle.get(), {width, height}, view->attributes().round_corner);
    }
    view->set_size({width, height});
}

void window::present() {
    rect area = view->paint(canvas.get());
    if (area.empty()) {
        return;
    }
    SDL_Surface* screen = SDL_GetWindowSurface(handle.get());
    if (screen == nullptr) {
        return;
    }
    SDL_Rect r{area.left, area.top, area.width(), area.height()};
    SDL_SetSurfaceBlendMode(canvas.get(), SDL_BLENDMODE_NONE);
    SDL_BlitSurface(canvas.get(), &r, screen, &r);
    SDL_UpdateWindowSurfaceRects(handle.get(), &r, 1);
}

void window::update_now() {
    present();
}

void window::dispatch(const SDL_Event& event) {
    handle_event(event);
}

void window::handle_event(const SDL_Event& event) {
    if (filter_event(event)) {
        return;
    }
    if (event.type == wake_type) {
        // Another window's wake-up is not for this queue.
        if (event.user.windowID == window_id) {
            closures.run_pending();
        }
        return;
    }
    switch (event.type) {
    case SDL_QUIT:
        on_close();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != window_id) {
            break;
        }
        switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            resize_canvas(event.window.data1, event.window.data2);
            view->request_paint({});
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            view->request_paint({});
            break;
        case SDL_WINDOWEVENT_LEAVE:
            view->mouse_leave();
            break;
        case SDL_WINDOWEVENT_CLOSE:
            on_close();
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.windowID == window_id) {
            view->mouse_move({event.motion.x, event.motion.y});
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.windowID == window_id && event.button.button == SDL_BUTTON_LEFT) {
            view->mouse_down({event.button.x, event.button.y});
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.windowID == window_id && event.button.button == SDL_BUTTON_LEFT) {
            view->mouse_up({event.button.x, event.button.y});
        }
        break;
    case SDL_MOUSEWHEEL:
        if (event.wheel.windowID == window_id) {
            int x = 0;
            int y = 0;
            SDL_GetMouseState(&x, &y);
            view->mouse_wheel({x, y}, event.wheel.y);
        }
        break;
    case SDL_KEYDOWN:
        if (event.key.windowID == window_id) {
            key_event key = make_key_event(event.key);
            on_key_down(key);
            // Without a window manager nobody else turns Alt+F4 into a close.
            if (key.key == SDLK_F4 && key.alt()) {
                on_close();
            } else if (!quit_called) {
                // Tab moves the focus; the focused control takes its keys.
                view->key_down(key);
            }
        }
        break;
    default:
        break;
    }
}

int window::run() {
    running = true;
    while (running) {
        // Closures whose wake-up could not be queued (posted before the
        // window existed, or into a full event queue) run here. The others
        // wait for their wake-up, so that they keep their place among the
        // events queued before them.
        if (closures.stranded()) {
            closures.run_pending();
        }
        if (!running) {
            break;
        }
        present();
        SDL_Event event;
        if (SDL_WaitEvent(&event) == 0) {
            break;
        }
        handle_event(event);
        while (running && SDL_PollEvent(&event) == 1) {
            handle_event(event);
        }
    }
    return exit_code;
}

} // namespace toolkit
