#pragma once

#include "core/progress_event.h"
#include "core/tls_name.h"
#include "words/catalogue.h"

#include <string>

namespace words {

// The front ends' words for the lower layers' events: one render per layer,
// each a switch over its closed enum without a default, so a kind added
// without its sentence fails the build (-Wswitch is an error).
std::string render(const catalogue& texts, const list_event& event);
std::string render(const catalogue& texts, const adapter_event& event);
std::string render(const catalogue& texts, const probe_event& event);
std::string render(const catalogue& texts, const job_event& event);

// The reasons, for the renders that name one and for the table test.
std::string reason_text(const catalogue& texts, list_failure reason);
std::string reason_text(const catalogue& texts, adapter_failure reason);
std::string reason_text(const catalogue& texts, probe_failure reason);
std::string reason_text(const catalogue& texts, job_failure reason);

// Why a server was not taken over DNS over TLS: its reason, or the result
// code that ended its measurement; for the rows' DoT column.
std::string refusal_text(const catalogue& texts, const tls_refusal& refusal);

std::string render(const catalogue& texts, const progress_event& event);

// Why a TLS name is refused, for the lines of every layer that checks one;
// the event carries the fault as a whole number, read back here.
std::string reason_text(const catalogue& texts, tls_name_fault fault);
tls_name_fault tls_name_fault_value(const event_value& value);

// What a front end hands its logs: the events worded by its catalogue.
class catalogue_words final : public event_words {
public:
    explicit catalogue_words(const catalogue& texts_) : texts(texts_) {}
    std::string sentence(const progress_event& event) const override;
    std::string detail_line(const std::string& detail) const override;

private:
    const catalogue& texts;
};

// The seed's words, living as long as the process: for the tests' recorders
// and for programs that speak no other language (the list service).
const event_words& seed_words();

// printf into a string; the format is a catalogue text, checked by the
// compiler through tr()'s format_arg against the seed's literal.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace words
