/*
 * Prints a label to stderr with the monotonic clock's time in milliseconds, for measuring
 * intervals.
 */
#pragma once
#include <cstdio>
#include <ctime>
inline void tmp_trace(const char* what) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    std::fprintf(stderr, "T %.2f %s\n",
                 static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6,
                 what);
}
