#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

struct probe_config;

// Completes the header template, question and OPT template once per run,
// after the options are read: default flags (RD), counts, type and class, and
// the EDNS/DNSSEC bits.
void finalise_query_template(probe_config& config);

struct built_query {
    std::size_t length = 0;
    // True when the ID is the engine's own; only such answers are validated.
    bool chose_id = false;
};

// Writes one request's message into `buffer`, which must be zeroed and hold
// `config.buffer_size` bytes (at least 512, so a query always fits).
built_query build_query(const probe_config& config, std::span<std::uint8_t> buffer);

// Writes `text` in DNS label form into `out` and returns the length up to and
// including the terminating zero. At most 256 bytes of text are read, so `out`
// needs 258 bytes. A trailing dot changes nothing; an empty label ends the name.
std::size_t encode_domain_name(std::string_view text, std::span<std::uint8_t> out);
