#pragma once

#include "ui/toolkit/sdl_handles.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace toolkit {

struct font_spec {
    int id = 0;
    std::string face;
    // Pixel height of the em square.
    int size = 12;
    bool bold = false;
    bool is_default = false;
};

// The fonts of a skin by id. Faces are found through fontconfig by the
// coverage of Chinese text, not by name alone: the face names of a Windows
// skin do not exist here, and the nearest match by name often has no Chinese
// glyphs. A face without a bold style is emboldened.
class font_set {
public:
    font_set();
    ~font_set();
    font_set(const font_set&) = delete;
    font_set& operator=(const font_set&) = delete;

    // The largest size a skin may give a font, before the desktop's scale.
    static constexpr int max_skin_size = 200;
    static constexpr int max_scale = 4;

    bool add(const font_spec& spec, std::string& error);
    // The font with this id; the default font for -1 or an unknown id. Null
    // only when the set is empty and no fallback font can be found.
    TTF_Font* get(int id) const;
    // Height of one line of text in this font, in pixels.
    int line_height(int id) const;

private:
    struct entry {
        font_spec spec;
        std::shared_ptr<TTF_Font> font;
    };
    std::map<int, entry> fonts;
    // Ids that come to the same file, face index, size and style share one
    // open font: skins name a face many times, and every open reads the
    // file again.
    using open_key = std::tuple<std::string, int, int, bool>;
    std::map<open_key, std::shared_ptr<TTF_Font>> open_fonts;
    int default_id = -1;
    mutable font_ptr fallback;
};

// The file and face index for `face` that covers the Chinese text the skin
// shows: the first of the usual Chinese sans-serif faces installed at its
// packaged place (without asking fontconfig, whose start is slow), else the
// face fontconfig picks for the name that covers the text. Results are
// remembered for the process. Needs TTF_Init (a font_set does it).
struct font_file {
    std::string path;
    int index = 0;
};
bool find_font_file(const std::string& face, font_file& out);

} // namespace toolkit
