#pragma once

#include "core/progress_log.h"
#include "core/result_code.h"
#include "core/singleton.h"
#include "core/ui_notifyer.h"
#include "workflows/selector_services.h"

#include <string>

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
};
