#include "dnslist/listd/tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace {

// The reason of the oldest queued OpenSSL error, and the queue emptied.
std::string openssl_error() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return "unknown TLS error";
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

} // namespace

tls_context::tls_context(const std::string& certificate_file, const std::string& key_file) {
    context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr) {
        failure = "cannot create a TLS context: " + openssl_error();
        return;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // Non-blocking sockets: a write may hand over part of a response, and
    // retry with the rest from a buffer that has since moved.
    SSL_CTX_set_mode(context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_ENABLE_PARTIAL_WRITE);
    if (SSL_CTX_use_certificate_chain_file(context, certificate_file.c_str()) != 1) {
        failure = "cannot use the certificate " + certificate_file + ": " + openssl_error();
    } else if (SSL_CTX_use_PrivateKey_file(context, key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
        failure = "cannot use the key " + key_file + ": " + openssl_error();
    } else if (SSL_CTX_check_private_key(context) != 1) {
        failure = "the key " + key_file + " does not belong to the certificate " +
                  certificate_file + ": " + openssl_error();
    }
}

tls_context::~tls_context() {
    SSL_CTX_free(context);
}

ssl_st* tls_context::new_session(int fd) const {
    SSL* session = SSL_new(context);
    if (session == nullptr) {
        ERR_clear_error();
        return nullptr;
    }
    if (SSL_set_fd(session, fd) != 1) {
        ERR_clear_error();
        SSL_free(session);
        return nullptr;
    }
    SSL_set_accept_state(session);
    return session;
}
