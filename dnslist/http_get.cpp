#include "dnslist/http_get.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>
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

} // namespace

http_get_outcome http_get(const std::string& url, const http_get_limits& limits) {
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
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http");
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
        outcome.error =
            "the answer is longer than " + std::to_string(limits.max_body_bytes) + " bytes";
    } else if (code != CURLE_OK) {
        outcome.error = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    }
    if (outcome.status != 200) {
        outcome.body.clear();
    }
    return outcome;
}
