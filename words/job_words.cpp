#include "words/event_words.h"

namespace words {

std::string reason_text(const catalogue&, job_failure reason) {
    switch (reason) {
    case job_failure::none:
        return {};
    }
    return {};
}

std::string render(const catalogue& texts, const job_event& event) {
    switch (event.kind) {
    case job_event_kind::starting:
        return texts.tr("开始自动优化DNS...");
    }
    return {};
}

} // namespace words
