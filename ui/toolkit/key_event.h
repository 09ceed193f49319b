#pragma once

#include <SDL_events.h>
#include <SDL_keyboard.h>

namespace toolkit {

// A key press as the window received it. `modifiers` are those of the key
// event itself (not the keyboard's state when the UI thread gets round to
// it), without NumLock and CapsLock, so that a chord matches whatever the
// lock keys are.
struct key_event {
    SDL_Keycode key = SDLK_UNKNOWN;
    Uint16 modifiers = KMOD_NONE;
    bool repeat = false;

    bool ctrl() const { return (modifiers & KMOD_CTRL) != 0; }
    bool shift() const { return (modifiers & KMOD_SHIFT) != 0; }
    bool alt() const { return (modifiers & KMOD_ALT) != 0; }
};

inline key_event make_key_event(const SDL_KeyboardEvent& e) {
    return {e.keysym.sym, static_cast<Uint16>(e.keysym.mod & ~(KMOD_NUM | KMOD_CAPS)),
            e.repeat != 0};
}

} // namespace toolkit
