#pragma once

#include "core/result_code.h"
#include "workflows/selector_results.h"

#include <string>

// The window's (or the CLI's) way into the selector. Every operation blocks
// for the whole job and is meant to run on a worker thread, never on the UI
// thread; progress goes to the selector's progress log as it happens.
class ui_notifyer {
public:
    virtual ~ui_notifyer() = default;

    // Called once when the window is ready. Does nothing; returns success.
    virtual result_code init() = 0;
    // The one-click job. On success `result->elapsed` gets the duration
    // ("2341ms"); the measured rows and the adapter are filled as far as the
    // job got.
    virtual result_code auto_done(auto_done_result_data* result) = 0;
    // Downloads and probes the list. `elapsed` is set on every path; rows are
    // appended only after a successful download.
    virtual result_code freshen_dns(freshen_dns_info_result_data* result) = 0;
    // Lists the switchable adapters. On failure `result` is left untouched.
    virtual result_code freshen_adapter(freshen_adapter_info_result_data* result) = 0;
    // Makes `dns` the first server of the adapter with `key`, keeping one of
    // its current servers as the second. A resolver that redirects names
    // that do not exist is refused (resolver_redirects) unless `force`: the
    // user has been shown that it does and confirmed.
    virtual result_code switch_adapter_dns(adapter_key key, const std::string& dns, bool force) = 0;
    // The same over DNS over TLS: `dns` becomes the adapter's only server,
    // written for the TLS name `tls_name`, once its certificate and name pass
    // the selector's own check.
    virtual result_code switch_adapter_dns(adapter_key key, const std::string& dns,
                                           const std::string& tls_name, bool force) = 0;
    // Puts back the DNS setting the adapter had before Vantoro first switched
    // it; an adapter never switched is left alone (success).
    virtual result_code restore_adapter_dns(adapter_key key) = 0;
};
