#pragma once

struct probe_config;

// Opens `config.output_file_name` for appending as UTF-8 text and writes the
// dated heading line. Returns 0, or prints its message and returns 1.
int open_result_file(probe_config& config);

// Closes the result file if one is open.
void close_result_file(probe_config& config);
