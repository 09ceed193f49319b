/*
 * Tests the SOCKS5 UDP relay client in three steps: the handshake on a TCP connection, the
 * wrapping of a query in a relay header and the unwrapping of the answer. Most handshake tests
 * talk to a scripted server with fixed replies, so that refusals and exact request bytes can be
 * checked. The wrap and unwrap tests work on plain buffers. The last tests join all steps: a
 * successful association leaves the UDP socket connected to the relay, and only then can the
 * wrapped query be sent.
 */
#include "core/file_descriptor.h"
#include "tessaro/socks_relay.h"
#include "tessaro/tests/captured_output.h"
#include "testing/danted_server.h"
#include "testing/dnsmasq_server.h"
#include "testing/loopback_dns.h"
#include "testing/scripted_socks_server.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// The port is given in host order and converted here. The storage type has room for either address
// family, so the result can serve as a server address or as a relay destination.
sockaddr_storage loopback(unsigned short port) {
    sockaddr_storage storage{};
    auto& address = reinterpret_cast<sockaddr_in&>(storage);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return storage;
}

// The two sockets of one request, closed with it.
struct request_sockets {
    // Both sockets are IPv4 by default; a test that needs IPv6 replaces them before it associates.
    // The control connection has to stay open while the UDP socket is in use, because a SOCKS5
    // association ends with it.
    file_descriptor control{socket(AF_INET, SOCK_STREAM, 0)};
    file_descriptor udp{socket(AF_INET, SOCK_DGRAM, 0)};
};

struct associate_outcome {
    int result;
    std::string messages;
};

// The result is 0 on success and 1 on refusal, with the reason in the captured messages. The short
// default timeout keeps the cases with a silent server quick; an exchange with a full server
// passes a longer one.
associate_outcome associate(request_sockets& sockets, unsigned short server_port,
                            socks_credentials credentials = {}, int target_family = AF_INET,
                            int timeout_ms = 300) {
    const sockaddr_storage server = loopback(server_port);
    associate_outcome outcome{};
    outcome.messages = captured_output([&](std::FILE* out) {
        outcome.result = socks_associate(
            sockets.control.get(), sockets.udp.get(), reinterpret_cast<const sockaddr*>(&server),
            sizeof(sockaddr_in), target_family, credentials, timeout_ms, out);
    });
    return outcome;
}

// For a UDP socket this is the address it was connected to, which shows where the association
// directs the datagrams. It reads IPv4 only.
sockaddr_in peer_of(int fd) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length);
    return peer;
}

unsigned short local_port_of(int fd) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
}

// The arguments follow the order of the conversation. An offset of 8 is where the port begins in
// an IPv4 association reply, after four fixed bytes and four of address.
scripted_socks_server::script scripted(bytes method_reply = {}, bytes auth_reply = {},
                                       bytes associate_reply = {}, int relay_port_offset = -1,
                                       bytes relay_answer = {}) {
    return {std::move(method_reply), std::move(auth_reply), std::move(associate_reply),
            relay_port_offset, std::move(relay_answer)};
}

// Version 5 and two offered methods: 0 for no authentication and 2 for username and password. Both
// are offered even when the credentials are empty.
const bytes greeting = {5, 2, 0, 2};
// An IPv4 association reply with BND.ADDR 0.0.0.0; its port is the relay's.
const bytes associate_ok = {5, 0, 0, 1, 0, 0, 0, 0, 0, 0};

