#include "dnslist/http_get.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <string_view>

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
    const http_get_limits* limits = nullptr;
    http_get_outcome* outcome = nullptr;
    bool body_too_large = false;
};

// "HTTP/1.1 404 Not Found" -> 404; -1 when the line is not a status line.
int status_of(std::string_view line) {
    if (!line.starts_with("HTTP/")) {
        return -1;
    }
    const auto space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) {
        return -1;
    }
    int status = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        const char digit = line[i];
        if (digit < '0' || digit > '9') {
            return -1;
        }
        status = status * 10 + (digit - '0');
    }
    return status;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<transfer*>(user);
    const std::size_t bytes = size * count;
    const int status = status_of(std::string_view(data, bytes));
    if (status >= 0) {
        state.outcome->response_arrived = true;
        state.outcome->status = status;
    }
    return bytes;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<transfer*>(user);
    const std::size_t bytes = size * count;
    if (state.outcome->status != 200) {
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

// libcurl reports every refused certificate as one code; the chain check's own
// result (OpenSSL's, the backend this build links) tells the reasons apart.
std::string certificate_problem_of(long verify_result) {
    switch (verify_result) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return "wrong name";
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return "expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "not yet valid";
    default:
        return "untrusted";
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

void set_tls_checks(CURL* curl, const http_get_trust& trust) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!trust.ca_file.empty()) {
        // Only the named authorities: a private list service is not vouched
        // for by whoever else the system trusts.
        curl_easy_setopt(curl, CURLOPT_CAINFO, trust.ca_file.c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    if (!trust.peer_name.empty()) {
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &check_name_in_chain);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &trust.peer_name);
    }
}

} // namespace

http_get_outcome http_get(const std::string& url, const http_get_limits& limits,
                          const http_get_trust& trust) {
    ensure_curl_initialised();
    http_get_outcome outcome;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(),
                                                               &curl_easy_cleanup);
    if (!handle) {
        outcome.error = "could not create an HTTP handle";
        return outcome;
    }
    transfer state{&limits, &outcome};
    char error_buffer[CURL_ERROR_SIZE] = {};
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // Only the address's own scheme: an https:// address never falls back to
    // plain HTTP, and a redirect is not followed at all.
    const char* scheme = url.starts_with("https://") ? "https" : "http";
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, scheme);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme);
    set_tls_checks(curl, trust);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count()));
    // Worker threads must not get SIGALRM from name resolution time-outs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);

    const CURLcode code = curl_easy_perform(curl);
    if (state.body_too_large) {
        outcome.failure = http_get_failure::body_too_large;
        outcome.error =
            "the answer is longer than " + std::to_string(limits.max_body_bytes) + " bytes";
    } else if (code != CURLE_OK) {
        outcome.error = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
        if (code == CURLE_OPERATION_TIMEDOUT) {
            outcome.failure = http_get_failure::timed_out;
        } else if (code == CURLE_PEER_FAILED_VERIFICATION) {
            long verify_result = X509_V_OK;
            curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify_result);
            outcome.failure = http_get_failure::certificate_refused;
            outcome.certificate_problem = certificate_problem_of(verify_result);
        } else {
            outcome.failure = http_get_failure::transfer;
        }
    }
    if (outcome.status != 200) {
        outcome.body.clear();
    }
    return outcome;
}
