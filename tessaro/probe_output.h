#pragma once

#include <cstdio>

struct probe_config;

// The console of tessaro's runs: the standard error stream unless a test
// points it elsewhere. A run copies it into `probe_config::console` when it
// starts, or keeps the caller's own choice there. Set it before runs start,
// not during one. The measurement core prints nothing.
std::FILE* probe_console();
void set_probe_console(std::FILE* stream);

// A message for the process's console, outside any run (the usage text).
void probe_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A message for the run's console only. Runs on several threads should not
// share a console: a line may be written in pieces.
void probe_print(const probe_config& config, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// A line for the run's console and, when one is open, the result file.
void probe_print_both(const probe_config& config, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
