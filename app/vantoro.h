#pragma once

#include "app/ui_notifyer.h"
#include "core/progress_log.h"
#include "core/result_code.h"
#include "core/settings.h"
#include "workflows/job_control.h"
#include "workflows/resolver_probing.h"
#include "workflows/selector_services.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The selector: the object that does the work behind every button, on top of
// every other layer. A front end makes one in main, from the settings it read
// there, and hands it by reference to the window or the CLI. It keeps no
// state of its own between operations; each one reads the list and the
// adapters afresh. Until a log is attached, lines go plainly to stderr.
class vantoro : public ui_notifyer {
public:
    // This machine's services (the list service, the probe, NetworkManager),
    // configured from `settings`.
    explicit vantoro(const settings::values& settings);
    // The services a test or a lab hands in; they must outlive the selector.
    vantoro(const settings::values& settings, selector_services& services);
    ~vantoro() override;
    vantoro(const vantoro&) = delete;
    vantoro& operator=(const vantoro&) = delete;

    // Not thread-safe: call before any operation has started.
    void attach_log(progress_log& log);
    // How many resolvers are measured at once (the settings' count until
    // this is called). Held within 1 to 64 and within what this process's
    // descriptor limit leaves room for; the count used is returned, and
    // `note` gets the event that says why when it is less than asked, for
    // the front end to report. Not thread-safe: call before any operation.
    unsigned set_parallel(unsigned parallel, std::optional<job_event>& note);
    // A line (already in the front end's words, such as a setting it
    // refused) or an event that init logs as a warning once the window can
    // show it, in the order given. Not thread-safe: call before init.
    void warn_at_init(std::string line);
    void warn_at_init(job_event note);
    // How this front end undoes a switch (workflows::probing_options::
    // restore_hint). Not thread-safe: call before any operation.
    void set_restore_hint(std::function<std::string(adapter_key)> hint) {
        probing.restore_hint = std::move(hint);
    }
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

    // The switch over DNS over TLS for a front end that knows only the
    // address (the CLI): the TLS name is the one the list gives it, from one
    // download through the selector's services. Refused, with the line that
    // says why and switch_adapter_dns_failed, where DNS over TLS is not
    // offered or the list gives the address no name; setting_invalid for
    // unreadable DoT authorities, before anything is sent.
    result_code switch_adapter_dns_over_tls(adapter_key key, const std::string& dns, bool force);

private:
    // The options of one job: why the DoT authorities cannot be read is
    // looked at again for each, so that a fixed file counts at once.
    workflows::probing_options job_options() const;

    const settings::values settings;
    workflows::job_control job;
    progress_log* current_log;
    std::unique_ptr<selector_services> own_services;
    selector_services* services;
    workflows::probing_options probing;
    std::vector<std::variant<std::string, job_event>> init_warnings;
};
