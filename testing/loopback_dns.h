#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Small UDP helpers for test fixtures that talk DNS on loopback.

// A plain recursive query for `name` with the given ID; throws
// std::invalid_argument for a name without a label form.
std::vector<std::uint8_t> make_dns_query(const std::string& name, std::uint16_t id,
                                         std::uint16_t type = 1);

// Sends `query` to address:port and returns the first answer within `wait`.
std::optional<std::vector<std::uint8_t>> exchange_dns(const std::string& address,
                                                      std::uint16_t port,
                                                      const std::vector<std::uint8_t>& query,
                                                      std::chrono::milliseconds wait);

// A UDP port on `address` that was free a moment ago.
std::uint16_t free_udp_port(const std::string& address);
