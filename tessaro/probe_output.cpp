#include "tessaro/probe_output.h"

#include "tessaro/probe_config.h"

#include <cstdarg>

namespace {

std::FILE* console_stream = nullptr;

} // namespace

std::FILE* probe_console() {
    return console_stream != nullptr ? console_stream : stderr;
}

void set_probe_console(std::FILE* stream) {
    console_stream = stream;
}

void probe_print(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vfprintf(probe_console(), format, args);
    va_end(args);
}

void probe_print(const probe_config& config, const char* format, ...) {
    if (config.console == nullptr) {
        return;
    }
    std::va_list args;
    va_start(args, format);
    std::vfprintf(config.console, format, args);
    va_end(args);
}

void probe_print_both(const probe_config& config, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    if (config.console != nullptr) {
        std::va_list copy;
        va_copy(copy, args);
        std::vfprintf(config.console, format, copy);
        va_end(copy);
    }
    if (config.output_file != nullptr) {
        std::vfprintf(config.output_file, format, args);
    }
    va_end(args);
}
