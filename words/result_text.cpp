#include "words/result_text.h"

namespace words {

const char* result_text(const catalogue& texts, result_code code) {
    return texts.tr(result_message(code));
}

} // namespace words