TEST(socks_associate, refusals_of_a_misbehaving_server) {
    struct refusal_case {
        const char* what;
        scripted_socks_server::script script;
        std::string message;
    };
    // Each script ends at the reply that has to be refused. An authentication reply must carry
    // version 1, so {5, 0} fails although its status is 0, and the message then shows that 0. The
    // IPv6 reply is complete with 22 bytes and is refused for its address type, as the target here
    // is IPv4. Error 11 is EAGAIN on Linux, the sign of a receive timeout; the reply cut to 6 of
    // 10 bytes ends there too, because the client waits for the rest.
    const refusal_case cases[] = {
        {"server is not version 5", scripted({4, 0}), "SOCKS server selection error.\n"},
        {"unsupported method", scripted({5, 1}),
         "SOCKS server require a not support authentication.\n"},
        {"no acceptable method", scripted({5, 0xFF}),
         "SOCKS server require a not support authentication.\n"},
        {"authentication refused", scripted({5, 2}, {1, 1}),
         "SOCKS server authentication error, error code is 1.\n"},
        {"authentication reply of another version", scripted({5, 2}, {5, 0}),
         "SOCKS server authentication error, error code is 0.\n"},
        {"association refused", scripted({5, 0}, {}, {5, 1, 0, 1, 0, 0, 0, 0, 0, 0}),
         "SOCKS server reply message error.\n"},
        {"association reply of another version",
         scripted({5, 0}, {}, {4, 0, 0, 1, 0, 0, 0, 0, 0, 0}),
         "SOCKS server reply message error.\n"},
        {"IPv6 address type from an IPv4 server",
         scripted({5, 0}, {}, {5, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 53}),
         "SOCKS server reply message error.\n"},
        {"silence after connect", scripted(), "SOCKS server receive error, error code is 11.\n"},
        {"silence after the method", scripted({5, 0}),
         "SOCKS server receive error, error code is 11.\n"},
        {"association reply cut short", scripted({5, 0}, {}, {5, 0, 0, 1, 0, 0}),
         "SOCKS server receive error, error code is 11.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scripted_socks_server server(c.script);
        request_sockets sockets;
        const auto outcome = associate(sockets, server.port(), {"user", "secret"});
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(outcome.messages, c.message);
        // The password must not appear in a message, whatever the reason for the refusal.
        EXPECT_EQ(outcome.messages.find("secret"), std::string::npos);
    }
}

TEST(socks_associate, handshake_messages_on_the_wire) {
    struct handshake_case {
        const char* what;
        bytes method_reply;
        socks_credentials credentials;
        int target_family;
        std::optional<bytes> auth_request; // nothing: no authentication sent
        std::size_t associate_length;
    };
    // The server's choice decides whether credentials are sent, not their presence: with method 0
    // there is no authentication message. Otherwise it holds version 1 and then each text behind
    // its length byte, so empty ones shrink to {1, 0, 0}. The request takes 4 bytes, the address
    // and 2 for the port: 10 with IPv4 and 22 with IPv6.
    const handshake_case cases[] = {
        {"no authentication although credentials are set",
         {5, 0},
         {"user", "pw"},
         AF_INET,
         std::nullopt,
         10},
        {"username and password",
         {5, 2},
         {"user", "pw"},
         AF_INET,
         bytes{1, 4, 'u', 's', 'e', 'r', 2, 'p', 'w'},
         10},
        {"empty credentials keep their length bytes",
         {5, 2},
         {"", ""},
         AF_INET,
         bytes{1, 0, 0},
         10},
        {"IPv6 target asks with address type 4", {5, 0}, {}, AF_INET6, std::nullopt, 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scripted_socks_server server(scripted(c.method_reply, {1, 0}, associate_ok, 8));
        request_sockets sockets;
        const auto outcome = associate(sockets, server.port(), c.credentials, c.target_family);
        ASSERT_EQ(outcome.result, 0) << outcome.messages;
        EXPECT_EQ(outcome.messages, "");

        const auto received = server.received();
        // The count catches an authentication message that should not have been sent, since the
        // greeting and the association request alone make two.
        ASSERT_EQ(received.size(), c.auth_request ? 3u : 2u);
        EXPECT_EQ(received[0], greeting);
        if (c.auth_request) {
            EXPECT_EQ(received[1], *c.auth_request);
        }
        // The expected request is version 5, command 3 for a UDP association, a zero byte, the
        // address type, an address of zeros and the client's own port. The zero address leaves the
        // sender's address open, while the port tells the server where datagrams will come from.
        bytes expected(c.associate_length, 0);
        expected[0] = 5;
        expected[1] = 3;
        expected[3] = c.target_family == AF_INET6 ? 4 : 1;
        // The system picks this port, so it can be read only after the association. It has to
        // equal the one already announced, which means the socket must be bound before the request
        // is written.
        const unsigned short local_port = local_port_of(sockets.udp.get());
        expected[c.associate_length - 2] = static_cast<std::uint8_t>(local_port >> 8);
        expected[c.associate_length - 1] = static_cast<std::uint8_t>(local_port);
        EXPECT_EQ(received.back(), expected);

        // BND.ADDR was 0.0.0.0: datagrams go to the server's address at BND.PORT.
        const sockaddr_in peer = peer_of(sockets.udp.get());
        EXPECT_EQ(ntohl(peer.sin_addr.s_addr), INADDR_LOOPBACK);
        EXPECT_EQ(ntohs(peer.sin_port), server.relay_port());
    }
}

TEST(socks_associate, local_failures) {
    {
        SCOPED_TRACE("nobody listens");
        unsigned short closed_port = 0;
        {
            // The server lives just long enough to lend its port. Once it is gone, connecting
            // there is refused with error 111, ECONNREFUSED on Linux.
            scripted_socks_server gone(scripted());
            closed_port = gone.port();
        }
        request_sockets sockets;
        EXPECT_EQ(associate(sockets, closed_port).messages,
                  "SOCKS server connecting error, error code is 111.\n");
    }
    {
        SCOPED_TRACE("working socket unusable");
        scripted_socks_server server(scripted({5, 0}));
        request_sockets sockets;
        // An empty descriptor makes the first use of the UDP socket fail with 9, EBADF. The script
        // has no association reply, so the failure must come before the client waits for one;
        // otherwise error 11 would be reported.
        sockets.udp = file_descriptor();
        EXPECT_EQ(associate(sockets, server.port()).messages,
                  "Connecting error, error code is 9.\n");
    }
    {
        SCOPED_TRACE("credentials too long to send");
        scripted_socks_server server(scripted({5, 2}, {1, 0}, associate_ok, 8));
        request_sockets sockets;
        // One character more than a length byte can express. The client must refuse with 90,
        // EMSGSIZE, rather than send a length that has wrapped around to 0.
        const std::string long_name(256, 'u');
        const auto outcome = associate(sockets, server.port(), {long_name, "pw"});
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(outcome.messages, "Send packet error, error code is 90.\n");
    }
}

TEST(socks_associate, ipv6_sockets_reach_an_ipv4_server) {
    // An IPv6 target makes the request's sockets IPv6 even when the SOCKS
    // server has an IPv4 address.
    scripted_socks_server server(scripted({5, 0}, {}, associate_ok, 8));
    request_sockets sockets;
    sockets.control = file_descriptor(socket(AF_INET6, SOCK_STREAM, 0));
    sockets.udp = file_descriptor(socket(AF_INET6, SOCK_DGRAM, 0));
    const auto outcome = associate(sockets, server.port(), {}, AF_INET6);
    ASSERT_EQ(outcome.result, 0) << outcome.messages;
    sockaddr_in6 peer{};
    socklen_t length = sizeof peer;
    ASSERT_EQ(getpeername(sockets.udp.get(), reinterpret_cast<sockaddr*>(&peer), &length), 0);
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &peer.sin6_addr, text, sizeof text);
    EXPECT_STREQ(text, "::ffff:127.0.0.1");
    EXPECT_EQ(ntohs(peer.sin6_port), server.relay_port());
    // The request follows the target family, so it has the 22 bytes of address type 4 even though
    // the server itself is IPv4.
    EXPECT_EQ(server.received().back().size(), 22u);
}

TEST(socks_wrap, headers_for_every_destination) {
    sockaddr_storage ipv4 = loopback(53);
    sockaddr_storage ipv6{};
    auto& v6 = reinterpret_cast<sockaddr_in6&>(ipv6);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(5353);
    inet_pton(AF_INET6, "2001:db8::1", &v6.sin6_addr);

    struct wrap_case {
        const char* what;
        // A destination is either a socket address, which brings its own port, or a null pointer
        // with a host name and a port in network byte order.
        socks_destination destination;
        std::size_t buffer_size;
        std::optional<bytes> header;
    };
    // The "dns.test" header takes 4 fixed bytes, 1 length byte, 8 characters and 2 for the port,
    // 15 in all. With the 4-byte message a buffer of 19 is just enough and one of 18 is refused.
    // The port 5353 appears as 0x14, 0xE9.
    const wrap_case cases[] = {
        {"IPv4", {&ipv4, {}, 0}, 512, bytes{0, 0, 0, 1, 127, 0, 0, 1, 0, 53}},
        {"IPv6", {&ipv6, {}, 0}, 512, bytes{0, 0, 0, 4, 0x20, 0x01, 0x0d, 0xb8, 0, 0,    0,
                                            0, 0, 0, 0, 0,    0,    0,    0,    1, 0x14, 0xE9}},
        {"host name",
         {nullptr, "dns.test", htons(53)},
         512,
         bytes{0, 0, 0, 3, 8, 'd', 'n', 's', '.', 't', 'e', 's', 't', 0, 53}},
        {"host name filling the buffer exactly",
         {nullptr, "dns.test", htons(53)},
         15 + 4,
         bytes{0, 0, 0, 3, 8, 'd', 'n', 's', '.', 't', 'e', 's', 't', 0, 53}},
        {"host name without text", {nullptr, "", htons(53)}, 512, std::nullopt},
        {"header does not fit the buffer", {nullptr, "dns.test", htons(53)}, 15 + 3, std::nullopt},
        {"name longer than a length byte",
         {nullptr, std::string_view(std::string(256, 'x')), 53},
         1024,
         std::nullopt},
    };
    const bytes message = {0xAB, 0xCD, 0xEF, 0x01};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The message starts at the front of the buffer and has to be moved back to make room for
        // the header. The filler 0xEE makes bytes that were never written stand out in the
        // comparison.
        bytes buffer(c.buffer_size, 0xEE);
        std::copy(message.begin(), message.end(), buffer.begin());
        std::optional<std::size_t> length;
        const std::string messages = captured_output([&](std::FILE* out) {
            length = socks_wrap(buffer, message.size(), c.destination, out);
        });
        if (!c.header) {
            EXPECT_FALSE(length);
            EXPECT_EQ(messages, "Make SOCKS packet header error.\n");
            continue;
        }
        ASSERT_TRUE(length);
        EXPECT_EQ(messages, "");
        bytes expected = *c.header;
        expected.insert(expected.end(), message.begin(), message.end());
        EXPECT_EQ(bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*length)),
                  expected);
    }
}

