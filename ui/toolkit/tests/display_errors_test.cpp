// The X error handler against a real X server (Xvfb): an event sent over a
// second connection to a window SDL has already destroyed, read back when
// that connection closes after SDL's video has stopped, the way SDL's own
// wake-up meets a window closed at shutdown.
#include "testing/child_process.h"
#include "ui/toolkit/display_errors.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

// Xlib's macros (None, Bool, ...) would break gtest's headers: after them.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

struct scenario {
    const char* name;
    // How often the handler is installed, each time before a video start.
    int installs;
    // Also a request that fails for another reason than a closed receiver.
    bool other_error;
    int exit_code;
    const char* error_output;
};

void PrintTo(const scenario& s, std::ostream* out) {
    *out << s.name;
}

class display_errors_test : public ::testing::TestWithParam<scenario> {
protected:
    static void SetUpTestSuite() {
        xvfb = std::make_unique<child_process>(std::vector<std::string>{
            "/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x240x24"});
        if (std::optional<std::string> number = xvfb->read_output_line(20s)) {
            display = ":" + *number;
        }
    }
    static void TearDownTestSuite() { xvfb.reset(); }

    static std::unique_ptr<child_process> xvfb;
    static std::string display;
};

std::unique_ptr<child_process> display_errors_test::xvfb;
std::string display_errors_test::display;

// Runs in the forked child of the death test and ends it: 0 when every error
// was taken without ending the process, 2 to 4 when the set-up failed.
[[noreturn]] void send_to_closed_window(const scenario& s) {
    for (int i = 0; i < s.installs; ++i) {
        toolkit::tolerate_events_to_closed_windows();
        // A start and stop in between, as a message box before the window does.
        if (i + 1 < s.installs) {
            SDL_InitSubSystem(SDL_INIT_VIDEO);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::_Exit(2);
    }
    Display* other = XOpenDisplay(nullptr);
    SDL_Window* window = SDL_CreateWindow("closed", 0, 0, 40, 30, SDL_WINDOW_HIDDEN);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (other == nullptr || window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
        std::_Exit(3);
    }
    const Window closed = info.info.x11.window;
    SDL_DestroyWindow(window);
    // The server has destroyed the window before it sees anything below.
    XSync(info.info.x11.display, False);

    XEvent wake{};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = closed;
    wake.xclient.format = 32;
    wake.xclient.message_type = XInternAtom(other, "VANTORO_TEST_WAKE", False);
    XSendEvent(other, closed, False, NoEventMask, &wake);
    if (s.other_error) {
        XMapWindow(other, closed);
    }
    XFlush(other);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Closing waits for the server's answers: the errors are handled here.
    XCloseDisplay(other);
    std::_Exit(0);
}

TEST_P(display_errors_test, event_to_a_closed_window) {
    ASSERT_FALSE(display.empty()) << "Xvfb did not start: " << xvfb->error_output();
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    GTEST_FLAG_SET(death_test_style, "fast");
    const scenario& s = GetParam();
    EXPECT_EXIT(send_to_closed_window(s), ::testing::ExitedWithCode(s.exit_code), s.error_output);
}

INSTANTIATE_TEST_SUITE_P(
    cases, display_errors_test,
    ::testing::Values(
        // The fault itself: without the handler Xlib's default ends the process.
        scenario{"without_handler_the_process_dies", 0, false, 1, "BadWindow.*\\n.*X_SendEvent"},
        scenario{"with_handler_it_passes", 1, false, 0, ""},
        // Installed again over itself after SDL put it back: it must not
        // pass errors on to itself.
        scenario{"installed_twice_it_passes", 2, false, 0, ""},
        scenario{"other_errors_still_reach_xlib", 1, true, 1, "X_MapWindow"},
        scenario{"other_errors_reach_xlib_after_a_second_install", 2, true, 1, "X_MapWindow"}),
    [](const ::testing::TestParamInfo<scenario>& p) { return std::string(p.param.name); });

} // namespace
