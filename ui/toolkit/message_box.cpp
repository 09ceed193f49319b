#include "ui/toolkit/message_box.h"

#include "core/utf8.h"
#include "ui/toolkit/desktop_scale.h"
#include "ui/toolkit/display_errors.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/window.h"

#include <algorithm>
#include <cmath>

namespace toolkit {
namespace {

constexpr int text_width = 300;
constexpr int margin = 16;
constexpr int icon_size = 32;
constexpr argb caption_colour = 0xFF1565A8;
constexpr argb body_colour = 0xFFFFFFFF;
constexpr argb text_colour = 0xFF3E3E42;

void paint_icon(painter& p, message_icon kind, const rect& r, double scale) {
    auto px = [scale](int length) { return static_cast<int>(std::lround(length * scale)); };
    argb colour = kind == message_icon::error     ? 0xFFC42B2B
                  : kind == message_icon::warning ? 0xFF9A6200
                                                  : 0xFF1565A8;
    if (kind == message_icon::none) {
        return;
    }
    // A filled disc with a white mark: a cross, an exclamation mark or an "i".
    const int cx = r.left + r.width() / 2;
    const int cy = r.top + r.height() / 2;
    const int radius = r.width() / 2;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            int dx = x - cx;
            int dy = y - cy;
            if (dx * dx + dy * dy <= radius * radius) {
                p.fill({x, y, x + 1, y + 1}, colour);
            }
        }
    }
    if (kind == message_icon::error) {
        const int arm = px(7);
        const int thick = px(1);
        for (int d = -arm; d <= arm; ++d) {
            p.fill({cx + d - thick, cy + d - thick, cx + d + thick + 1, cy + d + thick + 1},
                   0xFFFFFFFF);
            p.fill({cx + d - thick, cy - d - thick, cx + d + thick + 1, cy - d + thick + 1},
                   0xFFFFFFFF);
        }
    } else if (kind == message_icon::warning) {
        p.fill({cx - px(2), cy - px(10), cx + px(2), cy + px(4)}, 0xFFFFFFFF);
        p.fill({cx - px(2), cy + px(7), cx + px(2), cy + px(11)}, 0xFFFFFFFF);
    } else {
        p.fill({cx - px(2), cy - px(11), cx + px(2), cy - px(7)}, 0xFFFFFFFF);
        p.fill({cx - px(2), cy - px(4), cx + px(2), cy + px(11)}, 0xFFFFFFFF);
    }
}

} // namespace

message_box_view::message_box_view(std::string text, std::string caption, message_icon icon,
                                   message_buttons buttons, double scale_,
                                   message_box_answers answers)
    : body(std::move(text)), title(std::move(caption)), answer_texts(std::move(answers)),
      kind(icon), scale(std::clamp(scale_, 1.0, static_cast<double>(font_set::max_scale))),
      caption_px(px(caption_height)) {
    std::string ignored;
    fonts.add({0, "微软雅黑", px(13), false, true}, ignored);
    fonts.add({1, "微软雅黑", px(13), true, false}, ignored);
    const int gap = px(margin);
    lines = wrapped_lines(fonts.get(0), body, px(text_width));
    const int line_h = fonts.line_height(0) + px(4);
    const int text_h = std::max(px(icon_size), static_cast<int>(lines.size()) * line_h);
    const int width = gap * 3 + px(icon_size) + px(text_width);
    const int height = caption_px + gap * 2 + text_h + gap + px(30) + gap;
    box_size = {width, height};
    ok_button = {width - gap - px(80), height - gap - px(30), width - gap, height - gap};
    if (buttons == message_buttons::ok_cancel) {
        cancel_button = ok_button;
        ok_button = {cancel_button.left - gap / 2 - px(80), cancel_button.top,
                     cancel_button.left - gap / 2, cancel_button.bottom};
        // A question opens on the answer that changes nothing.
        focus_on_ok = false;
    }
}

int message_box_view::px(int length) const {
    return static_cast<int>(std::lround(length * scale));
}

void message_box_view::paint(SDL_Surface* target) {
    painter p(target);
    rect all{0, 0, box_size.width, box_size.height};
    p.fill(all, body_colour);
    const int gap = px(margin);
    p.fill({0, 0, box_size.width, caption_px}, caption_colour);
    p.text(render_text(fonts.get(1), title, 0xFFFFFFFF).get(),
           {gap, 0, box_size.width - gap, caption_px}, text_align::left);
    rect icon{gap, caption_px + gap, gap + px(icon_size), caption_px + gap + px(icon_size)};
    paint_icon(p, kind, icon, scale);
    const int line_h = fonts.line_height(0) + px(4);
    int y = caption_px + gap;
    for (const auto& line : lines) {
        p.text(render_text(fonts.get(0), line, text_colour).get(),
               {icon.right + gap, y, box_size.width - gap, y + line_h}, text_align::left);
        y += line_h;
    }
    argb button_colour = ok_pushed ? 0xFF0F4D85 : ok_hot ? 0xFF1F78C2 : caption_colour;
    p.fill(ok_button, button_colour);
    p.text(render_text(fonts.get(0), answer_texts.ok, 0xFFFFFFFF).get(), ok_button,
           text_align::center);
    if (!cancel_button.empty()) {
        p.fill(cancel_button, cancel_pushed ? 0xFFB0B0B0 : cancel_hot ? 0xFFE4E4E4 : 0xFFD0D0D0);
        p.text(render_text(fonts.get(0), answer_texts.cancel, text_colour).get(), cancel_button,
               text_align::center);
    }
    // The main window's ring: dark outside, a white line inside.
    const rect& focused = focus_on_ok ? ok_button : cancel_button;
    p.border(focused, focus_colour, px(2));
    p.border(
        {focused.left + px(2), focused.top + px(2), focused.right - px(2), focused.bottom - px(2)},
        0xFFFFFFFF, px(1));
    p.border(all, 0xFF9DB9D5, px(1));
}

