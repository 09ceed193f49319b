#include "ui/toolkit/fuzz/skin_fuzz_one.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

// Replays the skin fuzz corpus: every file must go through the loader
// without a crash (the sanitised build catches the quieter faults), and the
// seeds that are whole skins must build.
TEST(skin_fuzz_corpus, replays_and_the_whole_skins_build) {
    const char* source = std::getenv("VANTORO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::filesystem::path dir = std::filesystem::path(source) / "fuzz/corpus/skin";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        const bool built = skin_fuzz_one(bytes.data(), bytes.size());
        const std::string name = entry.path().filename().string();
        if (name == "built_in_skin.zip" || name == "small_skin.zip" || name == "stored.zip" ||
            name == "small_layout.xml") {
            EXPECT_TRUE(built);
        }
        // The main frame alone lacks its images.
        if (name == "truncated.zip" || name == "not_a_zip.txt" || name == "deep_nesting.zip" ||
            name == "main_frame.xml") {
            EXPECT_FALSE(built);
        }
        ++files;
    }
    EXPECT_GT(files, 0);
}
