#include "words/event_words.h"

namespace words {

std::string reason_text(const catalogue&, probe_failure reason) {
    switch (reason) {
    case probe_failure::none:
        return {};
    }
    return {};
}

std::string render(const catalogue& texts, const probe_event& event) {
    switch (event.kind) {
    case probe_event_kind::timed_out:
        return format_text(texts.tr("ping [%s] 超时"), event.value(0).text().c_str());
    }
    return {};
}

} // namespace words