// Moving never answers the box; it only updates the hover flags that the next repaint shows.
bool message_box_view::mouse_move(point pt) {
    ok_hot = ok_button.contains(pt);
    cancel_hot = cancel_button.contains(pt);
    return false;
}

bool message_box_view::mouse_down(point pt) {
    ok_pushed = ok_button.contains(pt);
    cancel_pushed = cancel_button.contains(pt);
    return false;
}

// A click counts only when press and release fall on the same button. Pressing 确定 and releasing
// over 取消 answers nothing and leaves the box open. The pushed flags are cleared only after both
// tests have read them.
bool message_box_view::mouse_up(point pt) {
    accepted = ok_pushed && ok_button.contains(pt);
    const bool cancelled = cancel_pushed && cancel_button.contains(pt);
    ok_pushed = false;
    cancel_pushed = false;
    return accepted || cancelled;
}

bool message_box_view::key_down(SDL_Keycode key) {
    const bool two = !cancel_button.empty();
    if (two && (key == SDLK_TAB || key == SDLK_LEFT || key == SDLK_RIGHT)) {
        focus_on_ok = !focus_on_ok;
        return false;
    }
    const bool press = key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_SPACE;
    accepted = (press && focus_on_ok) || (key == SDLK_ESCAPE && !two);
    return press || key == SDLK_ESCAPE;
}

namespace {

// `data` is the view registered with the window below. A draggable area lets the user move the
// window, which has no system title bar.
SDL_HitTestResult box_hit_test(SDL_Window*, const SDL_Point* area, void* data) {
    auto* view = static_cast<message_box_view*>(data);
    return view->in_caption({area->x, area->y}) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

} // namespace

bool message_box(window* owner, std::string_view text, std::string_view caption, message_icon icon,
                 message_buttons buttons, const message_box_answers& answers) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The box is destroyed while SDL may have just sent it a wake-up; see
    // display_errors.h.
    tolerate_events_to_closed_windows();
    if (std::string ignored; !start_video(ignored)) {
        return false;
    }
    bool confirmed = false;
    {
        // A box without an owner (a start-up failure) reads the display's
        // own word on its scale.
        const double scale =
            owner != nullptr ? owner->scale() : desktop_scale(desktop_scale_hints{}, 0);
        message_box_view view{
            std::string(text), std::string(caption), icon, buttons, scale, answers};
        std::string title(caption);
        sdl_window_ptr box(SDL_CreateWindow(
            title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, view.size().width,
            view.size().height, SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP));
        if (box) {
            if (owner != nullptr && owner->sdl_window() != nullptr) {
                SDL_SetWindowModalFor(box.get(), owner->sdl_window());
            }
            SDL_SetWindowHitTest(box.get(), &box_hit_test, &view);
            const Uint32 id = SDL_GetWindowID(box.get());
            surface_ptr canvas = make_surface(view.size().width, view.size().height);
            auto present = [&] {
                view.paint(canvas.get());
                if (SDL_Surface* screen = SDL_GetWindowSurface(box.get())) {
                    SDL_BlitSurface(canvas.get(), nullptr, screen, nullptr);
                    SDL_UpdateWindowSurface(box.get());
                }
            };
            present();
            bool answered = false;
            SDL_Event e;
            while (!answered && SDL_WaitEvent(&e) == 1) {
                bool mine = false;
                switch (e.type) {
                case SDL_MOUSEMOTION:
                    mine = e.motion.windowID == id;
                    answered = mine && view.mouse_move({e.motion.x, e.motion.y});
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    mine = e.button.windowID == id;
                    answered = mine && view.mouse_down({e.button.x, e.button.y});
                    break;
                case SDL_MOUSEBUTTONUP:
                    mine = e.button.windowID == id;
                    answered = mine && view.mouse_up({e.button.x, e.button.y});
                    break;
                case SDL_KEYDOWN:
                    mine = true;
                    answered = view.key_down(e.key.keysym.sym);
                    break;
                case SDL_WINDOWEVENT:
                    mine = e.window.windowID == id;
                    answered = mine && e.window.event == SDL_WINDOWEVENT_CLOSE;
                    break;
                case SDL_QUIT:
                    answered = true;
                    mine = true;
                    break;
                default:
                    break;
                }
                if (mine) {
                    present();
                } else if (owner != nullptr &&
                           (e.type == owner->wake_event_type() || e.type == SDL_WINDOWEVENT)) {
                    // The owner keeps its closures and its picture, not its input.
                    owner->dispatch(e);
                    owner->update_now();
                }
            }
        }
        // A box closed without an answer confirms nothing.
        confirmed = view.confirmed();
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return confirmed;
}

} // namespace toolkit
