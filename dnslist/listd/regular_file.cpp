#include "dnslist/listd/regular_file.h"

#include "core/file_descriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string regular_file::problem(const std::string& too_long) const {
    switch (outcome) {
    case state::read:
        return {};
    case state::cannot_open:
        return "cannot open it: " + reason;
    case state::not_regular:
        return "it is not a regular file";
    case state::too_long:
        return too_long;
    case state::cannot_read:
        return "cannot read it: " + reason;
    }
    return {};
}

regular_file read_regular_file(const std::string& path, std::size_t max_bytes) {
    regular_file file;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer before fstat could tell what it is. A regular file ignores it.
    const file_descriptor descriptor(
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!descriptor.valid()) {
        file.outcome = regular_file::state::cannot_open;
        file.reason = std::strerror(errno);
        return file;
    }
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        file.outcome = regular_file::state::not_regular;
        return file;
    }
    if (static_cast<std::size_t>(status.st_size) > max_bytes) {
        file.outcome = regular_file::state::too_long;
        return file;
    }
    // The file may grow after fstat: read one byte past the cap at most.
    file.bytes.resize(max_bytes + 1);
    std::size_t filled = 0;
    while (filled < file.bytes.size()) {
        const ssize_t got =
            ::read(descriptor.get(), file.bytes.data() + filled, file.bytes.size() - filled);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            file.outcome = regular_file::state::cannot_read;
            file.reason = std::strerror(errno);
            file.bytes.clear();
            return file;
        }
        filled += static_cast<std::size_t>(got);
    }
    if (filled > max_bytes) {
        file.outcome = regular_file::state::too_long;
        file.bytes.clear();
        return file;
    }
    file.bytes.resize(filled);
    return file;
}
