#include "tessaro/probe_query.h"

#include "tessaro/probe_config.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <unistd.h>

namespace {

constexpr std::uint16_t flag_ad = 0x0020;
constexpr std::uint16_t flag_cd = 0x0010;
constexpr std::uint16_t opt_flag_do = 0x8000;

} // namespace

void finalise_query_template(probe_config& config) {
    if (header_field(config, header_offset::flags) == 0) {
        set_header_field(config, header_offset::flags, dns_flag_rd);
    }
    if (header_field(config, header_offset::qdcount) == 0) {
        set_header_field(config, header_offset::qdcount, 1);
    }
    if (config.question_class == 0) {
        config.question_class = htons(1);
    }
    if (config.question_type == 0) {
        config.question_type = htons(config.target_address.ss_family == AF_INET6 ? 28 : 1);
    }
    if (config.dnssec) {
        config.edns = true;
    }
    if (config.edns) {
        set_header_field(config, header_offset::arcount, 1);
    }
    if (config.dnssec) {
        // After the RD default on purpose: -dnssec alone gives RD|AD|CD.
        const auto flags = header_field(config, header_offset::flags);
        set_header_field(config, header_offset::flags,
                         static_cast<std::uint16_t>(flags ^ flag_ad ^ flag_cd));
    }
}

built_query build_query(const probe_config& config, std::span<std::uint8_t> buffer) {
    built_query query;
    if (config.raw_data && !config.has_socks_server()) {
        query.length =
            std::min<std::size_t>({buffer.size(), config.raw_data_length, config.raw_data->size()});
        std::memcpy(buffer.data(), config.raw_data->data(), query.length);
        return query;
    }

    dns_header header{
        header_field(config, header_offset::id),      header_field(config, header_offset::flags),
        header_field(config, header_offset::qdcount), header_field(config, header_offset::ancount),
        header_field(config, header_offset::nscount), header_field(config, header_offset::arcount)};
    if (header.id == 0) {
        // The same ID for every request of this process, as a DNS ping does.
        header.id = static_cast<std::uint16_t>(getpid() & 0xFFFF);
        query.chose_id = true;
    }
    std::optional<dns_opt_record> opt;
    if (config.edns) {
        opt = dns_opt_record{config.edns_payload_size == 0
                                 ? default_payload_size
                                 : static_cast<std::uint16_t>(config.edns_payload_size),
                             config.dnssec ? opt_flag_do : std::uint16_t{0}};
    }
    const auto length = write_dns_query(
        header,
        dns_question{config.test_domain, ntohs(config.question_type), ntohs(config.question_class)},
        opt, buffer);
    if (!length) {
        return built_query{};
    }
    query.length = *length;
    return query;
}
