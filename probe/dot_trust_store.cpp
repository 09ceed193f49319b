/*
 * Builds the TLS client context that sessions are made from, and turns the calling thread's
 * OpenSSL error queue into one text and a verdict on resources. A failed step drops the context,
 * so context() is non-null just when status() is ready.
 */
#include "probe/dot_trust_store.h"

#include <array>
#include <cerrno>
#include <openssl/err.h>
#include <openssl/ssl.h>

void dot_trust_store::context_free::operator()(ssl_ctx_st* context) const {
    SSL_CTX_free(context);
}

dot_trust_store::dot_trust_store(const std::string& ca_file) {
    // Errors left on this thread by earlier calls would otherwise be read first and reported as
    // the cause here.
    ERR_clear_error();
    client.reset(SSL_CTX_new(TLS_client_method()));
    if (!client || SSL_CTX_set_min_proto_version(client.get(), TLS1_2_VERSION) != 1) {
        failure_text = take_openssl_failure().text;
        client.reset();
        loaded = state::out_of_resources;
        return;
    }
    SSL_CTX_set_verify(client.get(), SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_session_cache_mode(client.get(), SSL_SESS_CACHE_OFF);
    const int done = ca_file.empty()
                         ? SSL_CTX_set_default_verify_paths(client.get())
                         : SSL_CTX_load_verify_locations(client.get(), ca_file.c_str(), nullptr);
    if (done != 1) {
        auto failure = take_openssl_failure();
        failure_text = std::move(failure.text);
        client.reset();
        loaded = failure.out_of_resources ? state::out_of_resources : state::unreadable;
        return;
    }
    loaded = state::ready;
}

dot_trust_store::~dot_trust_store() = default;

openssl_failure take_openssl_failure() {
    openssl_failure failure;
    // ERR_get_error takes the oldest entry first, so the text is the earliest error; the loop runs
    // on to empty the queue.
    for (unsigned long code = 0; (code = ERR_get_error()) != 0;) {
        if (failure.text.empty()) {
            std::array<char, 256> buffer{};
            ERR_error_string_n(code, buffer.data(), buffer.size());
            failure.text = buffer.data();
        }
        if (ERR_SYSTEM_ERROR(code)) {
            // A system error's reason is its errno: EMFILE gives out_of_resources, ENOENT leaves
            // it unset.
            const auto error = static_cast<int>(ERR_GET_REASON(code));
            failure.out_of_resources |= error == EMFILE || error == ENFILE || error == ENOMEM;
        }
    }
    return failure;
}