TEST(socks_unwrap, header_checks) {
    const bytes dns = {0x42, 0x42, 0x81, 0x80};
    struct unwrap_case {
        const char* what;
        bytes header;
        bool accepted;
    };
    // The first three bytes, two reserved and the fragment number, must be zero. The host name
    // case is accepted with a header of 4 + 1 + 1 + 2 = 8 bytes, so the header length has to be
    // derived from the address type. An empty name is accepted too and leaves a header of 7.
    const unwrap_case cases[] = {
        {"IPv4", {0, 0, 0, 1, 127, 0, 0, 1, 0, 53}, true},
        {"IPv6", bytes{0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 53}, true},
        {"fragment 1", {0, 0, 1, 1, 127, 0, 0, 1, 0, 53}, false},
        {"reserved bytes set", {0, 1, 0, 1, 127, 0, 0, 1, 0, 53}, false},
        {"host name address type", {0, 0, 0, 3, 1, 'x', 0, 53}, true},
        {"empty host name", {0, 0, 0, 3, 0, 0, 53}, true},
        {"unknown address type", {0, 0, 0, 2, 127, 0, 0, 1, 0, 53}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bytes datagram = c.header;
        datagram.insert(datagram.end(), dns.begin(), dns.end());
        std::optional<std::size_t> length;
        const std::string messages =
            captured_output([&](std::FILE* out) { length = socks_unwrap(datagram, out); });
        if (c.accepted) {
            ASSERT_TRUE(length);
            // On success the header is gone: the message now begins at the front of the same
            // buffer and the returned length counts only the message.
            EXPECT_EQ(
                bytes(datagram.begin(), datagram.begin() + static_cast<std::ptrdiff_t>(*length)),
                dns);
            EXPECT_EQ(messages, "");
        } else {
            EXPECT_FALSE(length);
            EXPECT_EQ(messages, "SOCKS receive data format error.\n");
        }
    }
    // A header with nothing after it carries no message.
    bytes bare = {0, 0, 0, 1, 127, 0, 0, 1, 0, 53};
    EXPECT_FALSE(socks_unwrap(bare, nullptr));
    bytes nothing;
    EXPECT_FALSE(socks_unwrap(nothing, nullptr));
    // A host name that claims more bytes than the datagram holds.
    bytes overlong = {0, 0, 0, 3, 200, 'x', 0, 53, 1, 2, 3, 4};
    EXPECT_FALSE(socks_unwrap(overlong, nullptr));
}

// One whole exchange through a relay: associate, wrap, send, receive, unwrap.
struct relayed_answer {
    std::string messages;
    // Stays empty when any step fails, so a test can tell a lost or refused answer from a received
    // one.
    std::optional<bytes> answer;
};

relayed_answer exchange_through(unsigned short socks_port, socks_credentials credentials,
                                const socks_destination& destination, const bytes& query) {
    relayed_answer outcome;
    request_sockets sockets;
    const auto associated = associate(sockets, socks_port, credentials, AF_INET, 2000);
    outcome.messages = associated.messages;
    if (associated.result != 0) {
        return outcome;
    }
    // One buffer serves both directions. It is larger than the query because the relay header is
    // put in front, and the answer later overwrites it.
    bytes buffer(1500);
    std::copy(query.begin(), query.end(), buffer.begin());
    const auto length = socks_wrap(buffer, query.size(), destination, stderr);
    // No address is given to send, because the association has already connected the socket to the
    // relay.
    if (!length || send(sockets.udp.get(), buffer.data(), *length, 0) < 0) {
        return outcome;
    }
    // Without this limit a lost datagram would block the test forever.
    timeval limit{2, 0};
    setsockopt(sockets.udp.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const ssize_t got = recv(sockets.udp.get(), buffer.data(), buffer.size(), 0);
    // This covers a failed receive, which gives -1, as well as a datagram too short to be of use.
    // Neither adds a message.
    if (got < 20) {
        return outcome;
    }
    outcome.messages += captured_output([&](std::FILE* out) {
        const auto message =
            socks_unwrap(std::span(buffer).first(static_cast<std::size_t>(got)), out);
        if (message) {
            outcome.answer =
                bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*message));
        }
    });
    return outcome;
}

