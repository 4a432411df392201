#include "base/AsciiCase.h"
#include "base/AtomicFile.h"
#include "base/PathParts.h"

#include "search/test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"SearchDN", "searchdn", true},
        {"[Settings]", "[SETTINGS]", true},
        {"a", "b", false},
        {"ab", "a", false},
        // Bytes above 127 are compared as they are, whatever the locale.
        {"\xC4", "\xE4", false},
        {"Zo\xC3\xAB", "ZO\xC3\xAB", true},
        {"@", "`", false}, // neighbours of the letters are not letters
        {"[", "{", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findaro::EqualsAsciiNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_TRUE(findaro::StartsWithAsciiNoCase("SEARCHDN12", "SearchDN"));
    EXPECT_FALSE(findaro::StartsWithAsciiNoCase("Search", "SearchDN"));
}

TEST(PathParts, SplitsFolderAndName) {
    struct Case {
        const char *path, *folder, *name;
    } cases[] = {
        {"/opt/findaro/findaro.INI", "/opt/findaro", "findaro.INI"},
        {"/findaro.INI", "/", "findaro.INI"},
        {"findaro.INI", ".", "findaro.INI"},
        {"", ".", ""},
    };
    for (const Case& c : cases) {
        const findaro::PathParts parts = findaro::SplitPath(c.path);
        EXPECT_EQ(parts.Folder, c.folder) << c.path;
        EXPECT_EQ(parts.Name, c.name) << c.path;
    }
}

TEST(ReplaceFile, ReplacesWholeAndLeavesNothingElseBehind) {
    TempDir dir;
    const std::string file = dir.file("a.INI");
    ASSERT_TRUE(findaro::ReplaceFile(file, "first\r\n"));
    EXPECT_EQ(ReadFile(file), "first\r\n");
    // Shorter and longer texts over an existing file, and an empty one.
    for (const std::string& text : {std::string("x"), std::string(100000, 'l'), std::string()}) {
        ASSERT_TRUE(findaro::ReplaceFile(file, text)) << std::strerror(errno);
        EXPECT_EQ(ReadFile(file), text);
    }
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"a.INI"}) << "no temporary file";

    std::string content = "stale";
    EXPECT_EQ(findaro::ReadWholeFile(file, content), findaro::FileRead::Ok);
    EXPECT_EQ(content, "");
}

TEST(ReplaceFile, RefusesAFolderOrAMissingFolderAndReadsReportWhy) {
    TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("b.INI")));
    errno = 0;
    EXPECT_FALSE(findaro::ReplaceFile(dir.file("b.INI"), "text"));
    EXPECT_NE(errno, 0);
    EXPECT_FALSE(findaro::ReplaceFile(dir.file("missing/c.INI"), "text"));
    EXPECT_FALSE(findaro::ReplaceFile("", "text"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"b.INI"});
    EXPECT_TRUE(ListDir(dir.file("b.INI")).empty());

    std::string content = "stale";
    EXPECT_EQ(findaro::ReadWholeFile(dir.file("none"), content), findaro::FileRead::Missing);
    EXPECT_EQ(content, "");
    EXPECT_EQ(findaro::ReadWholeFile(dir.file("b.INI"), content), findaro::FileRead::Failed);
    EXPECT_EQ(errno, EISDIR);
}

TEST(UpdateFile, ChangesTheTextItReadsOrLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string file = dir.file("a.INI");
    const auto append = [](const char* tail) {
        return [tail](std::string& text) {
            text += tail;
            return true;
        };
    };
    // A missing file is made; an existing one is changed from what it holds.
    ASSERT_TRUE(findaro::UpdateFile(file, append("one\r\n"))) << std::strerror(errno);
    ASSERT_TRUE(findaro::UpdateFile(file, append("two\r\n"))) << std::strerror(errno);
    EXPECT_EQ(ReadFile(file), "one\r\ntwo\r\n");

    // A refused change writes nothing and says no error.
    errno = EIO;
    EXPECT_FALSE(findaro::UpdateFile(file, [](std::string& text) {
        text = "half";
        return false;
    }));
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(ReadFile(file), "one\r\ntwo\r\n");
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"a.INI"}) << "no temporary file";

    ASSERT_TRUE(std::filesystem::create_directory(dir.file("b.INI")));
    EXPECT_FALSE(findaro::UpdateFile(dir.file("b.INI"), append("x")));
    EXPECT_FALSE(findaro::UpdateFile("", append("x")));
}

// Two writers at once, each from its own open of the file, which excludes
// the other as another process would (flock locks an open file, LockFileEx
// a handle): no update is lost, on both ways a save can take.
TEST(UpdateFile, TwoWritersAtOnceLoseNoUpdate) {
    TempDir dir;
    const std::string file = dir.file("count");
    WriteFile(file, "0");
    constexpr int Updates = 150;
    std::atomic<int> failed{0};
    const auto writer = [&] {
        for (int i = 0; i < Updates; ++i)
            if (!findaro::UpdateFile(file, [](std::string& text) {
                    const long long n = std::atoll(text.c_str()) + 1;
                    // Long and short in turn, as settings of different lengths.
                    text = std::to_string(n) + "\n" + std::string(n % 2 ? 300 : 2, 'x');
                    return true;
                }))
                ++failed;
    };
    std::thread a(writer), b(writer);
    a.join();
    b.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(std::atoll(ReadFile(file).c_str()), 2 * Updates);
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"count"});
}

} // namespace
