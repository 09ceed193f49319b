#include "words/startup.h"

#include "core/data_files.h"

#include <cstdlib>

namespace words {

chosen_words start_words() {
    // The process keeps the C locale: every text is UTF-8 in std::string and
    // nothing here needs the user's character classes, while each category
    // that setlocale(LC_ALL, "") would change alters what we print: LC_NUMERIC
    // puts a comma into the tables, CSV and JSON ("12,5"), LC_MESSAGES turns
    // strerror inside the kept details Chinese under zh_CN (a seed line would
    // no longer be byte for byte what it was), and LC_CTYPE changes how SDL
    // encodes the window's X11 title (UTF8_STRING in place of STRING, which
    // tools that find windows by name no longer match). The variables are
    // read here in setlocale's own order instead.
    chosen_words chosen;
    chosen.spoken =
        language_of_locale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    if (chosen.spoken == language::seed) {
        return chosen;
    }
    const auto executable = data_files::own_executable();
    const auto path = find_catalogue(executable, chosen.spoken);
    if (path.empty()) {
        chosen.problem = "no " + std::string(catalogue_folder(chosen.spoken)) +
                         " catalogue beside " + executable.string() +
                         " (looked in " VANTORO_LOCALE_FROM_BIN "); messages stay in Chinese";
        return chosen;
    }
    chosen.texts = load_catalogue(path, chosen.problem);
    if (!chosen.problem.empty()) {
        chosen.problem += "; messages stay in Chinese";
    }
    return chosen;
}

} // namespace words
