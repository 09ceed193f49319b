#include "words/startup.h"

#include "core/data_files.h"

#include <clocale>
#include <cstdlib>

namespace words {

chosen_words start_words() {
    // A locale that is not generated here makes this fail and leaves C in
    // force; the language below comes from the variables, so that changes
    // nothing of what is said.
    std::setlocale(LC_ALL, "");
    // Numbers keep their point for the tables, CSV and JSON. The C library's
    // own messages (strerror, inside the details the lower layers keep) stay
    // as they always were, in English: our catalogue is the one source of
    // translated words, and a Chinese line stays byte for byte what it was.
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_MESSAGES, "C");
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
