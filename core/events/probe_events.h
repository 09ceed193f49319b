#pragma once

// What the measuring of resolvers reports (the probe's lines, made in
// workflows/ and app/). Keep `last_kind` on the final value: the words'
// table test walks every kind up to it.
enum class probe_event_kind {
    timed_out, // address: no reply to the paced queries
    last_kind = timed_out,
};

// Why a check of a resolver failed.
enum class probe_failure {
    none,
    last_kind = none,
};
