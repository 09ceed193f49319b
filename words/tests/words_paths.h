#pragma once

#include <cstdlib>
#include <filesystem>

// The build's compiled catalogues and generated locales, which every test
// finds from VANTORO_BINARY_DIR (ctest sets it).
inline std::filesystem::path build_folder() {
    const char* folder = std::getenv("VANTORO_BINARY_DIR");
    return folder != nullptr ? folder : ".";
}

inline std::filesystem::path build_catalogue(const char* language) {
    return build_folder() / "locale" / language / "LC_MESSAGES" / "vantoro.mo";
}

inline std::filesystem::path test_locales() {
    return build_folder() / "test-locales";
}
