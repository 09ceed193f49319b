#pragma once

#include <functional>
#include <signal.h>
#include <thread>

// Runs `on_resize` on a thread of its own after each change of the
// terminal's size (SIGWINCH), until destroyed. The signal handler only
// writes a byte to a pipe; the thread reads it and calls back, so the
// callback may lock and write as it likes. One watch at a time per process.
class resize_watch {
public:
    explicit resize_watch(std::function<void()> on_resize);
    ~resize_watch();
    resize_watch(const resize_watch&) = delete;
    resize_watch& operator=(const resize_watch&) = delete;

    // False when the pipe or the handler could not be set up: sizes then
    // change unseen until the next redraw.
    bool watching() const { return watcher.joinable(); }

private:
    void run();

    std::function<void()> callback;
    int pipe_ends[2] = {-1, -1};
    struct sigaction previous {};
    std::thread watcher;
};
