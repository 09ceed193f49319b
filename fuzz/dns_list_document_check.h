#pragma once

#include <string>
#include <string_view>

// Reads an arbitrary body as a list document and checks what must hold for
// any input: a body is taken only when the JSON library takes it too; a
// failed reading leaves the caller's list as it was; reading twice gives the
// same result, list and lines; and every list read keeps its promises (each
// view's entries together, no view twice, no address twice in a view and
// each in its one spelling, every TLS name one the rule accepts). Returns
// what went wrong, or an empty text.
std::string check_dns_list_document_input(std::string_view body);
