#include "ui/export_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The value of XDG_DOCUMENTS_DIR in a user-dirs.dirs file, with "$HOME"
// expanded; empty when the file has none that can be used.
std::string documents_from_user_dirs(const fs::path& file, const std::string& home) {
    // A missing file needs no check of its own: the loop reads no lines and the result stays
    // empty.
    std::ifstream in(file);
    std::string line;
    std::string found;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        if (!line.starts_with(key)) {
            continue;
        }
        std::string value = line.substr(key.size());
        // The size test comes first because a lone quote is both front and back, and size() - 2
        // would then wrap around.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
            continue;
        }
        value = value.substr(1, value.size() - 2);
        // Dropping the five characters of $HOME keeps the slash: "$HOME/Docs" with home /home/u
        // becomes /home/u/Docs.
        if (value.starts_with("$HOME")) {
            found = home + value.substr(5);
        } else if (value.starts_with("/")) {
            // There is no break, so the last usable line wins, and an unusable one after it leaves
            // `found` as it was.
            found = value;
        }
    }
    return found;
}

} // namespace

fs::path documents_folder(const std::string& home, const std::string& config_home,
                          const std::string& documents_variable) {
    // A relative value counts as unset and falls through to the file.
    if (documents_variable.starts_with("/")) {
        return documents_variable;
    }
    const fs::path config =
        config_home.starts_with("/") ? fs::path(config_home) : fs::path(home) / ".config";
    if (std::string from_file = documents_from_user_dirs(config / "user-dirs.dirs", home);
        !from_file.empty()) {
        return from_file;
    }
    return fs::path(home) / "Documents";
}

fs::path documents_folder(const settings::values& settings) {
    std::string home = settings.home;
    if (home.empty()) {
        if (const passwd* user = getpwuid(getuid())) {
            home = user->pw_dir;
        }
    }
    return documents_folder(home, settings.config_home, settings.documents_dir);
}

std::optional<fs::path> write_new_file(const fs::path& folder, const std::string& stem,
                                       const std::string& extension, const std::string& text,
                                       std::string& error) {
    std::error_code made;
    fs::create_directories(folder, made);
    if (made) {
        error = folder.string() + ": " + made.message();
        return std::nullopt;
    }
    // Bounded: a folder with this many files of one second is not a folder
    // anyone exports into.
    for (int n = 1; n <= 1000; ++n) {
        const fs::path path = folder / (stem + (n == 1 ? "" : "-" + std::to_string(n)) + extension);
        // O_EXCL: a name taken between our look and our write is not ours.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            error = path.string() + ": " + std::strerror(errno);
            return std::nullopt;
        }
        // A file cut short (a full disk, a quota) is worse than none: it
        // reads as a whole export. The name is ours since O_EXCL, so it goes.
        const auto give_up = [&](int failure) {
            error = path.string() + ": " + std::strerror(failure);
            ::unlink(path.c_str());
            return std::nullopt;
        };
        std::size_t written = 0;
        while (written < text.size()) {
            const ssize_t n_written = ::write(fd, text.data() + written, text.size() - written);
            if (n_written < 0 && errno == EINTR) {
                continue;
            }
            if (n_written <= 0) {
                const int failure = n_written < 0 ? errno : ENOSPC;
                ::close(fd);
                return give_up(failure);
            }
            written += static_cast<std::size_t>(n_written);
        }
        if (::close(fd) != 0) {
            return give_up(errno);
        }
        return path;
    }
    error = folder.string() + ": no free name for " + stem + extension;
    return std::nullopt;
}
