#pragma once

#include <unistd.h>

// Owns one file descriptor (a socket, a file, an eventfd) and closes it on
// every path out; the project's one owner of descriptors.
class file_descriptor {
public:
    file_descriptor() = default;
    explicit file_descriptor(int descriptor) : fd(descriptor) {}
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    file_descriptor(file_descriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
    file_descriptor& operator=(file_descriptor&& other) noexcept {
        if (this != &other) {
            close_now();
            fd = other.fd;
            other.fd = -1;
        }
        return *this;
    }
    ~file_descriptor() { close_now(); }

    int get() const { return fd; }
    bool valid() const { return fd >= 0; }
    // Hands the descriptor to an owner outside this class (a library that
    // closes it itself); this object then owns nothing.
    int release() {
        const int released = fd;
        fd = -1;
        return released;
    }

private:
    void close_now() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    int fd = -1;
};
