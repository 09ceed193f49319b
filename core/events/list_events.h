#pragma once

// What the list client (dnslist/) reports. Keep `last_kind` on the final
// value: the words' table test walks every kind up to it.
enum class list_event_kind {
    requesting, // 请求DNS列表...
    last_kind = requesting,
};

// Why a list request failed.
enum class list_failure {
    none,
    last_kind = none,
};
