#include "tessaro/probe_options.h"

#include "core/utf8.h"
#include "tessaro/name_tables.h"
#include "tessaro/probe_address.h"
#include "tessaro/probe_config.h"
#include "tessaro/probe_output.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <optional>

namespace {

constexpr std::uint16_t flag_qr = 0x8000;
constexpr std::uint16_t flag_aa = 0x0400;
constexpr std::uint16_t flag_tc = 0x0200;
constexpr std::uint16_t flag_rd = 0x0100;
constexpr std::uint16_t flag_ra = 0x0080;
constexpr std::uint16_t flag_ad_option_bit = 0x0010;
constexpr std::uint16_t flag_cd_option_bit = 0x0020;
constexpr std::uint16_t udp_protocol = 17;

// Lengths the options limit are counted in characters, as typed; the text
// itself is kept as UTF-8 bytes. A byte that starts no well-formed sequence
// counts as a character of its own, so ill-formed text cannot pass a limit
// by hiding bytes.
std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    while (!text.empty()) {
        char32_t code_point = 0;
        const std::size_t length = utf8_sequence_length(text, code_point);
        text.remove_prefix(length == 0 ? 1 : length);
        ++count;
    }
    return count;
}

bool only_digits_and_dots(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

// A number as a 32-bit unsigned C-library read with base 0 gives it: decimal,
// 0x hexadecimal or 0 octal, after optional leading white space and one sign,
// the largest 32-bit value on overflow and a negated value wrapped. Unlike
// that read, the whole text must be the number: text without digits, or with
// anything after them ("5abc", "08", "5 "), is no number at all.
std::optional<std::uint32_t> read_number(const std::string& text) {
    const char* start = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*start))) {
        ++start;
    }
    bool negative = false;
    if (*start == '-' || *start == '+') {
        negative = *start == '-';
        ++start;
    }
    // The C-library read would accept a second sign here; the numbers these
    // options take never carry one, and the digits must follow at once.
    if (!std::isdigit(static_cast<unsigned char>(*start))) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long magnitude = std::strtoull(start, &end, 0);
    if (end == start || *end != '\0') {
        return std::nullopt;
    }
    if (errno == ERANGE || magnitude > UINT32_MAX) {
        return UINT32_MAX;
    }
    const auto value = static_cast<std::uint32_t>(magnitude);
    return negative ? static_cast<std::uint32_t>(0u - value) : value;
}

std::optional<std::uint32_t> number_in_range(const std::string& text, std::uint32_t low,
                                             std::uint32_t high) {
    const auto value = read_number(text);
    if (!value || *value < low || *value > high) {
        return std::nullopt;
    }
    return value;
}

// A port given by service name or as a number 1 to 65535, in network order.
std::optional<std::uint16_t> read_port(const std::string& text) {
    if (const auto named = lookup_service_port(text); named != 0) {
        return named;
    }
    if (const auto value = number_in_range(text, 1, 65535)) {
        return htons(static_cast<std::uint16_t>(*value));
    }
    return std::nullopt;
}

void invert_flag(probe_config& config, std::uint16_t bit) {
    set_header_field(config, header_offset::flags,
                     static_cast<std::uint16_t>(header_field(config, header_offset::flags) ^ bit));
}

void or_flags(probe_config& config, std::uint16_t bits) {
    set_header_field(config, header_offset::flags,
                     static_cast<std::uint16_t>(header_field(config, header_offset::flags) | bits));
}

// The run whose options are being read on this thread: messages go to its
// console. Runs on other threads read their own options at the same time.
thread_local const probe_config* parsing = nullptr;

// Sets `parsing` for one reading of the options.
class parsing_scope {
public:
    explicit parsing_scope(const probe_config& config) { parsing = &config; }
    ~parsing_scope() { parsing = nullptr; }
    parsing_scope(const parsing_scope&) = delete;
    parsing_scope& operator=(const parsing_scope&) = delete;
};

