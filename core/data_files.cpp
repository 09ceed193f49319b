/*
 * Turns a shipped file's name into a full path by trying the installed folder first, then the
 * folder a build-tree marker names; failures come back as nullopt or an empty path.
 */
#include "core/data_files.h"

#include <fstream>
#include <string>
#include <system_error>

namespace data_files {

namespace {

bool is_file(const std::filesystem::path& path) {
    // The error_code overload keeps an unreadable or missing path from throwing; it simply counts
    // as no file.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The folder named by a build tree's marker beside the executable, if any.
std::optional<std::filesystem::path> build_tree_folder(const std::filesystem::path& executable) {
    std::ifstream marker(executable.parent_path() / build_tree_marker);
    std::string folder;
    if (!marker || !std::getline(marker, folder) || folder.empty()) {
        return std::nullopt;
    }
    return std::filesystem::path(folder);
}

} // namespace

// Normalising works on the text alone, so the folder need not exist: /opt/v/bin/tool gives
// /opt/v/share/vantoro.
std::filesystem::path installed_folder(const std::filesystem::path& executable) {
    return (executable.parent_path() / ".." / "share" / "vantoro").lexically_normal();
}

std::optional<std::filesystem::path> find(const std::filesystem::path& executable,
                                          std::string_view name) {
    // Without an executable the folders would become relative to the working directory;
    // own_executable() returns an empty path on failure and ends here.
    if (executable.empty() || name.empty()) {
        return std::nullopt;
    }
    const auto installed = installed_folder(executable) / name;
    if (is_file(installed)) {
        return installed;
    }
    if (const auto folder = build_tree_folder(executable)) {
        const auto in_sources = *folder / name;
        if (is_file(in_sources)) {
            return in_sources;
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find(std::string_view name) {
    return find(own_executable(), name);
}

std::filesystem::path own_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

} // namespace data_files
