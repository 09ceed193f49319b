#pragma once

#include "core/events/adapter_events.h"
#include "core/events/job_events.h"
#include "core/events/list_events.h"
#include "core/events/probe_events.h"
#include "core/result_code.h"

#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// What the layers below the front ends report: values, never sentences. Each
// layer has a closed enum of what can happen to it (core/events/), and an
// event carries that kind with its parameters, the way c-ares reports an
// ares_status_t and curl a CURLcode. The front ends turn events into words
// in the user's language (words/event_words), one switch per enum.

enum class event_level { info, warning, error };

// One parameter of an event: a text from outside (an address, an adapter's
// name, a path), a whole number (a count, a key, a status, milliseconds) or
// a figure (milliseconds with a fraction).
class event_value {
public:
    event_value(std::string text) : held(std::move(text)) {}
    event_value(const char* text) : held(std::string(text)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) event_value(T whole)
        : held(static_cast<std::int64_t>(whole)) {}
    event_value(double figure) : held(figure) {}

    // Each reads the value as the kind's sentence names it; a value of
    // another shape reads as "?" or 0, so a slip shows in the line, never
    // as a crash.
    const std::string& text() const;
    std::int64_t whole() const;
    double figure() const;

    bool operator==(const event_value&) const = default;

private:
    std::variant<std::string, std::int64_t, double> held;
};

// The reason of a layer whose events need none.
enum class no_reason { none, last_kind = none };

// One layer's event. `values` come in the order the comment of the kind's
// enum value names them. `reason` says why, where the kind is a failure.
// `detail` is the raw text of a library below (libcurl, D-Bus, the C
// library): kept for the curious, never put inside a sentence.
template <class Kind, class Reason = no_reason> struct layer_event {
    Kind kind;
    std::vector<event_value> values{};
    Reason reason{};
    std::string detail{};
    // The result code the event names, where it names one.
    result_code code = result_code::success;

    const event_value& value(std::size_t index) const;

    bool operator==(const layer_event&) const = default;
};

using list_event = layer_event<list_event_kind, list_failure>;
using adapter_event = layer_event<adapter_event_kind, adapter_failure>;
using probe_event = layer_event<probe_event_kind, probe_failure>;
using job_event = layer_event<job_event_kind, job_failure>;

struct progress_event {
    event_level level = event_level::info;
    using payload = std::variant<list_event, adapter_event, probe_event, job_event>;
    payload what;

    const std::string& detail() const;
    bool operator==(const progress_event&) const = default;
};

// Turns events into lines: the front end's words. Implemented above core,
// by words/event_words; core only carries the events to it.
class event_words {
public:
    virtual ~event_words() = default;
    virtual std::string sentence(const progress_event& event) const = 0;
    // The line that shows an event's raw detail, where the sink shows them.
    virtual std::string detail_line(const std::string& detail) const = 0;
};

namespace event_shape {
// The value read when an event has too few values: never a crash.
const event_value& missing();
} // namespace event_shape

template <class Kind, class Reason>
const event_value& layer_event<Kind, Reason>::value(std::size_t index) const {
    return index < values.size() ? values[index] : event_shape::missing();
}
