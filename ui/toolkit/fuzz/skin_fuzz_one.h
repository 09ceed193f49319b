#pragma once

#include <cstddef>
#include <cstdint>

// Opens the bytes as a skin zip (or, when they are no zip, as the text of
// its "main_frame.xml") and, where that works, builds every layout
// file in it, lays the main one out and paints it. Returns whether
// "main_frame.xml" built. Shared by the fuzz target and the corpus replay.
bool skin_fuzz_one(const std::uint8_t* data, std::size_t size);
