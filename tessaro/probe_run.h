#pragma once

#include <span>
#include <string>

struct probe_config;

// The console program's run: a fresh configuration on the process's console
// and timing, with the console's stop keys, then `run_probe`. Returns 0 when
// the run ended normally, whatever the answers, and 1 when it stopped on an
// error (its message printed, no statistics). Blocks the caller for the run.
int probe_main(std::span<const std::string> arguments);

// One run over `config`, which the caller made fresh and may have given a
// console, a timing and a stop flag: read the arguments, then `run_requests`.
// Returns as `probe_main` does.
int run_probe(probe_config& config, std::span<const std::string> arguments);

// The part of a run after its settings are known: check the target, complete
// the query, open the result file, banner, the requests one after another,
// the statistics. A stop request ends it early with the statistics so far
// (`config.stopped` then tells). Returns 0, or 1 after printing why it could
// not run.
int run_requests(probe_config& config);

// Whether the run has been asked to stop. Answers any pending Ctrl-Break with
// the statistics first. Called between requests, before every wait and
// whenever the wake descriptor ends one, on the run's own thread.
bool run_should_stop(const probe_config& config);

// The packet and time statistics of `config`, to its console and result file.
void print_statistics(const probe_config& config);
