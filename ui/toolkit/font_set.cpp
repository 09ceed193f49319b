/*
 * Maps a skin's font ids to open TTF fonts, in two stages. find_font_file turns a face name into a
 * file and index, taking a packaged Chinese face if one is usable and asking fontconfig otherwise.
 * font_set::add then opens that file at the wanted size and style, or shares a font already open,
 * and get hands out pointers that the set keeps owning.
 */
#include "ui/toolkit/font_set.h"

#include <fontconfig/fontconfig.h>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace toolkit {
namespace {

// Characters the skin shows; a face must have all of them.
constexpr const char* coverage_sample = "一键优化刷新切换网卡自动获取版权所有DNS";

// The caller owns the returned set and must release it with FcCharSetDestroy.
FcCharSet* sample_charset() {
    FcCharSet* set = FcCharSetCreate();
    const auto* p = reinterpret_cast<const FcChar8*>(coverage_sample);
    int left = static_cast<int>(std::char_traits<char>::length(coverage_sample));
    while (left > 0) {
        FcChar32 ch = 0;
        int used = FcUtf8ToUcs4(p, &ch, left);
        if (used <= 0) {
            break;
        }
        FcCharSetAddChar(set, ch);
        p += used;
        left -= used;
    }
    return set;
}

// Walks fontconfig's list from best to worst match and takes the first outline face that covers
// the whole sample, remembering the first outline face of any coverage as second choice. Trimming
// is off in FcFontSort, since it would drop faces that add no characters to those before them.
bool lookup(const std::string& face, font_file& out) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    // Both substitutions must come before the sort: they apply the configuration's aliases and
    // fill in the defaults that matching relies on.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcCharSet* needed = sample_charset();
    bool found = false;
    std::string first_outline;
    int first_index = 0;
    for (int i = 0; sorted != nullptr && i < sorted->nfont && !found; ++i) {
        FcPattern* candidate = sorted->fonts[i];
        FcBool outline = FcFalse;
        FcChar8* file = nullptr;
        int index = 0;
        // Bitmap faces and entries without a file are skipped. `file` points into the pattern, so
        // the path is copied into a string before the font set is destroyed below.
        if (FcPatternGetBool(candidate, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline ||
            FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch) {
            continue;
        }
        FcPatternGetInteger(candidate, FC_INDEX, 0, &index);
        if (first_outline.empty()) {
            first_outline = reinterpret_cast<const char*>(file);
            first_index = index;
        }
        FcCharSet* have = nullptr;
        if (FcPatternGetCharSet(candidate, FC_CHARSET, 0, &have) == FcResultMatch &&
            FcCharSetIsSubset(needed, have)) {
            out = {reinterpret_cast<const char*>(file), index};
            found = true;
        }
    }
    // Without any Chinese face, Latin text still shows.
    if (!found && !first_outline.empty()) {
        out = {first_outline, first_index};
        found = true;
    }
    FcCharSetDestroy(needed);
    if (sorted != nullptr) {
        FcFontSetDestroy(sorted);
    }
    FcPatternDestroy(pattern);
    return found;
}

// Whether the face in the file has a glyph for every character of the
// sample. FreeType alone: no fontconfig.
bool covers_sample(const font_file& file) {
    // The size matters only for opening the file; whether a glyph exists does not depend on it.
    font_ptr font(TTF_OpenFontIndex(file.path.c_str(), 12, file.index));
    if (!font) {
        return false;
    }
    const auto* p = reinterpret_cast<const FcChar8*>(coverage_sample);
    int left = static_cast<int>(std::char_traits<char>::length(coverage_sample));
    while (left > 0) {
        FcChar32 ch = 0;
        const int used = FcUtf8ToUcs4(p, &ch, left);
        if (used <= 0 || TTF_GlyphIsProvided32(font.get(), ch) == 0) {
            return false;
        }
        p += used;
        left -= used;
    }
    return true;
}

// Finding a face through fontconfig first reads its whole configuration, a
// good part of the window's start-up. The usual Chinese sans-serif faces are
// looked for at their packaged places first; the first one there that covers
// the sample is taken. Noto's collection holds the Simplified Chinese face at
// index 2.
std::optional<font_file> packaged_chinese_face() {
    static const font_file candidates[] = {
        {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0},
        {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2},
        {"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 0},
        {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", 0},
    };
    for (const font_file& candidate : candidates) {
        if (access(candidate.path.c_str(), R_OK) == 0 && covers_sample(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace

// Once a packaged face is found, every face name resolves to it and fontconfig is never asked.
// Failures are not remembered, so an unknown face is looked up again on the next call.
bool find_font_file(const std::string& face, font_file& out) {
    static std::mutex mutex;
    static std::map<std::string, font_file> known;
    // Worked out once, on the first call, by opening fonts. If that call came before TTF_Init, no
    // face would open and the empty answer would last for the whole process.
    static const std::optional<font_file> packaged = packaged_chinese_face();
    std::lock_guard lock(mutex);
    if (auto it = known.find(face); it != known.end()) {
        out = it->second;
        return true;
    }
    if (packaged) {
        out = *packaged;
    } else if (!lookup(face, out)) {
        return false;
    }
    known.emplace(face, out);
    return true;
}

font_set::font_set() {
    TTF_Init();
}

// Fonts must be closed before TTF_Quit, but members are destroyed only after this body, hence the
// explicit clearing. `fonts` and `open_fonts` share ownership, so a font closes when both have let
// go.
font_set::~font_set() {
    fonts.clear();
    open_fonts.clear();
    fallback.reset();
    TTF_Quit();
}

// The limit is 200 * 4 = 800 pixels, because the size arriving here may already include the
// desktop's scale.
bool font_set::add(const font_spec& spec, std::string& error) {
    if (spec.size <= 0 || spec.size > max_skin_size * max_scale) {
        error = "font size " + std::to_string(spec.size) + " out of range";
        return false;
    }
    font_file file;
    if (!find_font_file(spec.face, file)) {
        error = "no font found for face '" + spec.face + "'";
        return false;
    }
    const open_key key{file.path, file.index, spec.size, spec.bold};
    // Inserts an empty slot when the key is new. If opening fails the slot is erased again, so no
    // null font stays in the map; `font` must not be used after that.
    std::shared_ptr<TTF_Font>& font = open_fonts[key];
    if (!font) {
        font = font_ptr(TTF_OpenFontIndex(file.path.c_str(), spec.size, file.index));
        if (!font) {
            open_fonts.erase(key);
            error = "cannot open font " + file.path + ": " + TTF_GetError();
            return false;
        }
        // The style belongs to the shared TTF_Font, so bold is part of the key: otherwise making
        // one id bold would embolden the others using that file and size.
        if (spec.bold) {
            TTF_SetFontStyle(font.get(), TTF_STYLE_BOLD);
        }
    }
    // The first font added serves as default until one is marked; among several marked, the last
    // wins.
    if (spec.is_default || default_id < 0) {
        default_id = spec.id;
    }
    // Adding an id again replaces its entry, yet the earlier font stays open in `open_fonts`, so
    // pointers already handed out remain valid as long as the set.
    fonts[spec.id] = entry{spec, font};
    return true;
}

TTF_Font* font_set::get(int id) const {
    if (auto it = fonts.find(id); it != fonts.end()) {
        return it->second.font.get();
    }
    if (auto it = fonts.find(default_id); it != fonts.end()) {
        return it->second.font.get();
    }
    // A skin without fonts still gets readable text in a common size.
    if (!fallback) {
        // Opened on first need and kept, which is why `fallback` is mutable. A failure leaves it
        // null and the next call tries again.
        font_file file;
        if (find_font_file("sans-serif", file)) {
            fallback.reset(TTF_OpenFontIndex(file.path.c_str(), 12, file.index));
        }
    }
    return fallback.get();
}

int font_set::line_height(int id) const {
    TTF_Font* font = get(id);
    return font != nullptr ? TTF_FontHeight(font) : 14;
}

} // namespace toolkit
