/*
 * Move-only owner of a descriptor: moving hands it over and leaves -1 behind, so the emptied
 * source closes nothing.
 */
#pragma once

#include <unistd.h>

// Owns one socket descriptor and closes it on every path out of a request.
class socket_handle {
public:
    socket_handle() = default;
    explicit socket_handle(int descriptor) : fd(descriptor) {}
    socket_handle(const socket_handle&) = delete;
    socket_handle& operator=(const socket_handle&) = delete;
    socket_handle(socket_handle&& other) noexcept : fd(other.fd) { other.fd = -1; }
    socket_handle& operator=(socket_handle&& other) noexcept {
        // Without this check a self-move would close the descriptor and leave the handle empty.
        if (this != &other) {
            close_now();
            fd = other.fd;
            other.fd = -1;
        }
        return *this;
    }
    ~socket_handle() { close_now(); }

    int get() const { return fd; }
    // Zero is a valid descriptor, so only negative values mean empty.
    bool valid() const { return fd >= 0; }

private:
    void close_now() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    int fd = -1;
};