int refuse(const char* message) {
    if (parsing != nullptr) {
        probe_print(*parsing, "%s", message);
    }
    return 1;
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Two hexadecimal digits per byte, any byte value, 00 included (raw data is
// sent as given); with an odd count the last digit stands alone for a byte.
int parse_raw_data(probe_config& config, const std::string& text) {
    constexpr const char* message = "\nParameter [-rawdata raw_data] error.\n";
    if (text.size() < 64 || text.size() > raw_data_capacity) {
        return refuse(message);
    }
    config.raw_data = std::make_shared<std::vector<std::uint8_t>>(raw_data_capacity, 0);
    config.raw_data_length = 0;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (const char c : std::string_view(text).substr(i, 2)) {
            const int digit = hex_digit_value(c);
            if (digit < 0) {
                return refuse(message);
            }
            value = value * 16 + digit;
        }
        (*config.raw_data)[config.raw_data_length++] = static_cast<std::uint8_t>(value);
    }
    return 0;
}

int parse_raw_socket(probe_config& config, const std::string& text) {
    config.raw_socket = true;
    if (const auto protocol = lookup_ip_protocol(text); protocol != 0) {
        if (protocol == udp_protocol) {
            config.raw_socket = false;
        } else {
            config.port = protocol;
        }
        return 0;
    }
    const auto value = read_number(text);
    if (value == udp_protocol) {
        config.raw_socket = false;
    } else if (value && *value >= 1 && *value <= 15) {
        config.port = static_cast<std::uint16_t>(*value);
    } else {
        return refuse("\nParameter [-raw service_type] error.\n");
    }
    return 0;
}

int parse_socks_server(probe_config& config, const std::string& value) {
    constexpr const char* error = "\nParameter [-socks target] error.\n";
    config.socks_target_text = value;
    const std::string& text = value;
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        return refuse(error);
    }
    auto& server = config.socks_server_address;
    const std::size_t length = character_count(value);

    if (text.find_first_of("[]") != std::string::npos) {
        const auto separator = text.find("]:");
        if (length < 6 || length > 47 || separator == std::string::npos ||
            text.find(']') != separator) {
            return refuse("\nTarget length error.\n");
        }
        const auto port = read_port(text.substr(separator + 2));
        if (!port) {
            return refuse(error);
        }
        server = {};
        server.ss_family = AF_INET6;
        set_socket_address_port(server, *port);
        int code = 0;
        if (normalise_address_text(text.substr(1, separator - 1), AF_INET6, address_bytes(server),
                                   code) != 0) {
            probe_print(config, "\nParameter [-socks target] error, error code is %d.\n", code);
            return 1;
        }
        return 0;
    }

    const auto port = read_port(text.substr(colon + 1));
    if (!port) {
        return refuse("\nParameter [-socks target] error\n");
    }
    const std::string host = text.substr(0, colon);
    if (only_digits_and_dots(host)) {
        if (length < 9 || length > 21) {
            return refuse(error);
        }
        server = {};
        server.ss_family = AF_INET;
        set_socket_address_port(server, *port);
        int code = 0;
        if (normalise_address_text(host, AF_INET, address_bytes(server), code) != 0) {
            probe_print(config, "\nParameter [-socks target] error, error code is %d.\n", code);
            return 1;
        }
        return 0;
    }
    if (length < 4 || length > 262) {
        return refuse(error);
    }
    std::optional<sockaddr_storage> found;
    if (const int code = resolve_host(host, config.family, found); code != 0) {
        probe_print(config, "\nResolve domain name error, error code is %d.\n", code);
        return 1;
    }
    if (found) {
        server = *found;
        set_socket_address_port(server, *port);
    }
    return 0;
}

