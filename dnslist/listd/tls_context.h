#pragma once

#include <memory>
#include <string>

struct ssl_ctx_st;
struct ssl_st;

// The server side of TLS: one certificate chain and its key, TLS 1.2 or later.
class tls_context {
public:
    // Loads a PEM certificate chain (the server's first) and its PEM key.
    // Check problem() before use.
    tls_context(const std::string& certificate_file, const std::string& key_file);
    ~tls_context();
    tls_context(const tls_context&) = delete;
    tls_context& operator=(const tls_context&) = delete;

    // Empty when the context is ready; else why the files could not be used.
    const std::string& problem() const { return failure; }
    // A new server session on the connected socket `fd` (not owned), or null.
    ssl_st* new_session(int fd) const;

private:
    ssl_ctx_st* context = nullptr;
    std::string failure;
};
