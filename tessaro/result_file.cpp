#include "tessaro/result_file.h"

#include "tessaro/probe_config.h"
#include "tessaro/probe_output.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

int open_result_file(probe_config& config) {
    config.output_file = std::fopen(config.output_file_name.c_str(), "a");
    if (config.output_file == nullptr) {
        probe_print(config, "Create output result file %s error, error code is %d.\n",
                    config.output_file_name.c_str(), errno);
        return 1;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::fprintf(config.output_file,
                 "------------------------------ %d-%02d-%02d %02d:%02d:%02d "
                 "------------------------------\n",
                 local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                 local.tm_sec);
    return 0;
}

void close_result_file(probe_config& config) {
    if (config.output_file != nullptr) {
        std::fclose(config.output_file);
        config.output_file = nullptr;
    }
}
