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

// Chooses the words by the locale variables and loads their catalogue. Once,
// in main, before other threads. The process locale stays C (see the
// definition for why), so numbers print "12.5" and the C library's messages
// stay English whatever the user's locale.
chosen_words start_words();

} // namespace words
