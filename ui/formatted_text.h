#pragma once

#include <string>

// A printf format and its arguments as one text; with the catalogue's
// `tr`, the compiler still checks the arguments against the seed's literal.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
