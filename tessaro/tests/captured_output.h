#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Runs `write` against a memory stream and returns what it wrote.
template <typename Writer> std::string captured_output(Writer&& write) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&data, &size);
    write(stream);
    std::fclose(stream);
    std::string text(data, size);
    std::free(data);
    return text;
}
