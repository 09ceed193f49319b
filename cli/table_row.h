#pragma once

#include <string>
#include <vector>

// One row of vantoro-cli's standard output: the fields tab-separated, so
// that `cut -f` takes them apart, and a newline. Every field is escaped for
// the terminal first: a field can never add a column or a row, or act on
// the terminal, and an embedded NUL is shown, not a cut.
std::string table_row(const std::vector<std::string>& fields);
