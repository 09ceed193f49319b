#include "words/language.h"

namespace words {
namespace {

// The language part of a locale name: what comes before its territory,
// codeset or modifier ("zh" of "zh_CN.UTF-8@pinyin").
std::string_view language_part(std::string_view name) {
    return name.substr(0, name.find_first_of("_.@"));
}

} // namespace

language language_of_locale(const char* lc_all, const char* lc_messages, const char* lang) {
    std::string_view name;
    for (const char* value : {lc_all, lc_messages, lang}) {
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    const std::string_view part = language_part(name);
    if (part.empty() || part == "C" || part == "POSIX" || part == "zh") {
        return language::seed;
    }
    return language::english;
}

std::string_view catalogue_folder(language spoken) {
    switch (spoken) {
    case language::seed:
        return {};
    case language::english:
        return "en";
    }
    return {};
}

} // namespace words
