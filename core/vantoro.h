#pragma once

#include "core/progress_log.h"
#include "core/result_code.h"
#include "core/singleton.h"
#include "core/ui_notifyer.h"
#include "workflows/resolver_probing.h"
#include "workflows/selector_services.h"

#include <atomic>
#include <string>
#include <vector>

// The selector: the object that does the work behind every button. It keeps
// no state of its own between operations; each one reads the list and the
// adapters afresh. Two things are handed to it before the first operation
// runs, on the main thread, and then only read:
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
    // How many resolvers are measured at once (1 to 64) and the checked name
    // every probe asks for. Not thread-safe: call before any operation.
    void set_probing(unsigned parallel, std::string test_domain);

    // Ends every running probe promptly and starts no more; an operation
    // that was probing then returns without choosing or writing anything.
    // Safe from any thread and from a signal handler: it only stores a flag.
    void request_stop() noexcept { stopping.store(true); }
    bool stop_requested() const noexcept { return stopping.load(); }
    // True while a write to an adapter is under way, from its start until it
    // has finished or been rolled back.
    bool writing() const noexcept { return writing_now.load(); }

    progress_log& log() const { return *current_log; }

    // Starts the window with this selector as its notifier and returns the
    // window's start-up result. Belongs to the GUI (ui/); vantoro-cli never
    // calls it, and it is defined in the window's sources.
    result_code run();

    result_code init() override;
    result_code auto_done(std::string& elapsed) override;
    result_code freshen_dns(freshen_dns_info_result_data* result) override;
    result_code freshen_adapter(freshen_adapter_info_result_data* result) override;
    result_code switch_adapter_dns(adapter_key key, const std::string& dns) override;
    result_code restore_adapter_dns(adapter_key key) override;

private:
    progress_log* current_log;
    selector_services* services;
    std::atomic<bool> stopping{false};
    std::atomic<bool> writing_now{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "request_stop runs in signal handlers");
    workflows::probing_options probing;
    // Settings the front end refused, logged as warnings by init.
    std::vector<std::string> setting_problems;
};
