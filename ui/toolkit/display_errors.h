#pragma once

namespace toolkit {

// Call before every start of SDL's video subsystem (it saves the X error
// handler it finds there and puts it back when it stops).
//
// SDL wakes a thread blocked in SDL_WaitEvent by sending an X event to one
// of the shown windows over a second X connection of its own. Nothing orders
// that connection against the one the windows are destroyed on: the server
// may destroy a window first and then refuse the wake-up with BadWindow,
// which Xlib's default handler reports only when SDL closes that connection,
// by ending the process with status 1. The wake-up was meant for a loop that
// no longer waits on that window, so this lets exactly that error (BadWindow
// on a SendEvent: the receiver went away) pass and hands every other error
// to the handler that was there before. Without X11 it does nothing.
void tolerate_events_to_closed_windows();

} // namespace toolkit
