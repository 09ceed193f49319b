#include "words/event_words.h"

#include <cstdarg>
#include <cstdio>
#include <variant>

namespace words {

std::string format_text(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list sizing;
    va_copy(sizing, args);
    const int size = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    va_end(args);
    return text;
}

std::string render(const catalogue& texts, const progress_event& event) {
    return std::visit([&](const auto& what) { return render(texts, what); }, event.what);
}

std::string catalogue_words::sentence(const progress_event& event) const {
    return render(texts, event);
}

std::string catalogue_words::detail_line(const std::string& detail) const {
    return format_text(texts.tr("    详情: %s"), detail.c_str());
}

const event_words& seed_words() {
    static const catalogue_words* const seed = new catalogue_words(catalogue::seed());
    return *seed;
}

} // namespace words
