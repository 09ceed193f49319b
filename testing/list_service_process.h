#pragma once

#include "testing/child_process.h"

#include <memory>
#include <string>
#include <vector>

// vantoro-listd started on 127.0.0.1 and an ephemeral port, for tests and
// benchmarks that need the real list service. Stopped with SIGTERM (and
// killed if that fails) when destroyed.
class list_service_process {
public:
    // `extra_args` go before the listen address, e.g. a list file. Throws when
    // the service does not come up within a few seconds, with its error text.
    explicit list_service_process(const std::vector<std::string>& extra_args = {});
    ~list_service_process();

    // "127.0.0.1:PORT", the form of a list service host setting.
    const std::string& host() const { return served_host; }
    child_process& process() { return *child; }

private:
    std::unique_ptr<child_process> child;
    std::string served_host;
};

// The vantoro-listd program of this build.
std::string list_service_program();
