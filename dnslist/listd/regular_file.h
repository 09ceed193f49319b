#pragma once

#include <cstddef>
#include <string>

// The bytes of a file the service is told to read at start. Only a regular
// file is read: a FIFO, a device or a directory is refused instead of opened
// for reading, so that no path given on the command line can make start-up
// wait for a writer, a pass-phrase or the end of an endless stream.
struct regular_file {
    enum class state { read, cannot_open, not_regular, too_long, cannot_read };
    state outcome = state::read;
    std::string bytes;
    // With cannot_open and cannot_read: the system's reason.
    std::string reason;

    // "cannot open it: No such file or directory", "it is not a regular file",
    // ...; `too_long` names what the cap is for.
    std::string problem(const std::string& too_long) const;
};

// Reads at most `max_bytes`; a longer file is too_long without being read
// whole.
regular_file read_regular_file(const std::string& path, std::size_t max_bytes);
