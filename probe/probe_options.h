#pragma once

#include <netinet/in.h>
#include <span>
#include <string>
#include <string_view>
#include <sys/socket.h>

struct probe_config;

// Reads an argument vector into `config`: element 0 is the program and is
// skipped, options and their values follow, the second-to-last element is the
// domain and the last the target (with nine elements: indices 7 and 8).
// Returns 0, or prints one message to the console and returns 1. Nothing is
// sent on the network; a host-name target is resolved through the system.
int parse_probe_options(probe_config& config, std::span<const std::string> arguments);

// Turns address text into its 4 (AF_INET) or 16 (AF_INET6) bytes at `address`,
// after the forgiving rewrites a DNS ping accepts ("010.1" is 10.0.0.1, "1" is
// ::1). Returns 0, or 1 with `error_code` set.
int normalise_address_text(std::string_view text, sa_family_t family, void* address,
                           int& error_code);

// The usage text, to the console.
void print_usage();
