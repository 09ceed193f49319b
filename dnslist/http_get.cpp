#include "dnslist/http_get.h"

#include "dnslist/curl_options.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <memory>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// libcurl wants one global initialisation before any handle exists, and its
// clean-up only once every handle is gone: the end of the process.
class curl_library {
public:
    curl_library() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~curl_library() { curl_global_cleanup(); }
    curl_library(const curl_library&) = delete;
    curl_library& operator=(const curl_library&) = delete;
};

void ensure_curl_initialised() {
    static curl_library library;
}

struct transfer {
    CURL* curl = nullptr;
    const http_get_limits* limits = nullptr;
    http_get_outcome* outcome = nullptr;
    const stop_signal* stop = nullptr;
    bool body_too_large = false;

    bool stop_requested() const { return stop != nullptr && stop->requested(); }
};

long response_code_of(CURL* curl) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<transfer*>(user);
    const std::size_t bytes = size * count;
    if (response_code_of(state.curl) != 200) {
        // The caller only needs the status of a refusal; stop reading here.
        return 0;
    }
    if (bytes > state.limits->max_body_bytes - state.outcome->body.size()) {
        state.body_too_large = true;
        return 0;
    }
    state.outcome->body.append(data, bytes);
    return bytes;
}

// libcurl calls this while it waits and while data flows; a non-zero answer
// aborts the transfer with CURLE_ABORTED_BY_CALLBACK.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const transfer*>(user)->stop_requested() ? 1 : 0;
}

// libcurl reports every refused certificate as one code; the chain check's own
// result (OpenSSL's, the backend this build links) tells the reasons apart.
list_failure certificate_reason_of(long verify_result) {
    switch (verify_result) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return list_failure::certificate_wrong_name;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return list_failure::certificate_expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return list_failure::certificate_not_yet_valid;
    default:
        return list_failure::certificate_untrusted;
    }
}

// What libcurl's code says went wrong, for a transfer that was set up and
// started. The codes not named are those this transfer's options cannot
// produce, or that say no more than that it failed.
list_failure reason_of(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return list_failure::cannot_resolve;
    case CURLE_COULDNT_CONNECT:
        return list_failure::cannot_connect;
    case CURLE_OPERATION_TIMEDOUT:
        return list_failure::timed_out;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
        return list_failure::tls_failed;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_PROXY:
        return list_failure::connection_broken;
    case CURLE_PARTIAL_FILE:
        return list_failure::body_cut_short;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_HTTP3:
        return list_failure::bad_reply;
    default:
        return list_failure::transfer_failed;
    }
}

