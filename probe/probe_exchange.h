#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <sys/socket.h>

struct probe_config;

// One request of a run: a new socket to `target`, the query, the timed wait
// for its answer, one line about it, the statistics and the pause before the
// next request (none after the last of a counted run). Returns 0 when the
// request is finished, counted or lost, and 1 when it failed in a way that
// must stop the run (its message is printed).
int probe_exchange(probe_config& config, const sockaddr_storage& target, bool last_request);

// Whether an answer of `length` bytes matches the query whose header is
// `sent_header`: same ID, a question, and with EDNS an OPT record at the end.
bool answer_passes_check(const probe_config& config, std::span<const std::uint8_t> answer,
                         std::span<const std::uint8_t> sent_header);