int read_target(probe_config& config, const std::string& text) {
    constexpr const char* length_error = "\nTarget length error.\n";
    constexpr const char* protocol_error = "\nTarget protocol error.\n";
    const std::size_t length = character_count(text);
    if (length < 2 || length > 256) {
        return refuse(length_error);
    }
    auto& target = config.target_address;

    const bool ipv6_literal = text.find(':') != std::string::npos;
    if (ipv6_literal || only_digits_and_dots(text)) {
        const sa_family_t family = ipv6_literal ? AF_INET6 : AF_INET;
        if (ipv6_literal ? length > 40 : (length < 7 || length > 15)) {
            return refuse(length_error);
        }
        if (config.family != AF_UNSPEC && config.family != family) {
            return refuse(protocol_error);
        }
        config.family = family;
        target = {};
        target.ss_family = family;
        int code = 0;
        if (normalise_address_text(text, family, address_bytes(target), code) != 0) {
            probe_print(config, "\nTarget format error, error code is %d.\n", code);
            return 1;
        }
        config.target_text = ipv6_literal ? "[" + text + "]" : text;
        return 0;
    }

    if (length < 3) {
        return refuse(length_error);
    }
    if (config.has_socks_server()) {
        // The SOCKS server resolves the name; this host never does.
        config.target_text = text;
        return 0;
    }
    std::optional<sockaddr_storage> found;
    if (const int code = resolve_host(text, config.family, found); code != 0) {
        probe_print(config, "\nResolve domain name error, error code is %d.\n", code);
        return 1;
    }
    if (found) {
        target = *found;
        config.family = target.ss_family;
        config.target_name = text;
        config.target_text =
            target.ss_family == AF_INET6 ? "[" + address_text(target) + "]" : address_text(target);
    }
    return 0;
}

// One option word. `apply` gets the following element when `takes_value`.
struct option_spec {
    const char* word;
    const char* long_form;
    bool takes_value;
    int (*apply)(probe_config& config, const std::string& value);
};

// A numeric option whose value must lie in [low, high]; `store` keeps it.
template <std::uint32_t low, std::uint32_t high>
int ranged(const std::string& value, const char* message, std::uint32_t& out) {
    const auto number = number_in_range(value, low, high);
    if (!number) {
        return refuse(message);
    }
    out = *number;
    return 0;
}

int header_count(probe_config& config, const std::string& value, const char* message,
                 std::size_t offset) {
    std::uint32_t count = 0;
    if (ranged<1, 65535>(value, message, count) != 0) {
        return 1;
    }
    set_header_field(config, offset, static_cast<std::uint16_t>(count));
    return 0;
}

int named_or_number(const std::string& value, std::uint16_t named, const char* message,
                    std::uint16_t& out) {
    if (named != 0) {
        out = named;
        return 0;
    }
    std::uint32_t number = 0;
    if (ranged<1, 65535>(value, message, number) != 0) {
        return 1;
    }
    out = htons(static_cast<std::uint16_t>(number));
    return 0;
}

int socks_credential(std::string& field, const std::string& value, const char* message) {
    // Kept first, measured afterwards: the byte length is what goes on the
    // wire, in a one-byte length field that cannot say 0 (RFC 1929).
    field = value;
    return field.empty() || field.size() > 255 ? refuse(message) : 0;
}

using cfg = probe_config;
using text = const std::string&;

