#pragma once

// What the adapter layer (adapters/) reports. Keep `last_kind` on the final
// value: the words' table test walks every kind up to it.
enum class adapter_event_kind {
    never_changed, // key: the adapter's DNS was never changed, nothing to restore
    last_kind = never_changed,
};

// Why NetworkManager or the bus refused or failed a step.
enum class adapter_failure {
    none,
    last_kind = none,
};
