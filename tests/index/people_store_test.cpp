// The index file: a load is all or nothing, values come back whole, the
// file and its folder are private to the user, and a broken or foreign file
// is put aside for a new one.

#include "index/FoldedText.h"
#include "index/IndexFile.h"
#include "index/PeopleStore.h"
#include "index/Sqlite.h"

#include "PortableEnv.h"
#include "people_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using findaro::IndexFileError;
using findaro::IndexMeta;
using findaro::PeopleStore;
namespace sqlite = findaro::sqlite;

// Uses lstat, so a symbolic link reports its own mode, not its target's. The 07777 mask keeps the
// permission, setuid, setgid and sticky bits and drops the file type, so a private folder compares
// equal to 0700. If lstat fails, the EXPECT records it and the zeroed stat gives 0.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Compared whole with operator== after the file is reopened, so every field of the meta has to
// survive the round trip.
const IndexMeta kMeta{"dc1.example.com", "6f1c0c2e-5a51-4b4e-9d4b-55d3c2a0e1f7", 40123, 1765584000,
                      1765584600};

TEST(PeopleStore, ALoadThatDoesNotCommitLeavesThePreviousCopyExactly) {
    TempDir dir;
    const std::string path = dir.file("people.sqlite");
    {
        // The first load commits the whole fixture; every later check compares against this copy.
        PeopleStore store(path);
        auto load = store.BeginLoad();
        for (const auto& person : FixturePeople())
            load.Put(person);
        load.SetMeta(kMeta);
        load.Commit();
    }
    const auto newcomer = MakePerson("guid-new", "Nora New", {});
    {
        // The load below is destroyed during stack unwinding without Commit, so its put, its
        // remove and its new meta must all vanish.
        PeopleStore store(path);
        try {
            auto load = store.BeginLoad();
            load.Put(newcomer);
            load.Remove("guid-zoe");
            load.SetMeta(IndexMeta{"dc2", "other", 99999, 1, 1});
            throw std::runtime_error("connection lost half-way");
        } catch (const std::runtime_error&) {
        }
    }
    // A process that dies in the middle of a load: nothing of it may stay.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In the child, _exit skips destructors and atexit handlers, so the load is neither committed
    // nor closed. The file is left as a killed process would leave it, and the child never runs
    // the rest of the test.
    if (child == 0) {
        PeopleStore store(path);
        auto load = store.BeginLoad();
        load.RemoveAll();
        load.Put(newcomer);
        ::_exit(0);
    }
    int status = 0;
    // The checks below must see the file only after the child is gone and exited normally.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));

    PeopleStore store(path);
    // Same count, zoe still present, the newcomer absent and the old meta: none of the three
    // unfinished loads left a trace. An empty MovedAsideTo shows the file was not taken for
    // broken.
    EXPECT_EQ(store.Count(), static_cast<int64_t>(FixturePeople().size()));
    EXPECT_TRUE(store.Find("guid-zoe"));
    EXPECT_FALSE(store.Find("guid-new"));
    EXPECT_EQ(store.Meta(), kMeta);
    EXPECT_TRUE(store.MovedAsideTo().empty());

    // And a committed one replaces, removes and adds.
    auto load = store.BeginLoad();
    // This load replaces john, removes zoe, removes a GUID that was never stored (accepted
    // silently) and adds the newcomer. The count stays at N, since N - 1 + 1 = N.
    auto renamed = FixturePeople()[1];
    renamed.Set("displayName", {"Smith, Johnny"});
    renamed.UsnChanged = 40200;
    load.Put(renamed);
    load.Remove("guid-zoe");
    load.Remove("guid-never-there");
    load.Put(newcomer);
    load.Commit();
    // A committed load cannot be used again.
    EXPECT_THROW(load.Put(newcomer), std::logic_error);
    EXPECT_EQ(store.Count(), static_cast<int64_t>(FixturePeople().size()));
    EXPECT_FALSE(store.Find("guid-zoe"));
    EXPECT_EQ(store.Find("guid-john")->ValuesOf("displayName"),
              std::vector<std::string>{"Smith, Johnny"});
    EXPECT_EQ(store.Find("guid-john")->UsnChanged, 40200);
}

