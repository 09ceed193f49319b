#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

// What one wait for a datagram brought.
struct datagram_wait_result {
    enum class kind {
        datagram,  // `length` bytes are in the buffer
        timed_out, // the deadline passed first
        woken,     // the wake descriptor became readable first
        failed,    // poll or recv failed: `error` holds errno
    };
    kind what = kind::timed_out;
    std::size_t length = 0;      // the bytes kept in the buffer
    std::size_t full_length = 0; // the datagram's own length, longer when it was cut
    int error = 0;
    // failed: the error came from the receive, where the kernel hands on an
    // ICMP error for the socket, not from the poll.
    bool from_receive = false;
};

// Waits for one datagram on `socket` until `deadline`, in one poll of the
// socket together with `wake_descriptor` (-1: none), and receives it into
// `buffer` right away. The wake descriptor is looked at first, so a stop is
// never hidden behind a queued datagram. A signal that interrupts the poll
// resumes it for the time that is left.
datagram_wait_result await_datagram(int socket, std::span<std::uint8_t> buffer,
                                    std::chrono::steady_clock::time_point deadline,
                                    int wake_descriptor);
