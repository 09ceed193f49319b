/*
 * Joins the escaped fields with tabs between them; an empty list gives just the newline.
 */
#include "cli/table_row.h"

#include "core/terminal_text.h"

std::string table_row(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) {
            line += '\t';
        }
        line += escape_for_terminal(fields[i]);
    }
    line += '\n';
    return line;
}