TEST(PeopleStore, OrderingGivesIdsInNameOrderWhenDueAndKeepsEveryoneAndTheIndexes) {
    TempDir dir;
    const std::string path = dir.file("people.sqlite");
    // Snapshots every table and index with its SQL, to show that ordering rebuilds rows but leaves
    // the schema as it was.
    auto schema = [](PeopleStore& store) {
        std::vector<std::string> names;
        sqlite::Statement s(store.Database(), "SELECT name, sql FROM sqlite_schema ORDER BY name");
        while (s.Step())
            names.push_back(s.Bytes(0) + " " + s.Bytes(1));
        return names;
    };
    std::vector<findaro::IndexedPerson> people;
    // 7919 and 200 share no factor, so i*7919 % 200 visits 0..199 once each. That gives 200
    // distinct names, 1000..1199, put in scrambled order: i=1 gives Person 1119, i=2 gives Person
    // 1038.
    for (int i = 0; i < 200; ++i)
        people.push_back(MakePerson("g" + std::to_string(i),
                                    "Person " + std::to_string((i * 7919) % 200 + 1000), {}));
    PeopleStore store(path);
    const auto before = schema(store);
    {
        auto load = store.BeginLoad();
        for (const auto& person : people)
            load.Put(person);
        // A small copy is left unordered unless asked.
        EXPECT_FALSE(load.OrderIfDue());
        // The test expects the default threshold to leave 200 rows unordered and a threshold of 0
        // to order them. A second call finds nothing put since and returns false.
        EXPECT_TRUE(load.OrderIfDue(0));
        EXPECT_FALSE(load.OrderIfDue(0));
        load.Commit();
    }
    EXPECT_EQ(schema(store), before);
    // Each row's sort_key must equal the folded displayName joined by rowid. Ids are read in
    // ascending order, so a sorted key list means ids follow name order. It returns 0 when the
    // keys are unsorted, so a row count proves both completeness and order.
    auto inOrder = [&store] {
        sqlite::Statement s(store.Database(),
                            "SELECT p.sort_key, w.\"displayName\" FROM people p "
                            "JOIN people_words w ON w.rowid = p.id ORDER BY p.id");
        std::vector<std::string> keys;
        while (s.Step()) {
            EXPECT_EQ(s.Bytes(0), findaro::FoldText(s.Bytes(1)));
            keys.push_back(s.Bytes(0));
        }
        return std::is_sorted(keys.begin(), keys.end()) ? keys.size() : 0;
    };
    EXPECT_EQ(inOrder(), 200u);

    // A hundredth put since is left where it is; more than that is ordered.
    for (int added : {2, 1}) {
        auto load = store.BeginLoad();
        for (int i = 0; i < added; ++i) {
            people.push_back(MakePerson("new" + std::to_string(people.size()),
                                        "Aaron " + std::to_string(people.size()), {}));
            load.Put(people.back());
        }
        // Puts since the last ordering add up across loads. After 2 of 202 rows, 2 is not more
        // than 202/100, so nothing is ordered. One more makes 3 of 203, above 2.03, so ordering
        // runs.
        EXPECT_EQ(load.OrderIfDue(0), added == 1);
        load.Commit();
    }
    // 200 + 2 + 1 rows, all still in name order after the second ordering.
    EXPECT_EQ(inOrder(), 203u);
    PeopleStore reopened(path);
    EXPECT_EQ(reopened.Count(), 203);
    for (const auto& person : people)
        EXPECT_EQ(reopened.Find(person.Guid)->ValuesOf("displayName"),
                  person.ValuesOf("displayName"));
}

