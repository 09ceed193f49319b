#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// Where the programs find the files they ship with (the shipped resolver list).
//
// An installed program looks in ../share/vantoro/ beside its own executable,
// so that a staged install moved elsewhere and the Debian package work alike.
// A program run from the build tree has no such folder; instead the build puts
// a one-line file named build_tree_marker beside it, naming the source tree's
// data folder. Installing never copies that file, so an installed program
// cannot reach the source tree.
namespace data_files {

inline constexpr std::string_view build_tree_marker = "vantoro-data-dir";

// The path of NAME for the executable at EXECUTABLE, or nullopt when neither
// the installed folder nor a build-tree marker has it.
std::optional<std::filesystem::path> find(const std::filesystem::path& executable,
                                          std::string_view name);

// The same for the running program (its executable read from /proc/self/exe).
std::optional<std::filesystem::path> find(std::string_view name);

// The folder an installed program would read NAME from; for messages.
std::filesystem::path installed_folder(const std::filesystem::path& executable);

// The running program's executable, or an empty path when it cannot be read.
std::filesystem::path own_executable();

} // namespace data_files
