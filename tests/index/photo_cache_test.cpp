// The card's photo cache: photos found again by DN, the limit kept by
// dropping the oldest, and a file that is not a cache put aside.

#include "index/PhotoCache.h"

#include "search/test_files.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <string>

namespace {

using findaro::PhotoCache;

TEST(PhotoCache, KeepsPhotosByDnAndDropsTheOldestBeyondTheLimit) {
    TempDir dir;
    PhotoCache cache(dir.file("photos.sqlite"), 1000);
    const std::string a(400, 'a'), b(400, 'b'), c(400, 'c');
    cache.Keep("CN=Ann,OU=Staff,DC=example,DC=com", a, 100);
    cache.Keep("CN=Bob,OU=Staff,DC=example,DC=com", b, 200);
    cache.Keep("CN=Nophoto,OU=Staff,DC=example,DC=com", "", 250);
    EXPECT_EQ(cache.Find("cn=ann,ou=staff,dc=example,dc=com"), a);
    EXPECT_EQ(cache.Find("CN=Nophoto,OU=Staff,DC=example,DC=com"), std::string());
    EXPECT_EQ(cache.Find("CN=Unknown,OU=Staff,DC=example,DC=com"), std::nullopt);

    // Ann's photo was kept first: it goes to make room for Cid's.
    cache.Keep("CN=Cid,OU=Staff,DC=example,DC=com", c, 300);
    EXPECT_EQ(cache.Find("CN=Ann,OU=Staff,DC=example,DC=com"), std::nullopt);
    EXPECT_EQ(cache.Find("CN=Bob,OU=Staff,DC=example,DC=com"), b);
    EXPECT_EQ(cache.Find("CN=Cid,OU=Staff,DC=example,DC=com"), c);
    EXPECT_EQ(cache.Bytes(), 800);

    // Kept again, Bob's is the newest; a photo over the limit is not kept,
    // and the one it would have replaced is gone with it.
    cache.Keep("CN=Bob,OU=Staff,DC=example,DC=com", b, 400);
    cache.Keep("CN=Dee,OU=Staff,DC=example,DC=com", a, 500);
    EXPECT_EQ(cache.Find("CN=Cid,OU=Staff,DC=example,DC=com"), std::nullopt);
    EXPECT_EQ(cache.Find("CN=Bob,OU=Staff,DC=example,DC=com"), b);
    cache.Keep("CN=Bob,OU=Staff,DC=example,DC=com", std::string(1001, 'x'), 600);
    EXPECT_EQ(cache.Find("CN=Bob,OU=Staff,DC=example,DC=com"), std::nullopt);
    EXPECT_EQ(cache.Find("CN=Dee,OU=Staff,DC=example,DC=com"), a);

    // What was kept is there for the next program run.
    PhotoCache again(dir.file("photos.sqlite"), 1000);
    EXPECT_EQ(again.Find("CN=Dee,OU=Staff,DC=example,DC=com"), a);
}

TEST(PhotoCache, AFileThatIsNoPhotoCacheIsPutAside) {
    TempDir dir;
    const std::string path = dir.file("photos.sqlite");
    WriteFile(path, std::string(5000, 'x'));
    {
        PhotoCache cache(path);
        cache.Keep("CN=Ann,DC=example,DC=com", "jpeg", 1);
        EXPECT_EQ(cache.Find("CN=Ann,DC=example,DC=com"), "jpeg");
    }
    EXPECT_EQ(ReadFile(path + ".broken"), std::string(5000, 'x'));

    // Another program's database at the same name.
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(text)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    PhotoCache cache(path);
    EXPECT_EQ(cache.Find("CN=Ann,DC=example,DC=com"), std::nullopt);
    EXPECT_EQ(cache.Bytes(), 0);
}

} // namespace
