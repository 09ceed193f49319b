/*
 * Answers UDP queries from a worker thread that asks a script what to send back. The constructor
 * binds and reads the port before it starts the thread, so port() is right as soon as the object
 * exists. The destructor wakes serve() through a pipe and joins it before closing the descriptors
 * it uses. The script runs on the worker, one query at a time, so data it shares with the test
 * needs its own protection. The static helpers build raw messages; nxdomain() cuts back what
 * answer() made.
 */
#include "testing/scripted_dns_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

scripted_dns_responder::scripted_dns_responder(script behaviour_, std::string address,
                                               std::uint16_t port)
    : behaviour(std::move(behaviour_)), bound_address(std::move(address)) {
    sockaddr_storage local{};
    socklen_t length = 0;
    // Only an IPv6 address contains a colon.
    if (bound_address.find(':') != std::string::npos) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(local);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        inet_pton(AF_INET6, bound_address.c_str(), &in6.sin6_addr);
        length = sizeof in6;
    } else {
        auto& in4 = reinterpret_cast<sockaddr_in&>(local);
        in4.sin_family = AF_INET;
        in4.sin_port = htons(port);
        inet_pton(AF_INET, bound_address.c_str(), &in4.sin_addr);
        length = sizeof in4;
    }
    fd = ::socket(local.ss_family, SOCK_DGRAM, 0);
    // The pipe comes last, so on any failure here the socket is the only descriptor to close.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        ::pipe(stop_pipe) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::runtime_error("scripted responder cannot bind " + bound_address);
    }
    // The port sits at the same offset in the IPv4 and IPv6 address structures, so this read
    // serves both.
    bound_port = ntohs(reinterpret_cast<sockaddr_in&>(local).sin_port);
    worker = std::thread([this] { serve(); });
}

scripted_dns_responder::~scripted_dns_responder() {
    const char stop = 1;
    // serve() never reads this byte, so the pipe stays readable and whichever poll comes next sees
    // it, the one inside a reply's delay included.
    [[maybe_unused]] auto written = ::write(stop_pipe[1], &stop, 1);
    worker.join();
    ::close(fd);
    ::close(stop_pipe[0]);
    ::close(stop_pipe[1]);
}

void scripted_dns_responder::serve() {
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
        pollfd watched[2] = {{fd, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            continue;
        }
        // Looked at before the socket, so queries still waiting do not put off the stop.
        if (watched[1].revents != 0) {
            return;
        }
        sockaddr_storage peer{};
        socklen_t peer_length = sizeof peer;
        const auto n = ::recvfrom(fd, buffer.data(), buffer.size(), 0,
                                  reinterpret_cast<sockaddr*>(&peer), &peer_length);
        if (n < 0) {
            continue;
        }
        // fetch_add returns the old value, so the first query gets 0. The count has already risen
        // when the script runs.
        const std::size_t index = received.fetch_add(1);
        // The span points into `buffer`, which the next query overwrites; a script that keeps the
        // query must copy it.
        const auto replies = behaviour(
            std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)), index);
        for (const auto& next : replies) {
            if (next.delay.count() > 0) {
                pollfd stop{stop_pipe[0], POLLIN, 0};
                // Polling the pipe instead of sleeping lets the destructor cut a delay short.
                // Delays add up: two replies of 100 ms each leave after about 100 and 200 ms, and
                // later queries wait meanwhile.
                if (::poll(&stop, 1, static_cast<int>(next.delay.count())) > 0) {
                    return;
                }
            }
            ::sendto(fd, next.bytes.data(), next.bytes.size(), 0,
                     reinterpret_cast<sockaddr*>(&peer), peer_length);
        }
    }
}

std::vector<std::uint8_t> scripted_dns_responder::answer(std::span<const std::uint8_t> query) {
    std::vector<std::uint8_t> message(query.begin(), query.end());
    // Without a full header there is nothing to answer, so the bytes go back unchanged.
    if (message.size() < 12) {
        return message;
    }
    // Only the header and the question are kept: drop a query's OPT record.
    std::size_t end = 12;
    // Hops from length byte to length byte. For "zone.test" `end` goes 12, 17, 22; adding 5 for
    // the closing zero, type and class gives 27. The min() keeps a question that was cut short
    // inside the message.
    while (end < message.size() && message[end] != 0) {
        end += message[end] + 1u;
    }
    end = std::min(end + 5, message.size());
    message.resize(end);
    message[2] |= 0x80; // QR
    message[3] = 0x80;  // RA, no error
    message[4] = 0;
    message[5] = 1;
    message[6] = 0;
    message[7] = 1;
    message[8] = message[9] = message[10] = message[11] = 0;
    // 0xC00C points back to the name at offset 12; then come type A, class IN, a TTL of 0x0E10 =
    // 3600 seconds, length 4 and the address. nxdomain() relies on these being 16 bytes.
    const std::uint8_t record[] = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0x0E, 0x10, 0, 4, 192, 0, 2, 1};
    message.insert(message.end(), std::begin(record), std::end(record));
    return message;
}

std::vector<std::uint8_t> scripted_dns_responder::nxdomain(std::span<const std::uint8_t> query) {
    auto message = answer(query);
    // Tells the two results of answer() apart: a query without a full header came back below 12
    // bytes, while one with a record has at least 28.
    if (message.size() < 12 + 16) {
        return message;
    }
    message.resize(message.size() - 16); // the A record answer() added
    message[3] = 0x83;                   // RA, NXDOMAIN
    message[7] = 0;
    return message;
}

bool scripted_dns_responder::asks_under(std::span<const std::uint8_t> query,
                                        const std::string& name) {
    std::string asked;
    for (std::size_t at = 12; at < query.size() && query[at] != 0; at += query[at] + 1u) {
        const std::size_t length = query[at];
        // A label that runs past the end of the query counts as no match.
        if (at + 1 + length > query.size()) {
            return false;
        }
        asked += (asked.empty() ? "" : ".") +
                 std::string(reinterpret_cast<const char*>(query.data()) + at + 1, length);
    }
    // The added dot makes "a.zone.test" match "zone.test" but not "azone.test". Letter case
    // counts.
    return asked == name || asked.ends_with("." + name);
}

std::vector<std::uint8_t> scripted_dns_responder::with_opt(std::vector<std::uint8_t> message,
                                                           std::uint16_t payload_size,
                                                           std::uint16_t flags) {
    // An OPT record has the root name and type 41, keeps the payload size in its class field and
    // the flags in the low half of its TTL; 0x8000 sets DO. The message needs its full 12-byte
    // header.
    const std::uint8_t opt[] = {0,
                                0,
                                41,
                                static_cast<std::uint8_t>(payload_size >> 8),
                                static_cast<std::uint8_t>(payload_size),
                                0,
                                0,
                                static_cast<std::uint8_t>(flags >> 8),
                                static_cast<std::uint8_t>(flags),
                                0,
                                0};
    message.insert(message.end(), std::begin(opt), std::end(opt));
    // The count is put together from both bytes so that a carry works: 0x00FF becomes 0x0100.
    const auto additional = static_cast<std::uint16_t>((message[10] << 8 | message[11]) + 1);
    message[10] = static_cast<std::uint8_t>(additional >> 8);
    message[11] = static_cast<std::uint8_t>(additional);
    return message;
}

std::vector<std::uint8_t> scripted_dns_responder::with_id(std::vector<std::uint8_t> message,
                                                          std::uint16_t id) {
    // The message must hold at least two bytes.
    message[0] = static_cast<std::uint8_t>(id >> 8);
    message[1] = static_cast<std::uint8_t>(id);
    return message;
}
