#pragma once

#include "words/compiled_catalogue.h"
#include "words/language.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace words {

// The words one front end speaks: the seed's texts are the keys, and a
// catalogue maps them to another language. An empty catalogue speaks the
// seed's texts exactly, so C, POSIX, no locale and Chinese need no file.
//
// Built once in main before any other thread starts and only read after
// that, so any thread may look texts up at once.
class catalogue {
public:
    catalogue() = default;
    explicit catalogue(translations texts_) : texts(std::move(texts_)) {}

    // An empty catalogue that lives as long as the process: the seed's texts.
    static const catalogue& seed();

    // The text for the seed's MSGID: its translation, or MSGID itself when
    // the catalogue has none. The result lives as long as the catalogue. A
    // printf format keeps its conversions (msgfmt --check compares them), so
    // the compiler checks a call's arguments against the seed's literal.
    const char* tr(const char* msgid) const __attribute__((format_arg(2)));

    // The same for a text that is not a literal of the program (a skin's).
    std::string tr(std::string_view msgid) const;

    // Whether MSGID has a translation here; for tests that every text does.
    bool translates(std::string_view msgid) const;

private:
    translations texts;
};

// Where the catalogue of SPOKEN lies for the program at EXECUTABLE: an
// installed program reads share/locale/<lang>/LC_MESSAGES/vantoro.mo beside
// its bin/ folder; a program in the build tree reads the build's compiled
// catalogues, named by the marker file the build puts beside it (installing
// never copies that file). Empty when neither has it.
std::filesystem::path find_catalogue(const std::filesystem::path& executable, language spoken);

// Reads the catalogue file at PATH. On failure returns an empty catalogue
// (the seed's texts) and sets `problem` to a line that names the file.
catalogue load_catalogue(const std::filesystem::path& path, std::string& problem);

// The file name of every catalogue, and the build-tree marker's.
inline constexpr std::string_view catalogue_file_name = "vantoro.mo";
inline constexpr std::string_view build_tree_locale_marker = "vantoro-locale-dir";

} // namespace words
