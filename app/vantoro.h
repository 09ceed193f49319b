#pragma once

#include "app/ui_notifyer.h"
#include "core/progress_log.h"
#include "core/result_code.h"
#include "core/singleton.h"
#include "workflows/job_control.h"
#include "workflows/resolver_probing.h"
#include "workflows/selector_services.h"

#include <string>
#include <vector>

// The selector: the object that does the work behind every button, on top of
// every other layer. It keeps no state of its own between operations; each
// one reads the list and the adapters afresh. Two things are handed to it
// before the first operation runs, on the main thread, and then only read:
// - the progress log every line goes to (the window, the CLI's terminal, a
//   test's recorder); until one is attached, lines go plainly to stderr;
// - the services it calls (the system's, unless a test or a lab attaches
//   others).
class vantoro : public singleton<vantoro>, public ui_notifyer {
public:
    vantoro();

    // Not thread-safe: call before any operation has started.
    void attach_log(progress_log& log);
    void attach_services(selector_services& services);
    // How many resolvers are measured at once and the checked name every
    // probe asks for. `parallel` is held within 1 to 64 and within what this
    // process's descriptor limit leaves room for; the count used is returned,
    // and `note` gets a line saying why when it is less than asked. Not
    // thread-safe: call before any operation.
    unsigned set_probing(unsigned parallel, std::string test_domain, std::string& note);
    // A line that init logs as a warning once the window can show it (a
    // setting the front end refused). Not thread-safe: call before init.
    void warn_at_init(std::string line);
    // The zone of the uncached lookups and the redirection check, already
    // checked (settings::uncached_zone_problem); empty leaves them out. Not
    // thread-safe: call before any operation.
    void set_uncached_zone(std::string zone);
    // Where the progress of every job is shown. Not thread-safe: call before
    // any operation.
    void attach_progress(workflows::job_progress& display) { job.attach_progress(display); }

    // Ends every running probe, download and pause promptly and starts no
    // write; an operation stopped before its write returns stopped with
    // nothing written. A write that has begun runs to its end (see writing).
    // Safe from any thread and from a signal handler.
    void request_stop() noexcept { job.request_stop(); }
    bool stop_requested() const noexcept { return job.stop_requested(); }
    // True while an operation is writing to an adapter: a front end that is
    // closing waits for it rather than ending the process under it.
    bool writing() const noexcept { return job.writing(); }
    // True once an operation has begun a write to an adapter.
    bool has_written() const noexcept { return job.has_written(); }

    progress_log& log() const { return *current_log; }

    result_code init() override;
    result_code auto_done(auto_done_result_data* result) override;
    result_code freshen_dns(freshen_dns_info_result_data* result) override;
    result_code freshen_adapter(freshen_adapter_info_result_data* result) override;
    result_code switch_adapter_dns(adapter_key key, const std::string& dns, bool force) override;
    result_code switch_adapter_dns(adapter_key key, const std::string& dns,
                                   const std::string& tls_name, bool force) override;
    result_code restore_adapter_dns(adapter_key key) override;

private:
    workflows::job_control job;
    progress_log* current_log;
    selector_services* services;
    workflows::probing_options probing;
    std::vector<std::string> init_warnings;
};