// libcurl checks the name after the handshake and leaves no reason behind that
// tells it from other refusals; asking OpenSSL to check it as part of the
// chain records a mismatch as such. libcurl's own check still follows.
CURLcode check_name_in_chain(CURL*, void* context, void* user) {
    const std::string& name = *static_cast<const std::string*>(user);
    X509_VERIFY_PARAM* parameters = SSL_CTX_get0_param(static_cast<SSL_CTX*>(context));
    in6_addr address{};
    const bool is_address = ::inet_pton(AF_INET, name.c_str(), &address) == 1 ||
                            ::inet_pton(AF_INET6, name.c_str(), &address) == 1;
    const int set = is_address ? X509_VERIFY_PARAM_set1_ip_asc(parameters, name.c_str())
                               : X509_VERIFY_PARAM_set1_host(parameters, name.c_str(), 0);
    return set == 1 ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

// The options that decide whom the request may reach and trust come first:
// if this libcurl refuses one of them, nothing else is set up.
void set_security_options(curl_options& options, const list_service_url& url,
                          const http_get_trust& trust, const std::string& peer_name) {
    // Only the address's own scheme: an https:// address never falls back to
    // plain HTTP, and a redirect is not followed at all.
    options.set(VANTORO_CURLOPT(CURLOPT_PROTOCOLS_STR), url.scheme.c_str());
    if (url.scheme == "https") {
        options.set(VANTORO_CURLOPT(CURLOPT_SSLVERSION),
                    static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        // Only some TLS back ends take the context callback; without it a
        // wrong name could not be told from other refusals.
        options.set(VANTORO_CURLOPT(CURLOPT_SSL_CTX_FUNCTION), &check_name_in_chain);
        options.set(VANTORO_CURLOPT(CURLOPT_SSL_CTX_DATA), &peer_name);
        options.set(VANTORO_CURLOPT(CURLOPT_SSL_VERIFYPEER), 1L);
        options.set(VANTORO_CURLOPT(CURLOPT_SSL_VERIFYHOST), 2L);
        if (!trust.ca_file.empty()) {
            // Only the named authorities: a private list service is not
            // vouched for by whoever else the system trusts.
            options.set(VANTORO_CURLOPT(CURLOPT_CAINFO), trust.ca_file.c_str());
            options.set(VANTORO_CURLOPT(CURLOPT_CAPATH), static_cast<const char*>(nullptr));
        }
    }
    options.set(VANTORO_CURLOPT(CURLOPT_REDIR_PROTOCOLS_STR), url.scheme.c_str());
    options.set(VANTORO_CURLOPT(CURLOPT_FOLLOWLOCATION), 0L);
    if (url.loopback()) {
        // A proxy between this machine and its own list service would choose
        // the resolvers: http_proxy and all_proxy do not apply here.
        options.set(VANTORO_CURLOPT(CURLOPT_NOPROXY), "*");
    }
}

void set_transfer_options(curl_options& options, const list_service_url& url,
                          const http_get_limits& limits, transfer& state, char* error_buffer) {
    options.set(VANTORO_CURLOPT(CURLOPT_CURLU), url.handle());
    options.set(VANTORO_CURLOPT(CURLOPT_HTTPGET), 1L);
    options.set(VANTORO_CURLOPT(CURLOPT_TIMEOUT_MS),
                static_cast<long>(limits.total_timeout.count()));
    // Worker threads must not get SIGALRM from name resolution time-outs.
    options.set(VANTORO_CURLOPT(CURLOPT_NOSIGNAL), 1L);
    // A stop or a time-out during name resolution must not wait for the
    // resolver thread to finish.
    options.set(VANTORO_CURLOPT(CURLOPT_QUICK_EXIT), 1L);
    options.set(VANTORO_CURLOPT(CURLOPT_ERRORBUFFER), error_buffer);
    options.set(VANTORO_CURLOPT(CURLOPT_WRITEFUNCTION), &on_body);
    options.set(VANTORO_CURLOPT(CURLOPT_WRITEDATA), &state);
    if (state.stop != nullptr) {
        options.set(VANTORO_CURLOPT(CURLOPT_XFERINFOFUNCTION), &on_progress);
        options.set(VANTORO_CURLOPT(CURLOPT_XFERINFODATA), &state);
        options.set(VANTORO_CURLOPT(CURLOPT_NOPROGRESS), 0L);
    }
}

struct multi_deleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct easy_deleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// An easy handle inside a multi handle for the length of one transfer; it must
// leave the multi handle before either is cleaned up.
class attached_transfer {
public:
    attached_transfer(CURLM* into, CURL* transfer) : multi(into), curl(transfer) {
        added = curl_multi_add_handle(multi, curl);
    }
    ~attached_transfer() {
        if (added == CURLM_OK) {
            curl_multi_remove_handle(multi, curl);
        }
    }
    attached_transfer(const attached_transfer&) = delete;
    attached_transfer& operator=(const attached_transfer&) = delete;
    CURLMcode result() const { return added; }

private:
    CURLM* multi;
    CURL* curl;
    CURLMcode added;
};

// What ended the transfer, as libcurl's code; CURLE_ABORTED_BY_CALLBACK for a
// stop seen between libcurl's steps. The wait is curl_multi_poll rather than
// curl_easy_perform so that it also waits on the stop's descriptor: a stop
// wakes it at once.
CURLcode run(CURLM* multi, const transfer& state, std::string& multi_error) {
    curl_waitfd stop_wait{};
    unsigned stop_waits = 0;
    if (state.stop != nullptr && state.stop->descriptor() >= 0) {
        stop_wait.fd = state.stop->descriptor();
        stop_wait.events = CURL_WAIT_POLLIN;
        stop_waits = 1;
    }
    int running = 1;
    while (true) {
        if (state.stop_requested()) {
            return CURLE_ABORTED_BY_CALLBACK;
        }
        const CURLMcode performed = curl_multi_perform(multi, &running);
        if (performed != CURLM_OK) {
            multi_error = curl_multi_strerror(performed);
            return CURLE_FAILED_INIT;
        }
        if (running == 0) {
            break;
        }
        // libcurl's own time-outs end the wait when they fall due; the second
        // is only the longest it sleeps without one.
        const CURLMcode polled = curl_multi_poll(multi, &stop_wait, stop_waits, 1000, nullptr);
        if (polled != CURLM_OK) {
            multi_error = curl_multi_strerror(polled);
            return CURLE_FAILED_INIT;
        }
    }
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE) {
            return message->data.result;
        }
    }
    multi_error = "libcurl reported no result for the transfer";
    return CURLE_FAILED_INIT;
}

