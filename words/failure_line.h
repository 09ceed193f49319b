#pragma once

#include "core/result_code.h"
#include "words/catalogue.h"

#include <string>

namespace words {

// The steps a front end ends with a line of its own when they fail.
enum class failed_step { auto_optimise, freshen_dns, freshen_adapter, switch_dns, restore_dns };

// The closing line of a failed step in the catalogue's language: the step and,
// in brackets, why. A write the adapter layer refused (switch_adapter_dns_failed)
// has said why on its own line just above, and its message would only name the
// step again, so that line stands without brackets.
std::string failure_line(const catalogue& texts, failed_step step, result_code code);

} // namespace words
