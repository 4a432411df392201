// The index on Windows: the cache folder below the user's local application
// data, files made there, a load that stays whole, and a broken file put
// aside with a name that is not ASCII.

#include "index/IndexFile.h"
#include "index/PeopleStore.h"

#include "people_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using findaro::IndexFileError;
using findaro::PeopleStore;

std::filesystem::path Native(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

TEST(IndexFolderWindows, IsFindaroBelowTheLocalApplicationData) {
    const std::string folder = findaro::IndexCacheFolder();
    const std::string tail = "\\Findaro";
    ASSERT_GT(folder.size(), tail.size());
    EXPECT_EQ(folder.substr(folder.size() - tail.size()), tail);
    EXPECT_TRUE(std::filesystem::is_directory(Native(folder))) << folder;
    EXPECT_EQ(findaro::IndexCacheFolder(), folder) << "a second call finds the same folder";

    // A folder where the file should be is refused, not opened.
    TempDir dir;
    std::filesystem::create_directory(Native(dir.file("people.sqlite")));
    EXPECT_THROW(findaro::MakePrivateFile(dir.file("people.sqlite")), IndexFileError);
}

TEST(PeopleStoreWindows, LoadsFindsAndPutsABrokenFileAsideUnderAnyName) {
    TempDir dir;
    const std::string path = dir.file("Zoë Müller-people.sqlite");
    {
        PeopleStore store(path);
        PutAll(store, FixturePeople());
        EXPECT_EQ(store.Count(), static_cast<int64_t>(FixturePeople().size()));
    }
    EXPECT_TRUE(std::filesystem::exists(Native(path)));

    std::filesystem::remove(Native(path + "-wal"));
    std::filesystem::remove(Native(path + "-shm"));
    {
        std::ofstream junk(Native(path), std::ios::binary | std::ios::trunc);
        junk << std::string(10000, 'x');
    }
    PeopleStore store(path);
    EXPECT_EQ(store.MovedAsideTo(), path + ".broken");
    EXPECT_EQ(store.Count(), 0);
    EXPECT_TRUE(std::filesystem::exists(Native(path + ".broken")));
}

} // namespace