const option_spec option_table[] = {
    {"-h", "--help", false,
     [](cfg&, text) {
         print_usage();
         return 0;
     }},
    {"-t", "--until-break", false,
     [](cfg& c, text) {
         c.request_count = 0;
         return 0;
     }},
    {"-a", "--reverse-lookup", false,
     [](cfg& c, text) {
         c.reverse_lookup = true;
         return 0;
     }},
    {"-n", "--number", true,
     [](cfg& c, text v) {
         return ranged<1, 65535>(v, "\nParameter [-n count] error.\n", c.request_count);
     }},
    {"-f", "--do-not-fragment", false,
     [](cfg& c, text) {
         c.dont_fragment = true;
         return 0;
     }},
    {"-i", "--hop-limits", true,
     [](cfg& c, text v) {
         return ranged<1, 255>(v, "\nParameter [-i hoplimit/ttl] error.\n", c.hop_limit);
     }},
    {"-w", "--waiting-time", true,
     [](cfg& c, text v) {
         std::uint32_t timeout = 0;
         if (ranged<500, 65535>(v, "\nParameter [-w timeout] error.\n", timeout) != 0) {
             return 1;
         }
         c.timeout_ms = static_cast<std::int32_t>(timeout);
         return 0;
     }},
    {"-id", "--dns-id", true,
     [](cfg& c, text v) {
         std::uint32_t id = 0;
         if (ranged<1, 65535>(v, "\nParameter [-id dns_id] error.\n", id) != 0) {
             return 1;
         }
         set_header_field(c, header_offset::id, static_cast<std::uint16_t>(id));
         return 0;
     }},
    {"-qr", "--flags-qr", false,
     [](cfg& c, text) {
         invert_flag(c, flag_qr);
         return 0;
     }},
    {"-opcode", "--flags-opcode", true,
     [](cfg& c, text v) {
         std::uint32_t opcode = 0;
         if (ranged<0, 15>(v, "\nParameter [-opcode opcode] error.\n", opcode) != 0) {
             return 1;
         }
         or_flags(c, static_cast<std::uint16_t>(opcode << 11));
         return 0;
     }},
    {"-aa", "--flags-aa", false,
     [](cfg& c, text) {
         invert_flag(c, flag_aa);
         return 0;
     }},
    {"-tc", "--flags-tc", false,
     [](cfg& c, text) {
         invert_flag(c, flag_tc);
         return 0;
     }},
    {"-rd", "--flags-rd", false,
     [](cfg& c, text) {
         invert_flag(c, flag_rd);
         return 0;
     }},
    {"-ra", "--flags-ra", false,
     [](cfg& c, text) {
         invert_flag(c, flag_ra);
         return 0;
     }},
    {"-ad", "--flags-ad", false,
     [](cfg& c, text) {
         invert_flag(c, flag_ad_option_bit);
         return 0;
     }},
    {"-cd", "--flags-cd", false,
     [](cfg& c, text) {
         invert_flag(c, flag_cd_option_bit);
         return 0;
     }},
    {"-rcode", "--flags-rcode", true,
     [](cfg& c, text v) {
         std::uint32_t rcode = 0;
         if (ranged<0, 15>(v, "\nParameter [-rcode rcode] error.\n", rcode) != 0) {
             return 1;
         }
         or_flags(c, static_cast<std::uint16_t>(rcode));
         return 0;
     }},
    {"-qn", "--dns-qn", true,
     [](cfg& c, text v) {
         return header_count(c, v, "\nParameter [-qn count] error.\n", header_offset::qdcount);
     }},
    {"-ann", "--dns-ann", true,
     [](cfg& c, text v) {
         return header_count(c, v, "\nParameter [-ann count] error.\n", header_offset::ancount);
     }},
    {"-aun", "--dns-aun", true,
     [](cfg& c, text v) {
         return header_count(c, v, "\nParameter [-aun count] error.\n", header_offset::nscount);
     }},
    {"-adn", "--dns-adn", true,
     [](cfg& c, text v) {
         return header_count(c, v, "\nParameter [-adn count] error.\n", header_offset::arcount);
     }},
    {"-ti", "--transmission-interval", true,
     [](cfg& c, text v) {
         std::uint32_t interval = 0;
         if (ranged<0, 2147483647>(v, "\nParameter [-ti interval_time] error.\n", interval) != 0) {
             return 1;
         }
         c.interval_ms = static_cast<std::int32_t>(interval);
         return 0;
     }},
    {"-edns", nullptr, false,
     [](cfg& c, text) {
         c.edns = true;
         return 0;
     }},
    {"-payload", nullptr, true,
     [](cfg& c, text v) {
         if (ranged<512, 65535>(v, "\nParameter [-payload length] error.\n", c.edns_payload_size) !=
             0) {
             return 1;
         }
         c.edns = true;
         return 0;
     }},
    {"-dnssec", nullptr, false,
     [](cfg& c, text) {
         c.edns = c.dnssec = true;
         return 0;
     }},
    {"-qt", "--query-type", true,
     [](cfg& c, text v) {
         return named_or_number(v, lookup_query_type(v), "\nParameter [-qt type] error.\n",
                                c.question_type);
     }},
    {"-qc", "--query-classes", true,
     [](cfg& c, text v) {
         return named_or_number(v, lookup_query_class(v), "\nParameter [-qc classes] error.\n",
                                c.question_class);
     }},
    {"-p", "--port", true,
     [](cfg& c, text v) {
         return named_or_number(v, lookup_service_port(v),
                                "\nParameter [-p service_type/protocol] error.\n", c.port);
     }},
    {"-rawdata", nullptr, true, parse_raw_data},
    {"-raw", nullptr, true, parse_raw_socket},
    {"-socks", nullptr, true, parse_socks_server},
    {"-socks_username", nullptr, true,
     [](cfg& c, text v) {
         return socks_credential(c.socks_username, v, "\nParameter [-socks_username] error.\n");
     }},
    {"-socks_password", nullptr, true,
     [](cfg& c, text v) {
         return socks_credential(c.socks_password, v, "\nParameter [-socks_password] error.\n");
     }},
    {"-buf", "--buffer-size", true,
     [](cfg& c, text v) {
         return ranged<512, 4096>(v, "\nParameter [-buf size] error.\n", c.buffer_size);
     }},
    {"-dv", "--disable-validate", false,
     [](cfg& c, text) {
         c.validate = false;
         return 0;
     }},
    {"-show", "--show-response", true,
     [](cfg& c, text v) {
         if (v == "result") {
             c.show_result = true;
         } else if (v == "hex" || v == "hexadecimal") {
             c.show_hex = true;
         } else {
             return refuse("\nParameter [-show type] error.\n");
         }
         return 0;
     }},
    {"-of", "--output-file", true,
     [](cfg& c, text v) {
         // The help promises fewer than 260 bytes, the room a path has
         // with its terminating zero.
         if (v.size() >= 260) {
             return refuse("\nParameter [-of file_name] error.\n");
         }
         c.output_file_name = v;
         return 0;
     }},
    {"-6", "--ipv6", false,
     [](cfg& c, text) {
         c.family = AF_INET6;
         return 0;
     }},
    {"-4", "--ipv4", false,
     [](cfg& c, text) {
         c.family = AF_INET;
         return 0;
     }},
};

