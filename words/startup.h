#pragma once

#include "words/catalogue.h"

#include <string>

namespace words {

// What a front end speaks, chosen once at start.
struct chosen_words {
    language spoken = language::seed;
    catalogue texts;
    // Empty, or why the catalogue of `spoken` could not be used (the program
    // then speaks the seed's texts); the front end shows it, in English.
    std::string problem;
};

// Sets the process locale from the environment and chooses the words by it.
// For the main thread at start, before any other thread exists: setlocale
// is not safe beside running threads. Numbers keep the C locale's form, so
// that the tables, CSV and JSON print "12.5" whatever the user's locale, and
// the C library's messages (strerror) stay in the C locale's English.
chosen_words start_words();

} // namespace words
