#pragma once

#include "probe/tests/probe_test_support.h"
#include "tessaro/probe_config.h"
#include "tessaro/probe_output.h"
#include "tessaro/probe_run.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Collects everything the engine prints to its console while it lives.
class console_capture {
public:
    console_capture() {
        stream = open_memstream(&buffer, &size);
        set_probe_console(stream);
    }
    ~console_capture() {
        set_probe_console(nullptr);
        std::fclose(stream);
        std::free(buffer);
    }
    console_capture(const console_capture&) = delete;
    console_capture& operator=(const console_capture&) = delete;

    std::string text() {
        std::fflush(stream);
        return std::string(buffer, size);
    }

private:
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = nullptr;
};

// One run as the console program makes it, on the process's console and
// `timing`, into a record the test keeps to read afterwards.
inline int run_test_probe(probe_config& config, const std::vector<std::string>& arguments,
                          probe_timing& timing = system_probe_timing()) {
    config.console = probe_console();
    config.timing = &timing;
    return run_probe(config, arguments);
}
