#pragma once

#include <span>
#include <string>

struct probe_config;

// One run of the engine over `current_probe_config()`: reset, read the
// arguments, check the target, banner, the requests one after another, the
// statistics. Returns 0 when the run ended normally, whatever the answers,
// and 1 when it stopped on an error (its message printed, no statistics).
// Blocks the caller for the whole run; one run at a time.
int probe_main(std::span<const std::string> arguments);

// The packet and time statistics of `config`, to the console and the result file.
void print_statistics(const probe_config& config);