void record_failure(CURL* curl, CURLcode code, const char* error_buffer,
                    http_get_outcome& outcome) {
    outcome.error = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    outcome.reason = reason_of(code);
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        outcome.failure = http_get_failure::timed_out;
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        outcome.failure = http_get_failure::stopped;
        outcome.reason = list_failure::stopped;
        break;
    case CURLE_SSL_CACERT_BADFILE:
        outcome.failure = http_get_failure::ca_file_unusable;
        outcome.reason = list_failure::ca_file_refused;
        break;
    case CURLE_PEER_FAILED_VERIFICATION: {
        long verify_result = X509_V_OK;
        curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify_result);
        outcome.failure = http_get_failure::certificate_refused;
        outcome.reason = certificate_reason_of(verify_result);
        break;
    }
    default:
        outcome.failure = http_get_failure::transfer;
        break;
    }
}

http_get_outcome not_started(list_failure reason, std::string error) {
    http_get_outcome outcome;
    outcome.failure = http_get_failure::not_started;
    outcome.reason = reason;
    outcome.error = std::move(error);
    return outcome;
}

} // namespace

http_get_outcome http_get(const list_service_url& url, const http_get_limits& limits,
                          const http_get_trust& trust, const stop_signal* stop) {
    ensure_curl_initialised();
    const std::unique_ptr<CURL, easy_deleter> handle(curl_easy_init());
    const std::unique_ptr<CURLM, multi_deleter> multi(curl_multi_init());
    if (!handle || !multi) {
        return not_started(list_failure::no_memory, "could not create an HTTP handle");
    }
    http_get_outcome outcome;
    CURL* curl = handle.get();
    transfer state{curl, &limits, &outcome, stop};
    char error_buffer[CURL_ERROR_SIZE] = {};
    const std::string peer_name = url.name();
    curl_options options(curl);
    set_security_options(options, url, trust, peer_name);
    set_transfer_options(options, url, limits, state, error_buffer);
    if (!options.refusal().empty()) {
        return not_started(list_failure::option_refused, options.refusal());
    }

    const attached_transfer attached(multi.get(), curl);
    if (attached.result() != CURLM_OK) {
        return not_started(list_failure::library_failed, curl_multi_strerror(attached.result()));
    }
    std::string multi_error;
    const CURLcode code = run(multi.get(), state, multi_error);
    const long status = response_code_of(curl);
    outcome.response_arrived = status != 0;
    outcome.status = static_cast<int>(status);
    if (!multi_error.empty()) {
        // libcurl's own machinery failed on this machine (memory, its wake-up
        // pipe): the service was never the problem.
        outcome.failure = http_get_failure::not_started;
        outcome.reason = list_failure::library_failed;
        outcome.error = multi_error;
    } else if (code == CURLE_OUT_OF_MEMORY || code == CURLE_FAILED_INIT) {
        outcome.failure = http_get_failure::not_started;
        outcome.reason =
            code == CURLE_OUT_OF_MEMORY ? list_failure::no_memory : list_failure::library_failed;
        outcome.error = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    } else if (state.body_too_large) {
        outcome.failure = http_get_failure::body_too_large;
        outcome.reason = list_failure::body_too_large;
        outcome.error =
            "the answer is longer than " + std::to_string(limits.max_body_bytes) + " bytes";
    } else if (code != CURLE_OK) {
        record_failure(curl, code, error_buffer, outcome);
    }
    if (outcome.status != 200) {
        outcome.body.clear();
    }
    return outcome;
}

http_get_outcome http_get(const std::string& url, const http_get_limits& limits,
                          const http_get_trust& trust, const stop_signal* stop) {
    const list_service_url_check check = parse_list_service_url(url);
    if (!check.url) {
        return not_started(check.reason, check.problem);
    }
    return http_get(*check.url, limits, trust, stop);
}

ca_file_verdict check_ca_file(const std::string& path) {
    // Non-blocking, so that a FIFO in its place cannot hold the open up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return {list_failure::ca_file_unopenable, std::strerror(errno)};
    }
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    ::close(fd);
    if (!regular) {
        return {list_failure::ca_file_not_regular, {}};
    }
    // The loader libcurl's OpenSSL back end uses, so that a file it would
    // refuse after connecting is refused here, before anything is sent.
    const std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                        &X509_STORE_free);
    const bool loaded = store && X509_STORE_load_file(store.get(), path.c_str()) == 1;
    ERR_clear_error();
    return loaded ? ca_file_verdict{} : ca_file_verdict{list_failure::ca_file_no_certificate, {}};
}

std::string ca_file_problem(const std::string& path) {
    const ca_file_verdict verdict = check_ca_file(path);
    switch (verdict.reason) {
    case list_failure::none:
        return {};
    case list_failure::ca_file_unopenable:
        return "cannot open it: " + verdict.detail;
    case list_failure::ca_file_not_regular:
        return "it is not a regular file";
    default:
        return "it holds no PEM certificate";
    }
}
