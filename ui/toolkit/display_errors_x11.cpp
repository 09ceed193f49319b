// The X11 error handler; CMake picks this file when X11 is there.
#include "ui/toolkit/display_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <atomic>
#include <mutex>

namespace toolkit {
namespace {

std::mutex install_mutex;
// Xlib calls the handler on whichever thread reads the error.
std::atomic<XErrorHandler> next_handler{nullptr};

int handle_x_error(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) {
        // The receiver is gone; the event had no one left to reach.
        return 0;
    }
    return next_handler.load()(display, error);
}

} // namespace

void tolerate_events_to_closed_windows() {
    std::lock_guard lock(install_mutex);
    XErrorHandler previous = XSetErrorHandler(&handle_x_error);
    if (previous == nullptr) {
        // Xlib's own default (reports the error and ends the process):
        // installing "no handler" puts it back, and the next call returns it.
        XSetErrorHandler(nullptr);
        previous = XSetErrorHandler(&handle_x_error);
    }
    // Installed again over ourselves: keep the one errors are passed on to.
    if (previous != &handle_x_error) {
        next_handler.store(previous);
    }
}

} // namespace toolkit
