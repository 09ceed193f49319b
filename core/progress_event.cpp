/*
 * Reads event values back, answering a wrong type or, through missing(), a short list with a fixed
 * fallback.
 */
#include "core/progress_event.h"

const std::string& event_value::text() const {
    // Static, because the returned reference must outlive this call.
    static const std::string unreadable = "?";
    const auto* held_text = std::get_if<std::string>(&held);
    return held_text != nullptr ? *held_text : unreadable;
}

std::int64_t event_value::whole() const {
    const auto* held_whole = std::get_if<std::int64_t>(&held);
    return held_whole != nullptr ? *held_whole : 0;
}

double event_value::figure() const {
    if (const auto* held_figure = std::get_if<double>(&held)) {
        return *held_figure;
    }
    // A count or a time in whole milliseconds reads as a figure too.
    const auto* held_whole = std::get_if<std::int64_t>(&held);
    return held_whole != nullptr ? static_cast<double>(*held_whole) : 0.0;
}

const event_value& event_shape::missing() {
    // Holds text, so whole() and figure() on it give 0.
    static const event_value none{std::string("?")};
    return none;
}

const std::string& progress_event::detail() const {
    // Without the explicit return type the lambda would return a copy, leaving the caller a
    // dangling reference.
    return std::visit([](const auto& event) -> const std::string& { return event.detail; }, what);
}