TEST(socks_relay, answer_with_fragment_set_is_refused) {
    bytes answer = {0, 0, 1, 1, 127, 0, 0, 1, 0, 53};
    // The padding carries the datagram past the minimum size in exchange_through, so that it is
    // the fragment byte which gets it refused.
    answer.resize(40, 0);
    scripted_socks_server server(scripted({5, 0}, {}, associate_ok, 8, answer));
    sockaddr_storage target = loopback(53);
    const auto outcome =
        exchange_through(server.port(), {}, {&target, {}, 0}, make_dns_query("x.test", 1));
    EXPECT_FALSE(outcome.answer);
    EXPECT_EQ(outcome.messages, "SOCKS receive data format error.\n");
}

// The parameter says whether the proxy demands a username and password. The DNS server behind it
// is shared by both runs.
class through_dante : public testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() { dns = new dnsmasq_server(); }
    static void TearDownTestSuite() {
        delete dns;
        dns = nullptr;
    }
    static dnsmasq_server* dns;
};

dnsmasq_server* through_dante::dns = nullptr;

// Looks for the raw address bytes anywhere in the answer, which avoids decoding the records.
bool holds_address(const bytes& answer, const bytes& address) {
    return std::search(answer.begin(), answer.end(), address.begin(), address.end()) !=
           answer.end();
}

