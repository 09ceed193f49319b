#pragma once

#include "core/file_descriptor.h"

#include <string>

// A listening socket handed over by systemd (socket activation).
struct systemd_socket {
    // Invalid when none was handed over or it cannot be used.
    file_descriptor descriptor;
    // Why a handed-over socket cannot be used; empty otherwise.
    std::string problem;
};

// Takes the socket systemd passed to this process, if any: exactly one
// listening TCP socket. The LISTEN_* variables are cleared, so no child
// process inherits them.
systemd_socket take_systemd_socket();

// "127.0.0.1:8053" or "[::1]:8053" for a bound socket; empty when unknown.
std::string socket_address(int descriptor);
