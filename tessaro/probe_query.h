#pragma once

#include "probe/dns_query.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

struct probe_config;

// The EDNS payload size a query advertises when -payload is not given.
inline constexpr std::uint16_t default_payload_size = 1220;

// Completes the header template and the question once per run, after the
// options are read: default flags (RD), counts, type and class, and the
// EDNS/DNSSEC bits.
void finalise_query_template(probe_config& config);

struct built_query {
    std::size_t length = 0; // 0 when the test domain has no label form
    // True when the ID is the engine's own; only such answers are validated.
    bool chose_id = false;
};

// Writes one request's message into `buffer`, which must hold
// `config.buffer_size` bytes (at least 512, so a query always fits): the
// header template, the question and, with EDNS, an OPT record, through the
// engine's one query writer.
built_query build_query(const probe_config& config, std::span<std::uint8_t> buffer);
