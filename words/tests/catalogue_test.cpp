#include "words/catalogue.h"
#include "words/startup.h"
#include "words/tests/words_paths.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class temporary_folder {
public:
    temporary_folder() {
        std::string name = (fs::temp_directory_path() / "words-test-XXXXXX").string();
        path = mkdtemp(name.data()) != nullptr ? fs::path(name) : fs::path();
    }
    ~temporary_folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(catalogue, an_empty_one_speaks_the_seed_texts_and_a_loaded_one_translates) {
    const words::catalogue seed;
    const char* msgid = "成功";
    EXPECT_EQ(seed.tr(msgid), msgid);
    EXPECT_FALSE(seed.translates(msgid));

    std::string problem;
    const auto english = words::load_catalogue(build_catalogue("en"), problem);
    ASSERT_EQ(problem, "");
    EXPECT_STREQ(english.tr(msgid), "Success");
    EXPECT_EQ(english.tr(std::string_view("刷新DNS")), "Refresh DNS");
    // A text the catalogue lacks stays as it is, never empty.
    EXPECT_STREQ(english.tr("不在目录中"), "不在目录中");
    EXPECT_EQ(english.tr(std::string_view("Copyright")), "Copyright");
}

TEST(catalogue, a_file_that_cannot_be_used_leaves_the_seed_texts_and_says_why) {
    temporary_folder folder;
    const fs::path broken = folder.path / "broken.mo";
    write_file(broken, "not a catalogue at all, but long enough");
    for (const auto& path : {folder.path / "missing.mo", broken}) {
        SCOPED_TRACE(path);
        std::string problem;
        const auto texts = words::load_catalogue(path, problem);
        EXPECT_NE(problem.find(path.string()), std::string::npos) << problem;
        EXPECT_STREQ(texts.tr("成功"), "成功");
    }
}

// An installed program reads share/locale beside its bin/ folder; in the
// build tree the marker names the build's locale folder; a program with
// neither finds nothing, and the seed needs no file.
TEST(catalogue, is_found_beside_the_program) {
    temporary_folder folder;
    const fs::path installed = folder.path / "usr" / "bin" / "vantoro-cli";
    const fs::path catalogue_file =
        folder.path / "usr" / "share" / "locale" / "en" / "LC_MESSAGES" / "vantoro.mo";
    write_file(installed, "");
    write_file(catalogue_file, "");
    EXPECT_EQ(words::find_catalogue(installed, words::language::english), catalogue_file);
    EXPECT_EQ(words::find_catalogue(installed, words::language::seed), fs::path());

    const fs::path built = folder.path / "build" / "cli" / "vantoro-cli";
    write_file(built, "");
    EXPECT_EQ(words::find_catalogue(built, words::language::english), fs::path());
    write_file(built.parent_path() / words::build_tree_locale_marker,
               (build_folder() / "locale").string() + "\n");
    EXPECT_EQ(words::find_catalogue(built, words::language::english), build_catalogue("en"));
}

// The whole start as a front end runs it (ctest runs each test in a process
// of its own, so the environment set here goes no further). German is
// generated in the build's test locales: its messages are English, and the
// process keeps the C locale, so its decimal comma and its C library texts
// never reach what the programs print.
TEST(start_words, chooses_english_for_german_and_keeps_the_c_locale) {
    ASSERT_EQ(::setenv("LOCPATH", test_locales().c_str(), 1), 0);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "de_DE.UTF-8", 1);
    // The locale is there to be taken: a program that took it would differ.
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
    std::setlocale(LC_ALL, "C");

    const auto chosen = words::start_words();
    EXPECT_EQ(chosen.spoken, words::language::english);
    EXPECT_EQ(chosen.problem, "");
    EXPECT_STREQ(chosen.texts.tr("成功"), "Success");
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
    char number[16];
    std::snprintf(number, sizeof number, "%.1f", 12.5);
    EXPECT_STREQ(number, "12.5");
}

} // namespace
