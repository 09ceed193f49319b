#include "core/progress_log.h"
#include "testing/cjk_text.h"
#include "words/event_words.h"
#include "words/tests/words_paths.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

// Every kind and every reason of every layer in both languages: the seed's
// Chinese, and an English text of its own that holds no CJK character. A
// kind whose English is missing renders the Chinese key and fails here; two
// kinds of one layer that read alike say the same thing twice and fail too.
// The seed's texts themselves are pinned byte for byte by the layers' own
// tests, which read the recorder's lines.
class event_words_test : public testing::Test {
protected:
    void SetUp() override {
        std::string problem;
        english = words::load_catalogue(build_catalogue("en"), problem);
        ASSERT_EQ(problem, "");
    }

    template <class Event> void every_kind_reads_in_both_languages(const char* layer) {
        using kind = decltype(Event::kind);
        std::map<std::string, int> seed_seen;
        std::map<std::string, int> english_seen;
        for (int value = 0; value <= static_cast<int>(kind::last_kind); ++value) {
            SCOPED_TRACE(testing::Message() << layer << " kind " << value);
            const Event event{static_cast<kind>(value)};
            const std::string seed_text = words::render(seed, event);
            const std::string english_text = words::render(english, event);
            EXPECT_FALSE(seed_text.empty());
            // A seed text without Chinese (ping [%s]-->[%ums]) would read the
            // same untranslated: its English must differ all the same.
            EXPECT_NE(english_text, seed_text);
            EXPECT_FALSE(english_text.empty());
            EXPECT_FALSE(has_cjk(english_text)) << english_text;
            EXPECT_TRUE(seed_seen.emplace(seed_text, value).second)
                << "reads like kind " << seed_seen[seed_text] << ": " << seed_text;
            EXPECT_TRUE(english_seen.emplace(english_text, value).second)
                << "reads like kind " << english_seen[english_text] << ": " << english_text;
        }
        using reason = decltype(Event::reason);
        for (int value = 1; value <= static_cast<int>(reason::last_kind); ++value) {
            SCOPED_TRACE(testing::Message() << layer << " reason " << value);
            const std::string seed_text = words::reason_text(seed, static_cast<reason>(value));
            const std::string english_text =
                words::reason_text(english, static_cast<reason>(value));
            EXPECT_TRUE(has_cjk(seed_text)) << seed_text;
            EXPECT_FALSE(english_text.empty());
            EXPECT_FALSE(has_cjk(english_text)) << english_text;
        }
        // No reason at all says nothing.
        EXPECT_EQ(words::reason_text(english, reason::none), "");
    }

    words::catalogue seed;
    words::catalogue english;
};

TEST_F(event_words_test, list_client) {
    every_kind_reads_in_both_languages<list_event>("list");
}

// Every layer that checks a TLS name words its fault the same way.
TEST_F(event_words_test, tls_name_faults) {
    std::map<std::string, int> english_seen;
    for (int value = 1; value <= static_cast<int>(tls_name_fault::last_kind); ++value) {
        SCOPED_TRACE(testing::Message() << "tls_name_fault " << value);
        const auto fault = static_cast<tls_name_fault>(value);
        const std::string seed_text = words::reason_text(seed, fault);
        const std::string english_text = words::reason_text(english, fault);
        EXPECT_TRUE(has_cjk(seed_text)) << seed_text;
        EXPECT_FALSE(english_text.empty());
        EXPECT_FALSE(has_cjk(english_text)) << english_text;
        EXPECT_TRUE(english_seen.emplace(english_text, value).second) << english_text;
        // The event carries the fault as a whole number and reads it back.
        EXPECT_EQ(words::tls_name_fault_value(event_value(value)), fault);
    }
    EXPECT_EQ(words::reason_text(english, tls_name_fault::none), "");
    // A number outside the enum is no fault, never a value the words do not know.
    EXPECT_EQ(words::tls_name_fault_value(event_value(-1)), tls_name_fault::none);
    EXPECT_EQ(
        words::tls_name_fault_value(event_value(static_cast<int>(tls_name_fault::last_kind) + 1)),
        tls_name_fault::none);
}
TEST_F(event_words_test, adapter_layer) {
    every_kind_reads_in_both_languages<adapter_event>("adapter");
}
TEST_F(event_words_test, probe) {
    every_kind_reads_in_both_languages<probe_event>("probe");
}
TEST_F(event_words_test, jobs) {
    every_kind_reads_in_both_languages<job_event>("job");
}

// The detail of a failure stays out of its sentence, and the sink that shows
// details gives it a line of its own.
TEST_F(event_words_test, detail_gets_a_line_of_its_own_only_where_shown) {
    struct lines_log final : progress_log {
        std::vector<std::string> lines;
        void write_line(std::string text, std::uint32_t) override {
            lines.push_back(std::move(text));
        }
    };
    const words::catalogue_words worded(english);
    const progress_event failed{
        event_level::error,
        probe_event{probe_event_kind::timed_out, {"192.0.2.1"}, {}, "sendto: Network unreachable"}};
    lines_log quiet;
    quiet.speak_with(worded);
    quiet.report(failed.level, failed.what);
    lines_log verbose;
    verbose.speak_with(worded);
    verbose.show_details(true);
    verbose.report(failed.level, failed.what);
    ASSERT_EQ(quiet.lines.size(), 1u);
    EXPECT_EQ(quiet.lines[0].find("sendto"), std::string::npos);
    ASSERT_EQ(verbose.lines.size(), 2u);
    EXPECT_EQ(verbose.lines[0], quiet.lines[0]);
    EXPECT_EQ(verbose.lines[1], "    Detail: sendto: Network unreachable");
}

} // namespace
