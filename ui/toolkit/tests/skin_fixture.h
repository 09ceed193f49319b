#pragma once

#include "ui/skin/skin_zip.h"
#include "ui/toolkit/skin_archive.h"
#include "ui/toolkit/skin_view.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

// Every entry of the built-in skin, so that a test can change one and zip
// them again.
inline std::map<std::string, std::string> skin_entries() {
    std::string error;
    auto archive = toolkit::skin_archive::open(skin_zip(), error);
    std::map<std::string, std::string> entries;
    if (archive) {
        for (const auto& name : archive->names()) {
            entries[name] = archive->read(name, error).value_or("");
        }
    }
    return entries;
}

// Loads the built-in main frame; fails the test when it cannot.
inline std::unique_ptr<toolkit::skin_view> load_main_frame() {
    std::string error;
    auto view = toolkit::skin_view::load(skin_zip(), "main_frame.xml", error);
    EXPECT_NE(view, nullptr) << error;
    return view;
}

// Pixel of an ARGB surface.
inline std::uint32_t pixel_at(SDL_Surface* s, int x, int y) {
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) +
                                            static_cast<std::ptrdiff_t>(y) * s->pitch)[x];
}
