#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <vector>

// Room for the raw bytes given with -rawdata.
inline constexpr std::size_t raw_data_capacity = 1500;

class probe_timing;

// Everything a run of the console program (tessaro) knows: the settings the
// options fill in, the resolver, the query template and the run's statistics. Each run
// owns its record, so runs on different threads share nothing mutable. Fields
// marked "network order" hold wire values.
struct probe_config {
    // Where the run's console text goes; null sends it nowhere.
    std::FILE* console = nullptr;
    probe_timing* timing = nullptr; // null: the system clock and real pauses
    // When it becomes true, the run ends: before the next request, or at once
    // in the wait for an answer or the pause when `wake_descriptor` is given.
    const std::atomic<bool>* stop = nullptr;
    // Ctrl-Break presses not yet answered with the statistics (tessaro only).
    std::atomic<unsigned>* statistics_requests = nullptr;
    // Readable when `stop` or `statistics_requests` changed (-1: none). The
    // waits poll it beside the socket; `run_should_stop` drains it.
    int wake_descriptor = -1;
    std::FILE* output_file = nullptr; // result file of -of, open for the run
    std::int32_t interval_ms = 0;
    std::uint32_t buffer_size = 1500;
    std::uint32_t raw_data_length = 0;
    std::uint32_t edns_payload_size = 0; // 0 stands for default_payload_size
    sa_family_t family = AF_UNSPEC;
    std::uint16_t port = 0; // network order; the IP protocol in raw socket mode
    bool reverse_lookup = false;
    bool raw_socket = false;
    bool edns = false;
    bool dnssec = false;
    bool validate = true;
    bool show_result = false;
    bool show_hex = false;
    std::uint32_t hop_limit = 0; // 0 keeps the system default
    std::int32_t timeout_ms = 2000;
    bool dont_fragment = false;
    sockaddr_storage target_address{};
    sockaddr_storage socks_server_address{}; // family 0: no SOCKS server
    std::array<std::uint8_t, 12> header_template{};
    std::uint16_t question_type = 0;  // network order
    std::uint16_t question_class = 0; // network order
    std::uint32_t request_count = 4;  // 0: until stopped
    std::uint32_t sent_count = 0;
    std::uint32_t received_count = 0;
    double total_ms = 0;
    double max_ms = 0;
    double min_ms = 0;
    bool stopped = false; // the run ended on a stop request
    std::string test_domain;
    std::string target_text; // "1.2.3.4", "[::1]" or the host name for SOCKS
    std::string target_name; // the host name as typed, when resolved locally
    std::string socks_username;
    std::string socks_password;
    std::string socks_target_text;
    std::string output_file_name;
    std::shared_ptr<std::vector<std::uint8_t>> raw_data; // raw_data_capacity bytes, or none

    bool has_socks_server() const { return socks_server_address.ss_family != 0; }
};

// Header template fields as 16-bit values in host order.
std::uint16_t header_field(const probe_config& config, std::size_t offset);
void set_header_field(probe_config& config, std::size_t offset, std::uint16_t value);

// Offsets of the header fields.
namespace header_offset {
inline constexpr std::size_t id = 0;
inline constexpr std::size_t flags = 2;
inline constexpr std::size_t qdcount = 4;
inline constexpr std::size_t ancount = 6;
inline constexpr std::size_t nscount = 8;
inline constexpr std::size_t arcount = 10;
} // namespace header_offset

// The port of an IPv4 or IPv6 socket address, in network order.
std::uint16_t socket_address_port(const sockaddr_storage& address);
void set_socket_address_port(sockaddr_storage& address, std::uint16_t network_port);
// The length to pass with the address: 16 for IPv4, 28 for IPv6.
socklen_t socket_address_length(sa_family_t family);
