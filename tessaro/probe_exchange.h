#pragma once

#include <sys/socket.h>

struct probe_config;

enum class exchange_outcome {
    finished, // counted or lost
    failed,   // in a way that must end the run; its message is printed
    stopped,  // a stop request ended the wait for the answer or the pause
};

// One request of a run: a new socket to `target`, the query, the timed wait
// for its answer, one line about it, the statistics and the pause before the
// next request (none after the last of a counted run).
exchange_outcome probe_exchange(probe_config& config, const sockaddr_storage& target,
                                bool last_request);
