#pragma once

#include <memory>
#include <string>

struct ssl_ctx_st;

// The certificate authorities a DNS-over-TLS measurement trusts, with the
// TLS client settings every measurement shares (TLS 1.2 or later, the peer's
// certificate verified, no session resumption, so that every measurement
// makes and checks a full handshake). Loaded once and then only read: any
// number of measurements may use one store at once, on any threads. Loading
// Debian's system store takes tens of milliseconds (bench/dot_figures.sh),
// too long to pay for every server of a list.
class dot_trust_store {
public:
    enum class state {
        ready,
        unreadable,       // the CA file is missing or holds no certificate: see detail()
        out_of_resources, // this machine had no descriptor or memory to read it
    };

    // The CAs of the PEM file `ca_file` alone, or OpenSSL's default system
    // paths (Debian's /etc/ssl/certs) when it is empty.
    explicit dot_trust_store(const std::string& ca_file = {});
    ~dot_trust_store();
    dot_trust_store(const dot_trust_store&) = delete;
    dot_trust_store& operator=(const dot_trust_store&) = delete;

    state status() const { return loaded; }
    // OpenSSL's error text when the store is not ready.
    const std::string& detail() const { return failure_text; }
    // The TLS client context to make sessions from; null unless ready.
    ssl_ctx_st* context() const { return client.get(); }

private:
    struct context_free {
        void operator()(ssl_ctx_st* context) const;
    };
    std::unique_ptr<ssl_ctx_st, context_free> client;
    state loaded = state::out_of_resources;
    std::string failure_text;
};

// What OpenSSL's error queue of the calling thread held: the first error as
// text, and whether a system error in it says this machine ran out of
// descriptors or memory. Empties the queue, so that the thread's next
// OpenSSL call starts clean.
struct openssl_failure {
    std::string text;
    bool out_of_resources = false;
};
openssl_failure take_openssl_failure();
