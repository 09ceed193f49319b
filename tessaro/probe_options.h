#pragma once

#include "tessaro/probe_address.h"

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

// Reads `text` as the target, exactly as the last element of the vector is
// read: an address literal, or a host name resolved through the system.
// Returns 0, or prints one message to the run's console and returns 1.
int parse_probe_target(probe_config& config, const std::string& text);

// The usage text, to the process's console.
void print_usage();
