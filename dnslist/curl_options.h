#pragma once

#include <curl/curl.h>
#include <string>

// curl_easy_setopt with every result kept. libcurl refuses an option its build
// cannot honour (a TLS back end without the context callback, a missing
// protocol); a transfer set up without it would not be the one asked for, so
// the first refusal is kept by name and reason and no later option is set.
class curl_options {
public:
    explicit curl_options(CURL* transfer) : handle(transfer) {}

    // False once any option has been refused, this one or an earlier one.
    template <typename value_type> bool set(CURLoption option, const char* name, value_type value) {
        if (!first_refusal.empty()) {
            return false;
        }
        const CURLcode code = curl_easy_setopt(handle, option, value);
        if (code != CURLE_OK) {
            first_refusal = std::string(name) + ": " + curl_easy_strerror(code);
            return false;
        }
        return true;
    }

    // "CURLOPT_NAME: libcurl's reason", or empty while every option was taken.
    const std::string& refusal() const { return first_refusal; }

private:
    CURL* handle;
    std::string first_refusal;
};

// The option and its name, for curl_options::set.
#define VANTORO_CURLOPT(option) option, #option
