#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

// A DNS server that misbehaves on demand: bound to one loopback address (an
// ephemeral port unless told), it hands every query it receives to a script
// that decides what goes back, if anything. Real servers never send wrong IDs
// or 19-byte answers; this one does.
class scripted_dns_responder {
public:
    struct reply {
        std::vector<std::uint8_t> bytes;
        std::chrono::milliseconds delay{0}; // waited before this reply is sent
    };
    // Called on the responder's thread with the query and its number (0 for
    // the first query the responder received). No replies means silence.
    using script =
        std::function<std::vector<reply>(std::span<const std::uint8_t> query, std::size_t index)>;

    explicit scripted_dns_responder(script behaviour, std::string address = "127.0.0.1",
                                    std::uint16_t port = 0);
    ~scripted_dns_responder();
    scripted_dns_responder(const scripted_dns_responder&) = delete;
    scripted_dns_responder& operator=(const scripted_dns_responder&) = delete;

    const std::string& address() const { return bound_address; }
    std::uint16_t port() const { return bound_port; }
    std::size_t queries_received() const { return received.load(); }

    // A well-formed answer to `query`: the same ID and question, QR and RA
    // set, one A record 192.0.2.1 for the question name.
    static std::vector<std::uint8_t> answer(std::span<const std::uint8_t> query);
    // NXDOMAIN for `query`: the same ID and question, QR and RA set, no
    // record.
    static std::vector<std::uint8_t> nxdomain(std::span<const std::uint8_t> query);
    // Whether `query` asks for `name` or a name under it (no compression in
    // a query's question).
    static bool asks_under(std::span<const std::uint8_t> query, const std::string& name);
    // `message` with an OPT record appended (ARCOUNT += 1).
    static std::vector<std::uint8_t> with_opt(std::vector<std::uint8_t> message,
                                              std::uint16_t payload_size, std::uint16_t flags);
    // `message` with its ID replaced.
    static std::vector<std::uint8_t> with_id(std::vector<std::uint8_t> message, std::uint16_t id);

private:
    void serve();

    script behaviour;
    std::string bound_address;
    std::uint16_t bound_port = 0;
    int fd = -1;
    int stop_pipe[2] = {-1, -1};
    std::atomic<std::size_t> received{0};
    std::thread worker;
};
