/*
 * Checks how a data file is located from the path of a program: in the share folder of an
 * installed prefix, or through a marker file beside the program that names a folder. The fixture
 * gives each test an empty folder under the system's temporary directory and deletes it
 * afterwards. The main test rebuilds that folder for every row of a table, asks for list.json, and
 * compares the answer with the expected file or with "not found". The last test uses the running
 * test binary itself instead of made-up files.
 */
#include "core/data_files.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class data_files_test : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files;
        // a folder left by an earlier process with the same id is removed next.
        root = fs::temp_directory_path() / ("vantoro-data-files-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // Parent folders are made as needed, so a row can turn list.json itself into a folder by
    // naming a file below it.
    void write(const fs::path& relative, const std::string& text) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    }

    fs::path root;
};

struct layout_case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> files; // relative path, contents
    const char* executable;
    const char* expected; // relative to root, or nullptr for "not found"
};

TEST_F(data_files_test, finds_the_file_for_each_layout) {
    // A marker's contents are relative to root here; the real marker holds an
    // absolute path, which the test writes below.
    const std::vector<layout_case> cases = {
        {"installed prefix",
         {{"prefix/share/vantoro/list.json", "{}"}},
         "prefix/bin/prog",
         "prefix/share/vantoro/list.json"},
        {"build tree marker",
         {{"src/data/list.json", "{}"}, {"build/sub/vantoro-data-dir", "@src/data"}},
         "build/sub/prog",
         "src/data/list.json"},
        {"installed copy wins over a marker",
         {{"p/share/vantoro/list.json", "{}"},
          {"src/data/list.json", "{}"},
          {"p/bin/vantoro-data-dir", "@src/data"}},
         "p/bin/prog",
         "p/share/vantoro/list.json"},
        {"nothing beside the program",
         {{"elsewhere/share/vantoro/list.json", "{}"}},
         "p/bin/prog",
         nullptr},
        {"marker naming a folder without the file",
         {{"src/data/other.json", "{}"}, {"b/vantoro-data-dir", "@src/data"}},
         "b/prog",
         nullptr},
        {"empty marker", {{"b/vantoro-data-dir", ""}}, "b/prog", nullptr},
        {"a folder where the file should be",
         {{"p/share/vantoro/list.json/x", "{}"}},
         "p/bin/prog",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a fresh tree, a list.json from an earlier row could satisfy a later row that
        // expects nothing to be found.
        fs::remove_all(root);
        fs::create_directories(root);
        for (const auto& [path, text] : c.files) {
            const std::string contents = text;
            // "@src/data" becomes the absolute path of src/data under root plus a newline, so the
            // lookup has to cope with a line end in the marker. Other contents are written
            // unchanged.
            write(path, contents.starts_with("@") ? (root / contents.substr(1)).string() + "\n"
                                                  : contents);
        }
        const auto found = data_files::find(root / c.executable, "list.json");
        if (c.expected == nullptr) {
            EXPECT_FALSE(found.has_value()) << *found;
        } else {
            ASSERT_TRUE(found.has_value());
            // Compares the files themselves, not the spelling of their paths, so a result reached
            // through another form of the same path passes.
            EXPECT_TRUE(fs::equivalent(*found, root / c.expected)) << *found;
        }
    }
}

TEST_F(data_files_test, the_running_test_is_found_from_proc_self_exe) {
    const auto executable = data_files::own_executable();
    ASSERT_FALSE(executable.empty());
    EXPECT_TRUE(fs::equivalent(executable, "/proc/self/exe"));
    EXPECT_EQ(data_files::installed_folder("/opt/x/bin/prog"), fs::path("/opt/x/share/vantoro"));
}

} // namespace