const option_spec* find_option(const std::string& word) {
    for (const auto& option : option_table) {
        if (word == option.word || (option.long_form != nullptr && word == option.long_form)) {
            return &option;
        }
    }
    return nullptr;
}

} // namespace

int parse_probe_target(probe_config& config, const std::string& text) {
    const parsing_scope scope(config);
    return read_target(config, text);
}

int parse_probe_options(probe_config& config, std::span<const std::string> arguments) {
    const parsing_scope scope(config);
    const std::size_t count = arguments.size();
    const std::size_t target_index = count - 1;
    const std::size_t domain_index = count >= 3 ? count - 2 : 0;
    for (std::size_t i = 1; i < count; ++i) {
        const std::string& element = arguments[i];
        if (element.find('?') != std::string::npos) {
            print_usage();
            continue;
        }
        if (const option_spec* option = find_option(element)) {
            if (!option->takes_value) {
                option->apply(config, {});
                continue;
            }
            if (i + 1 >= count) {
                return refuse("\nNot enough parameters error.\n");
            }
            if (option->apply(config, arguments[++i]) != 0) {
                return 1;
            }
            continue;
        }
        if (i == domain_index && i != target_index) {
            if (config.raw_data || !config.test_domain.empty()) {
                continue;
            }
            const std::size_t length = character_count(element);
            if (length < 3 || length > 256) {
                return refuse("\nTest domain length error.\n");
            }
            config.test_domain = element;
        } else if (i == target_index) {
            if (read_target(config, element) != 0) {
                return 1;
            }
        }
    }
    return 0;
}
