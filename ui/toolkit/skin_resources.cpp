/*
 * Maps scroll bar attribute names to image slots, scales skin lengths to screen pixels, and opens
 * a skin's zip into the object that its controls share.
 */
#include "ui/toolkit/skin_resources.h"

#include <algorithm>
#include <cmath>

namespace toolkit {

bool scroll_bar_images::set(std::string_view attribute, const image_description& spec) {
    static constexpr std::array<std::string_view, part_count> parts = {"button1", "button2",
                                                                       "thumb", "rail", "bk"};
    static constexpr std::array<std::string_view, state_count> states = {"normal", "hot", "pushed",
                                                                         "disabled"};
    for (std::size_t p = 0; p < parts.size(); ++p) {
        for (std::size_t s = 0; s < states.size(); ++s) {
            // The 5 is the length of "image". Comparing the total length first leaves no room for
            // stray characters and keeps substr in range: "thumbhotimage" is 5 + 3 + 5 = 13.
            if (attribute.size() == parts[p].size() + states[s].size() + 5 &&
                attribute.starts_with(parts[p]) && attribute.ends_with("image") &&
                attribute.substr(parts[p].size(), states[s].size()) == states[s]) {
                images[p][s] = spec;
                return true;
            }
        }
    }
    return false;
}

int skin_resources::scaled(int length) const {
    if (factor == 1.0 || length == 0) {
        return length;
    }
    const auto result = static_cast<long long>(std::lround(length * factor));
    // Rounding can give 0, so at least one pixel is kept, with the sign of the length: at scale
    // 0.25 a length of 1 stays 1 and -1 stays -1.
    const long long least = length > 0 ? 1 : -1;
    return static_cast<int>(std::clamp(
        length > 0 ? std::max(result, least) : std::min(result, least), -(1LL << 30), 1LL << 30));
}

std::unique_ptr<skin_resources> skin_resources::open(std::span<const unsigned char> zip_bytes,
                                                     std::string& error, double scale) {
    auto archive = skin_archive::open(zip_bytes, error);
    if (!archive) {
        return nullptr;
    }
    std::unique_ptr<skin_resources> result(new skin_resources());
    result->zip = std::move(archive);
    result->factor = scale > 0 ? scale : 1.0;
    // The cache is built from *zip, so the archive must be in place first.
    result->image_table = std::make_unique<image_cache>(*result->zip);
    return result;
}

} // namespace toolkit
