#pragma once

#include <cstdio>

struct probe_config;

// Where the engine's console text goes. It is the standard error stream unless
// a caller (a test, a benchmark) points it elsewhere; the result file of -of is
// separate and lives in `probe_config::output_file`.
std::FILE* probe_console();
void set_probe_console(std::FILE* stream);

// A message for the console only.
void probe_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A line for the console and, when one is open, the result file.
void probe_print_both(const probe_config& config, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
