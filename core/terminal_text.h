#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Makes text from outside (list strings, adapter names) safe to write to a
// terminal or a line-oriented pipe: the result holds no byte that a terminal
// acts on and no line or field break, so one record stays one line.
//
// Escaped, each as a visible sequence:
// - C0 controls and DEL: "\t", "\n", "\r", else "\xNN" (NUL included);
// - C1 controls written in UTF-8 (U+0080 to U+009F), bidirectional
//   embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069)
//   and the line and paragraph separators (U+2028, U+2029): "\uNNNN";
// - every byte that is not part of well-formed UTF-8, among them raw C1
//   bytes 0x80 to 0x9F: "\xNN";
// - the backslash itself: "\\", so that an escape can always be told from
//   text that merely looks like one.
// All other text, Chinese included, passes unchanged.
std::string escape_for_terminal(std::string_view text);

// The columns a terminal gives `text` (already escaped, or our own): East
// Asian wide and fullwidth characters (Chinese among them) take two,
// combining marks and zero-width characters none, everything else one. A
// byte that is not well-formed UTF-8 counts as one.
std::size_t display_width(std::string_view text);

// The longest start of `text` that fits in `columns` display columns, never
// cut inside a character.
std::string_view fit_to_columns(std::string_view text, std::size_t columns);
