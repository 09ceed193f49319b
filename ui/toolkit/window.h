#pragma once

#include "ui/toolkit/closure_queue.h"
#include "ui/toolkit/desktop_scale.h"
#include "ui/toolkit/key_event.h"
#include "ui/toolkit/notification.h"
#include "ui/toolkit/sdl_handles.h"
#include "ui/toolkit/skin_view.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace toolkit {

// Starts SDL's video subsystem on a display server (X11 or Wayland), never
// on the off-screen or dummy driver unless SDL_VIDEODRIVER names one. False
// with "cannot start the video subsystem: ..." in `error`.
bool start_video(std::string& error);

// A borderless top-level window drawn from a skin file. Derive from it and
// override the hooks; everything runs on the thread that called `create`
// (the UI thread), except `post`, which any thread may call.
//
// Life of a window: `create` (loads the skin, makes the hidden window, calls
// `on_window_ready`), `show`, `run` until `quit`. The caption area of the
// skin drags the window; the skin's minimum and maximum sizes hold.
class window {
public:
    window();
    virtual ~window();
    window(const window&) = delete;
    window& operator=(const window&) = delete;

    // What the desktop says about its scale; before `create`, which draws the
    // skin that much larger (see desktop_scale.h).
    void set_scale_hints(desktop_scale_hints hints) { scale_hints = std::move(hints); }
    // The scale the window was created at (1 before `create`).
    double scale() const;

    // Loads `skin_file` from the zip and creates the window at the skin's
    // size, hidden and centred, never larger than the display's usable area.
    // It is resizable where the skin's minimum and maximum sizes differ. A
    // display is a display server (X11 or Wayland): SDL's off-screen and
    // dummy drivers are used only when SDL_VIDEODRIVER asks for them. False
    // with an error naming the file and the fault when the skin is broken or
    // no window can be made; without a display the error starts with
    // "cannot start the video subsystem".
    bool create(std::span<const unsigned char> skin_zip, std::string_view skin_file,
                std::string_view title, std::string& error);
    // The skin's texts in the user's language (see skin_view::load); before
    // `create`.
    void translate_skin_texts(skin_resources::text_translation translate) {
        skin_translation = std::move(translate);
    }

    // Controls of the window's skin, by name; null when there is none.
    control* find(std::string_view name) const { return view->find(name); }
    template <typename T> T* find_as(std::string_view name) const {
        return dynamic_cast<T*>(find(name));
    }
    // A new control from another layout file of the same zip, such as a list
    // element template; the caller adds it to a list. Null with an error.
    std::unique_ptr<control> build_template(std::string_view file, std::string& error);

    // The client size; kept within the size limits (at first the skin's
    // minimum and maximum) and the display's usable area. The window keeps
    // its position.
    void set_client_size(int width, int height);
    // New limits for the size, in pixels on the screen; a maximum of 0 is
    // none. The window is resizable while the two differ.
    void set_size_limits(extent minimum, extent maximum);
    // The display's usable area (without panels), in screen pixels; empty
    // when the display does not say.
    rect usable_area() const;
    // Moves the window into the usable area where it reaches past it.
    void keep_on_screen();
    extent client_size() const;
    point position() const;
    void centre();
    // The icon that task bars and window lists show: an image of the skin,
    // as an image attribute names it. False with an error naming the file.
    bool set_icon(std::string_view image, std::string& error);
    // The window's class for the desktop (see window_class.h). Before `show`.
    void set_class(std::string_view instance, std::string_view program_class);
    void show();
    void minimise();
    // Asks the window to close: calls `on_close`.
    void close();
    // Ends `run` with this code after the current event.
    void quit(int exit_code);
    // Whether `quit` has been called: the window is going away.
    bool quit_requested() const { return quit_called; }

    // Runs the event loop until `quit`; returns its code. Blocks while
    // nothing happens (no polling).
    int run();

    // Any thread: runs `work` on the UI thread, after everything posted
    // before it. Never drops a closure and never waits for the UI thread.
    // Closures still queued when the loop ends are not run.
    void post(std::function<void()> work);

    // Lays out and paints what changed and shows it now, without waiting
    // for the loop to go idle.
    void update_now();

    skin_view& skin() { return *view; }
    SDL_Window* sdl_window() const { return handle.get(); }
    // Runs the closures and handles an event for a nested loop (the message
    // box keeps the window's closures running while it is open).
    void dispatch(const SDL_Event& event);
    Uint32 wake_event_type() const { return wake_type; }

protected:
    // Called once from `create` when the controls exist.
    virtual void on_window_ready() {}
    // Every notification of the skin's controls. The default sends "click"
    // to `on_click` and "itemclick" to `on_item_click`.
    virtual void on_notify(const notification& n);
    virtual void on_click(const notification&) {}
    virtual void on_item_click(const notification&) {}
    // A key went down in this window; called before the focus handling
    // (see skin_view::key_down) takes Tab, and Return, Space and the arrows
    // for the focused control. Escape has no meaning of its own.
    virtual void on_key_down(const key_event&) {}
    // Sees every event before the window handles it; true means handled.
    virtual bool filter_event(const SDL_Event&) { return false; }
    // The user or `close` asked to close. The default ends the loop with 0.
    virtual void on_close() { quit(0); }

private:
    static SDL_HitTestResult hit_test(SDL_Window* w, const SDL_Point* area, void* data);
    SDL_HitTestResult resize_edge(point p) const;
    extent within_limits(extent size) const;
    void apply_size_limits();
    void handle_event(const SDL_Event& event);
    void resize_canvas(int width, int height);
    void present();

    desktop_scale_hints scale_hints;
    extent min_limit;
    extent max_limit;
    bool video_started = false;
    skin_resources::text_translation skin_translation;
    std::unique_ptr<skin_view> view;
    sdl_window_ptr handle;
    surface_ptr canvas;
    Uint32 wake_type = 0;
    Uint32 window_id = 0;
    closure_queue closures;
    bool running = false;
    bool quit_called = false;
    int exit_code = 0;
};

} // namespace toolkit
