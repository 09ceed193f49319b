#include "cli/resize_watch.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The pipe's write end, read by the handler.
std::atomic<int> wake_end = -1;

constexpr char resized = 'r';
constexpr char quit = 'q';

extern "C" void note_resize(int) {
    const int saved = errno;
    const int descriptor = wake_end.load();
    if (descriptor >= 0) {
        // Non-blocking: a full pipe already holds a wake-up.
        [[maybe_unused]] const auto written = ::write(descriptor, &resized, 1);
    }
    errno = saved;
}

} // namespace

resize_watch::resize_watch(std::function<void()> on_resize) : callback(std::move(on_resize)) {
    if (::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_ends[0] = pipe_ends[1] = -1;
        return;
    }
    wake_end.store(pipe_ends[1]);
    struct sigaction action {};
    action.sa_handler = note_resize;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGWINCH, &action, &previous) != 0) {
        wake_end.store(-1);
        return;
    }
    watcher = std::thread([this] { run(); });
}

resize_watch::~resize_watch() {
    if (watcher.joinable()) {
        ::sigaction(SIGWINCH, &previous, nullptr);
        // A blocking write: the quit byte must arrive even behind wake-ups.
        const int flags = ::fcntl(pipe_ends[1], F_GETFL);
        ::fcntl(pipe_ends[1], F_SETFL, flags & ~O_NONBLOCK);
        while (::write(pipe_ends[1], &quit, 1) < 0 && errno == EINTR) {
        }
        watcher.join();
    }
    wake_end.store(-1);
    for (const int end : pipe_ends) {
        if (end >= 0) {
            ::close(end);
        }
    }
}

void resize_watch::run() {
    for (;;) {
        pollfd ready{pipe_ends[0], POLLIN, 0};
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR) {
            return;
        }
        char bytes[64];
        const auto got = ::read(pipe_ends[0], bytes, sizeof bytes);
        if (got <= 0) {
            continue;
        }
        bool resize = false;
        for (ssize_t i = 0; i < got; ++i) {
            if (bytes[i] == quit) {
                return;
            }
            resize = true;
        }
        // Several resizes in a row are drawn once, at the size they ended at.
        if (resize) {
            callback();
        }
    }
}
