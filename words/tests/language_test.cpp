/*
 * Runs a table of locale settings through language_of_locale and compares the language it picks
 * with the expected one. The values are passed as arguments, so the outcome does not depend on the
 * environment the test runs in.
 */
#include "words/language.h"

#include <gtest/gtest.h>

namespace {

// One row: the three values in order of precedence, then the language they must give. Null stands
// for an unset variable, "" for one that is set but empty.
struct locale_case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    words::language expected;
};

using words::language;

// The first variable that is set and not empty decides, in the C library's
// order for messages; only its language part counts.
TEST(language_of_locale, follows_the_first_variable_set) {
    // In the last row the empty LC_ALL is skipped and zh_CN in LC_MESSAGES decides, so LANG's
    // en_US is not reached. "C" counts as a set value: with it in LC_MESSAGES the result is the
    // seed, even though LANG asks for English.
    const locale_case cases[] = {
        {nullptr, nullptr, nullptr, language::seed},
        {"", "", "", language::seed},
        {nullptr, nullptr, "C", language::seed},
        {nullptr, nullptr, "C.UTF-8", language::seed},
        {nullptr, nullptr, "C.utf8", language::seed},
        {nullptr, nullptr, "POSIX", language::seed},
        {nullptr, nullptr, "zh_CN.UTF-8", language::seed},
        {nullptr, nullptr, "zh_TW.Big5", language::seed},
        {nullptr, nullptr, "zh", language::seed},
        {nullptr, nullptr, "zh_CN.GB18030@stroke", language::seed},
        {nullptr, nullptr, "en_US.UTF-8", language::english},
        {nullptr, nullptr, "en_GB", language::english},
        {nullptr, nullptr, "de_DE.UTF-8", language::english},
        {nullptr, nullptr, "ja_JP.UTF-8", language::english},
        // Not Chinese, whatever their first letters.
        {nullptr, nullptr, "zu_ZA.UTF-8", language::english},
        {nullptr, nullptr, "Chinese", language::english},
        {nullptr, nullptr, "Czech", language::english},
        {nullptr, nullptr, "CC", language::english},
        // Order: LC_ALL over LC_MESSAGES over LANG, an empty one skipped.
        {"en_US.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8", language::english},
        {"zh_CN.UTF-8", "en_US.UTF-8", "en_US.UTF-8", language::seed},
        {nullptr, "en_US.UTF-8", "zh_CN.UTF-8", language::english},
        {nullptr, "C", "en_US.UTF-8", language::seed},
        {"", "", "en_US.UTF-8", language::english},
        {"", "zh_CN.UTF-8", "en_US.UTF-8", language::seed},
    };
    for (const auto& c : cases) {
        // Names the row in a failure; a null prints as "(unset)", while an empty value leaves
        // nothing after the '='.
        SCOPED_TRACE(testing::Message()
                     << "LC_ALL=" << (c.lc_all ? c.lc_all : "(unset)")
                     << " LC_MESSAGES=" << (c.lc_messages ? c.lc_messages : "(unset)")
                     << " LANG=" << (c.lang ? c.lang : "(unset)"));
        EXPECT_EQ(words::language_of_locale(c.lc_all, c.lc_messages, c.lang), c.expected);
    }
}

} // namespace