TEST_P(through_dante, queries_reach_the_resolver_and_answers_come_back) {
    const bool password = GetParam();
    danted_server socks(password);
    const socks_credentials credentials =
        password ? socks_credentials{danted_server::username, danted_server::password}
                 : socks_credentials{};
    const bytes query = make_dns_query(dnsmasq_server::www_name, 0x5151);

    sockaddr_storage target = loopback(dns->port());
    const auto by_address = exchange_through(socks.port(), credentials, {&target, {}, 0}, query);
    EXPECT_EQ(by_address.messages, "");
    ASSERT_TRUE(by_address.answer);
    // The query's ID is 0x5151, so a first byte of 0x51 shows that the relay header was removed
    // completely and the DNS message starts at index 0.
    EXPECT_EQ((*by_address.answer)[0], 0x51);
    EXPECT_TRUE(holds_address(*by_address.answer, {192, 0, 2, 10}));

    // A host-name target is resolved by the server, never by us.
    const auto by_name = exchange_through(socks.port(), credentials,
                                          {nullptr, "localhost", htons(dns->port())}, query);
    EXPECT_EQ(by_name.messages, "");
    ASSERT_TRUE(by_name.answer);
    EXPECT_TRUE(holds_address(*by_name.answer, {192, 0, 2, 10}));

    if (password) {
        const auto refused = exchange_through(
            socks.port(), {danted_server::username, "wrong-password"}, {&target, {}, 0}, query);
        // Only the start of the message is compared, as the code at its end is the server's own
        // choice.
        EXPECT_TRUE(
            refused.messages.starts_with("SOCKS server authentication error, error code is "))
            << refused.messages;
        EXPECT_EQ(refused.messages.find("wrong-password"), std::string::npos);
        EXPECT_FALSE(refused.answer);
    }
}

INSTANTIATE_TEST_SUITE_P(authentication, through_dante, testing::Values(false, true),
                         [](const auto& p) {
                             // These names replace the parameter's index in the test names. They
                             // may contain only letters, digits and underscores.
                             return std::string(p.param ? "with_password" : "without_password");
                         });

} // namespace
