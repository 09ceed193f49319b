#pragma once

#include <cstdint>
#include <span>

struct probe_config;

// The console's own check of an answer (-validate, on by default): looser
// than the engine's reply check, since a DNS ping counts whatever carries its
// ID. It walks the message through the bounds-checked reader: a message it
// cannot walk fails it.

// Whether `answer` matches the query `sent_query` (as sent, header first): the
// same ID and a question, and with EDNS an OPT record in the additional
// section (with -dnssec, one that carries the DO bit back).
bool answer_passes_check(const probe_config& config, std::span<const std::uint8_t> answer,
                         std::span<const std::uint8_t> sent_query);
