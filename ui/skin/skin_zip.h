#pragma once

#include <span>

// The product's skin archive, compiled into the program: "main_frame.xml",
// the two list element templates and their images.
std::span<const unsigned char> skin_zip();
