#include "words/event_words.h"

namespace words {

std::string reason_text(const catalogue&, adapter_failure reason) {
    switch (reason) {
    case adapter_failure::none:
        return {};
    }
    return {};
}

std::string render(const catalogue& texts, const adapter_event& event) {
    switch (event.kind) {
    case adapter_event_kind::never_changed:
        return format_text(texts.tr("网卡[%u]的DNS从未被修改过，无需还原"),
                           static_cast<unsigned>(event.value(0).whole()));
    }
    return {};
}

} // namespace words