TEST(PeopleStore, KeepsEveryValueOfEveryAttributeWhole) {
    TempDir dir;
    PeopleStore store(dir.file("people.sqlite"));
    // Covers an empty value, a colon, a value with an embedded NUL (length 8 keeps the byte),
    // non-ASCII text and a repeated attribute. Each must come back in order and byte for byte.
    auto person =
        MakePerson("", "Multi Valued",
                   {{"Description", {"first", "", "with 12:colon", std::string("nul\0byte", 8)}},
                    {"telephoneNumber", {"+1 555 0100", "+1 555 0101"}},
                    {"company", {"Ünïcødé GmbH"}}},
                   0x10202);
    // The GUID itself holds 0x00 and 0xff bytes; the explicit length 8 keeps everything after the
    // NUL.
    person.Guid = std::string("\x01\x00\xff guid", 8);
    PutAll(store, {person});
    const auto back = store.Find(person.Guid);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Values, person.Values);
    EXPECT_EQ(back->Dn, person.Dn);
    EXPECT_EQ(back->UserAccountControl, person.UserAccountControl);
    EXPECT_EQ(back->UsnChanged, person.UsnChanged);
    // The person type refuses this attribute name outright.
    EXPECT_THROW(person.Set("unicodePwd", {"x"}), std::invalid_argument);
}

// Whether the people index file at `path` has an index named `name`.
bool HasIndex(const std::string& path, const char* name) {
    // Opened read-only through plain SQLite, so the check itself cannot create the index it looks
    // for.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_schema WHERE type = 'index' AND name = ?", -1, &s,
                       nullptr);
    sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
    const bool found = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return found;
}

