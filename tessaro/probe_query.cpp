#include "tessaro/probe_query.h"

#include "tessaro/probe_config.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <unistd.h>

namespace {

constexpr std::uint16_t flag_rd = 0x0100;
constexpr std::uint16_t flag_ad = 0x0020;
constexpr std::uint16_t flag_cd = 0x0010;
constexpr std::uint16_t opt_type = 41;
constexpr std::uint16_t opt_flag_do = 0x8000;

void put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value & 0xFF);
}

} // namespace

void finalise_query_template(probe_config& config) {
    if (header_field(config, header_offset::flags) == 0) {
        set_header_field(config, header_offset::flags, flag_rd);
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
        put16(&config.opt_template[1], opt_type);
        put16(&config.opt_template[3], config.edns_payload_size == 0
                                           ? default_payload_size
                                           : static_cast<std::uint16_t>(config.edns_payload_size));
    }
    if (config.dnssec) {
        // After the RD default on purpose: -dnssec alone gives RD|AD|CD.
        const auto flags = header_field(config, header_offset::flags);
        set_header_field(config, header_offset::flags,
                         static_cast<std::uint16_t>(flags ^ flag_ad ^ flag_cd));
        put16(&config.opt_template[7], opt_flag_do);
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

    std::memcpy(buffer.data(), config.header_template.data(), config.header_template.size());
    if (header_field(config, header_offset::id) == 0) {
        // The same ID for every request of this process, as a DNS ping does.
        put16(buffer.data(), static_cast<std::uint16_t>(getpid() & 0xFFFF));
        query.chose_id = true;
    }
    std::size_t offset = config.header_template.size();
    const auto name_length = encode_domain_name(config.test_domain, buffer.subspan(offset));
    if (!name_length) {
        return built_query{};
    }
    offset += *name_length;
    std::memcpy(&buffer[offset], &config.question_type, 2);
    std::memcpy(&buffer[offset + 2], &config.question_class, 2);
    offset += 4;
    if (config.edns) {
        std::memcpy(&buffer[offset], config.opt_template.data(), config.opt_template.size());
        offset += config.opt_template.size();
    }
    query.length = offset;
    return query;
}
