#include "words/event_words.h"

namespace words {

std::string reason_text(const catalogue&, list_failure reason) {
    switch (reason) {
    case list_failure::none:
        return {};
    }
    return {};
}

std::string render(const catalogue& texts, const list_event& event) {
    switch (event.kind) {
    case list_event_kind::requesting:
        return texts.tr("请求DNS列表...");
    }
    return {};
}

} // namespace words