// A card opens from the copy by the person's DN, through an index that a
// file of an earlier release gets from its writer, never from a reader.
TEST(PeopleStore, FindsAPersonByDnThroughAnIndexAlsoInAnOlderFile) {
    TempDir dir;
    const std::string path = dir.file("people.sqlite");
    {
        PeopleStore store(path);
        PutAll(store, FixturePeople());
        const auto zoe = store.FindByDn("CN=Zoë Müller,OU=Staff,DC=example,DC=com");
        ASSERT_TRUE(zoe);
        EXPECT_EQ(zoe->Guid, "guid-zoe");
        EXPECT_EQ(zoe->ValuesOf("telephoneNumber"), std::vector<std::string>{"+49 (30) 0055-12"});
        // An unknown DN and an empty DN both give no person rather than an error.
        EXPECT_FALSE(store.FindByDn("CN=Nobody,OU=Staff,DC=example,DC=com"));
        EXPECT_FALSE(store.FindByDn(""));

        // The lookup uses the index: the blob bound compares with the blob kept.
        sqlite3_stmt* plan = nullptr;
        // Column 3 of EXPLAIN QUERY PLAN is the detail text that names any index used. The
        // parameter is bound as a blob, matching the type the DN is stored and looked up with;
        // otherwise the plan could show a scan.
        ASSERT_EQ(sqlite3_prepare_v2(store.Database(),
                                     "EXPLAIN QUERY PLAN SELECT guid FROM people WHERE dn = ?", -1,
                                     &plan, nullptr),
                  SQLITE_OK);
        sqlite3_bind_blob(plan, 1, "x", 1, SQLITE_STATIC);
        std::string steps;
        while (sqlite3_step(plan) == SQLITE_ROW)
            steps += reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
        sqlite3_finalize(plan);
        EXPECT_NE(steps.find("people_by_dn"), std::string::npos) << steps;
    }

    // A file written before the index existed.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Dropping the index makes this file look like one written before the index existed.
    ASSERT_EQ(sqlite3_exec(db, "DROP INDEX people_by_dn", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    {
        PeopleStore reader(path, PeopleStore::Use::Read);
        // A reader still finds by DN without the index, with a slower plan, and must not add it.
        EXPECT_TRUE(reader.FindByDn("CN=Anna Johnson,OU=Staff,DC=example,DC=com"));
    }
    EXPECT_FALSE(HasIndex(path, "people_by_dn")) << "a reader writes nothing";
    {
        // Opening as writer adds the missing index in place, without moving the file aside or
        // losing rows.
        PeopleStore writer(path);
        EXPECT_TRUE(writer.MovedAsideTo().empty());
        EXPECT_EQ(writer.Count(), static_cast<int64_t>(FixturePeople().size()));
    }
    EXPECT_TRUE(HasIndex(path, "people_by_dn"));
}

class IndexFolder : public ::testing::Test {
  protected:
    // Points the cache at the temporary folder. Umask 022 would let 0755 folders and 0644 files
    // through, so any tighter mode seen in these tests comes from the code itself.
    IndexFolder() {
        testenv::Set("XDG_CACHE_HOME", dir_.file("cache"));
        oldUmask_ = ::umask(022);
    }
    ~IndexFolder() override {
        ::umask(oldUmask_);
        testenv::Unset("XDG_CACHE_HOME");
    }
    TempDir dir_;
    mode_t oldUmask_;
};

TEST_F(IndexFolder, FileIsPrivateInAPrivateFolderOfTheCache) {
    // The realm comes back lower-cased in the name. The call also creates the findaro folder with
    // mode 0700.
    const std::string path =
        findaro::IndexFilePath("jdoe", "EXAMPLE.COM", {"OU=Staff,DC=example,DC=com"}, true);
    const std::string folder = dir_.file("cache") + "/findaro";
    EXPECT_EQ(path.rfind(folder + "/people-jdoe@example.com-", 0), 0u) << path;
    EXPECT_EQ(ModeOf(folder), 0700u);
    {
        PeopleStore store(path);
        PutAll(store, FixturePeople());
        EXPECT_EQ(ModeOf(path), 0600u);
        // The write-ahead log is private as well, and the file-size check on the next line needs
        // it to exist.
        EXPECT_EQ(ModeOf(path + "-wal"), 0600u);
        // The load is in the file, not kept twice.
        EXPECT_EQ(std::filesystem::file_size(path + "-wal"), 0u);
    }

    // A folder made with a wide mode, and a file copied in with one, are
    // tightened when next used.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    // Both are widened by hand; the next IndexFilePath call tightens the folder, and opening the
    // store tightens the file.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(findaro::IndexFilePath("jdoe", "EXAMPLE.COM", {"OU=Staff,DC=example,DC=com"}, true),
              path);
    EXPECT_EQ(ModeOf(folder), 0700u);
    PeopleStore again(path);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(again.Count(), static_cast<int64_t>(FixturePeople().size()));
}

TEST_F(IndexFolder, WithoutXdgCacheHomeTheHomeCacheIsUsed) {
    const char* oldHome = std::getenv("HOME");
    const std::string home = oldHome ? oldHome : "";
    // A relative XDG_CACHE_HOME is ignored, so HOME/.cache is used, and each missing level is
    // created 0700.
    testenv::Set("XDG_CACHE_HOME", "relative/cache"); // invalid: ignored
    testenv::Set("HOME", dir_.file("home"));
    ASSERT_EQ(::mkdir(dir_.file("home").c_str(), 0755), 0);
    const std::string folder = findaro::IndexCacheFolder();
    testenv::Set("HOME", home);
    EXPECT_EQ(folder, dir_.file("home") + "/.cache/findaro");
    EXPECT_EQ(ModeOf(dir_.file("home") + "/.cache"), 0700u);
    EXPECT_EQ(ModeOf(folder), 0700u);
}

TEST_F(IndexFolder, AFolderThatIsALinkIsRefused) {
    ASSERT_EQ(::mkdir(dir_.file("cache").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir_.file("elsewhere").c_str(), 0755), 0);
    // cache/findaro is a link to a 0755 folder. The lookup must throw, and the unchanged mode
    // shows it did not chmod through the link.
    ASSERT_EQ(::symlink(dir_.file("elsewhere").c_str(), dir_.file("cache/findaro").c_str()), 0);
    EXPECT_THROW(findaro::IndexCacheFolder(), IndexFileError);
    EXPECT_EQ(ModeOf(dir_.file("elsewhere")), 0755u);
}

TEST(IndexFileName, OneFilePerUserDomainContainerSetAndScope) {
    using findaro::IndexFileName;
    const std::vector<std::string> staff = {"OU=Staff,DC=example,DC=com",
                                            "CN=Users,DC=example,DC=com"};
    const std::string name = IndexFileName("jdoe", "example.com", staff, true);
    // User, realm and container DNs compare without case, and the order of the containers does not
    // matter.
    EXPECT_EQ(IndexFileName("JDoe", "EXAMPLE.COM",
                            {"cn=users,dc=example,dc=com", "OU=Staff,DC=example,DC=com"}, true),
              name);
    EXPECT_NE(IndexFileName("jdoe", "example.com", staff, false), name);
    EXPECT_NE(IndexFileName("jdoe", "example.com", {staff[0]}, true), name);
    EXPECT_NE(IndexFileName("asmith", "example.com", staff, true), name);
    EXPECT_NE(IndexFileName("jdoe", "example.org", staff, true), name);
    // Containers whose names run into each other stay apart.
    EXPECT_NE(IndexFileName("jdoe", "example.com", {"ab", "c"}, true),
              IndexFileName("jdoe", "example.com", {"a", "bc"}, true));
    // User and realm may hold path separators or a colon; none reaches the file name.
    const std::string odd = IndexFileName("../x/y\\z", "ex:ample", staff, true);
    EXPECT_EQ(odd.find_first_of("/\\:"), std::string::npos) << odd;
}

TEST(PeopleStore, ABrokenOrForeignFileIsMovedAsideForANewOne) {
    TempDir dir;
    const std::string path = dir.file("people.sqlite");
    const std::string junk(10000, 'x');

    // A reader beside the writer never moves the writer's file.
    EXPECT_THROW(PeopleStore(path, PeopleStore::Use::Read), IndexFileError);
    EXPECT_FALSE(Exists(path)) << "a reader creates nothing";
    WriteFile(path, junk);
    EXPECT_THROW(PeopleStore(path, PeopleStore::Use::Read), IndexFileError);
    EXPECT_EQ(ReadFile(path), junk);
    {
        // Only a writer renames a file it cannot use to .broken and then starts empty.
        PeopleStore store(path);
        EXPECT_EQ(store.MovedAsideTo(), path + ".broken");
        EXPECT_EQ(store.Count(), 0);
        PutAll(store, FixturePeople());
    }
    EXPECT_EQ(ReadFile(path + ".broken"), junk);
    EXPECT_EQ(PeopleStore(path).Count(), static_cast<int64_t>(FixturePeople().size()));
    EXPECT_EQ(PeopleStore(path, PeopleStore::Use::Read).Count(),
              static_cast<int64_t>(FixturePeople().size()));

    // An index whose header survived but whose tables were overwritten.
    {
        // Overwrites from offset 8192 onward and keeps the first 8192 bytes, so the file still
        // opens as SQLite but its pages are junk.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(8192);
        file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    {
        PeopleStore store(path);
        EXPECT_EQ(store.MovedAsideTo(), path + ".broken");
        EXPECT_EQ(store.Count(), 0);
    }

    // Another program's database at the same name.
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES('mine');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // A valid SQLite file with someone else's tables is moved aside like junk, and no -wal of it
    // is left under the .broken name.
    PeopleStore store(path);
    EXPECT_EQ(store.MovedAsideTo(), path + ".broken");
    EXPECT_EQ(store.Count(), 0);
    EXPECT_FALSE(Exists(path + ".broken-wal"));
}

} // namespace
