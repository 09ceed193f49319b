#pragma once

#include "core/settings.h"
#include "words/catalogue.h"

#include <string>
#include <vector>

namespace words {

// Why an address cannot be written to an adapter, in the catalogue's
// language; empty for none.
const char* address_fault_text(const catalogue& texts, settings::address_fault fault);

// Why a name cannot be asked for, in the catalogue's language; empty for none.
const char* name_fault_text(const catalogue& texts, settings::name_fault fault);

// The public pair's faults as "VARIABLE=value: reason", joined by "; ".
std::string default_dns_faults_text(const catalogue& texts,
                                    const std::vector<settings::default_dns_fault>& faults);

} // namespace words
