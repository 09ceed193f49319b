#pragma once

#include <string>
#include <string_view>

// Reads an arbitrary body as a list document both ways (in one streaming pass,
// and from a value parsed beforehand) and checks what must hold for any
// input: both ways agree on the result, the list and the lines, and a failed
// reading leaves the caller's list as it was. Returns what went wrong, or an
// empty text.
std::string check_dns_list_document_input(std::string_view body);
