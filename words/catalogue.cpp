#include "words/catalogue.h"

#include <fstream>
#include <iterator>
#include <system_error>

#ifndef VANTORO_LOCALE_FROM_BIN
#error "the build names the locale folder relative to the programs' folder"
#endif

namespace words {
namespace {

bool is_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::filesystem::path in_folder(const std::filesystem::path& locale_folder, language spoken) {
    return locale_folder / std::string(catalogue_folder(spoken)) / "LC_MESSAGES" /
           std::string(catalogue_file_name);
}

} // namespace

const catalogue& catalogue::seed() {
    static const catalogue none;
    return none;
}

const char* catalogue::tr(const char* msgid) const {
    if (const auto found = texts.find(msgid); found != texts.end()) {
        return found->second.c_str();
    }
    return msgid;
}

std::string catalogue::tr(std::string_view msgid) const {
    if (const auto found = texts.find(std::string(msgid)); found != texts.end()) {
        return found->second;
    }
    return std::string(msgid);
}

bool catalogue::translates(std::string_view msgid) const {
    return texts.contains(std::string(msgid));
}

std::filesystem::path find_catalogue(const std::filesystem::path& executable, language spoken) {
    if (spoken == language::seed || executable.empty()) {
        return {};
    }
    const auto folder = executable.parent_path();
    if (auto installed = in_folder((folder / VANTORO_LOCALE_FROM_BIN).lexically_normal(), spoken);
        is_file(installed)) {
        return installed;
    }
    std::ifstream marker(folder / build_tree_locale_marker);
    std::string build_folder;
    if (marker && std::getline(marker, build_folder) && !build_folder.empty()) {
        if (auto built = in_folder(build_folder, spoken); is_file(built)) {
            return built;
        }
    }
    return {};
}

catalogue load_catalogue(const std::filesystem::path& path, std::string& problem) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        problem = path.string() + ": cannot be opened";
        return {};
    }
    std::string bytes;
    // One byte past the limit is enough to know the file is too big.
    bytes.resize(max_catalogue_bytes + 1);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (file.bad()) {
        problem = path.string() + ": cannot be read";
        return {};
    }
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    std::string why;
    auto texts = read_compiled_catalogue(bytes, why);
    if (!texts) {
        problem = path.string() + ": " + why;
        return {};
    }
    return catalogue(std::move(*texts));
}

} // namespace words
