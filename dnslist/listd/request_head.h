#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// One HTTP/1.x request head as the list service needs it: the method, the
// path and whether the connection may carry another request afterwards.
struct request_head {
    enum class state {
        // No blank line yet: read more (unless the head is already too long).
        incomplete,
        complete,
        // Not a request this service can answer; answer `status` and close.
        malformed,
    };
    state outcome = state::incomplete;
    // Bytes the head takes at the start of the buffer, blank line included.
    std::size_t length = 0;
    std::string method;
    // The target without its query.
    std::string path;
    bool keep_alive = false;
    // With malformed: 400, 431 (head too long), 501 (a body) or 505.
    int status = 0;
};

// Reads the head at the start of `buffer`. A head longer than `max_length`
// is malformed (431) even before its end has arrived. A request that announces
// a body is refused: the service's one resource takes none, and skipping one
// would be a second framing to get right.
request_head parse_request_head(std::string_view buffer, std::size_t max_length);
