#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace words {

// The translations of a compiled catalogue (msgfmt's .mo file), by msgid.
//
// We read the file ourselves instead of asking the C library's gettext: glibc
// returns every msgid untranslated while LC_MESSAGES is C, and it is C
// whenever the user's locale is not generated on the machine (a container
// with LANG=en_US.UTF-8 and no such locale), so English would silently become
// Chinese there. Our own reader depends on nothing but the file.
using translations = std::unordered_map<std::string, std::string>;

// Bigger than any catalogue of ours by far; a file past it is not one.
inline constexpr std::size_t max_catalogue_bytes = 4 * 1024 * 1024;

// Reads the bytes of a .mo file. Every offset and length is checked against
// the bytes before it is used, the strings must end where the table says,
// and the header entry must declare UTF-8. Returns nothing, with `problem`
// set to a one-line reason, for anything else. An entry with context or
// plural forms is kept under its whole msgid as the file stores it; its
// translation is the first form. Entries without a translation are left out.
std::optional<translations> read_compiled_catalogue(std::string_view bytes, std::string& problem);

} // namespace words
