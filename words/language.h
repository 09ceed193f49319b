#pragma once

#include <string_view>

namespace words {

// The two languages the program speaks. `seed` is the Chinese the program
// was first written in: its texts are the catalogue's keys, so it needs no
// catalogue at all. Every other language is a compiled catalogue.
enum class language { seed, english };

// The language the locale variables ask for. Each argument is the variable's
// value, or null when it is not set; an empty value counts as unset, and the
// first one set wins, in the order the C library reads them for messages.
// Chinese locales (zh, zh_CN.UTF-8, zh_TW...), C, POSIX (with or without a
// codeset) and no locale at all give `seed`; any other name gives `english`.
// The name alone decides: whether that locale is generated on this machine
// does not matter.
language language_of_locale(const char* lc_all, const char* lc_messages, const char* lang);

// The folder name of a language's catalogue under share/locale ("en"), or an
// empty view for `seed`, which has none.
std::string_view catalogue_folder(language spoken);

} // namespace words
