#pragma once

#include "core/result_code.h"
#include "words/catalogue.h"

namespace words {

// The seed's Chinese message of a code (UTF-8), and its key in the
// catalogues. A value outside the table gets a fixed "unknown" text instead
// of reading past it.
const char* seed_result_text(result_code code);

// The message of CODE in the catalogue's language: what the window's red
// lines and the CLI's failure lines put in their brackets. The seed's text
// of a code is its catalogue key.
const char* result_text(const catalogue& texts, result_code code);

} // namespace words
