// Keeping the people index up to date from the test domain's controller:
// what a load holds, what a refresh and a reconciliation change, and that a
// load that does not finish leaves the copy as it was.

#include "DomainPeers.h"
#include "directory/DirectoryTestSupport.h"
#include "index/IndexFile.h"
#include "index/IndexUpdate.h"
#include "index/PeopleQuery.h"
#include "index/PeopleStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace findaro;

namespace {

// Around the time of the test run; only the differences matter.
constexpr int64_t kNow = 1'800'000'000;

int SambaAdmin(const std::string& arguments) {
    const std::string command = std::string(FINDARO_SOURCE_DIR) + "/tests/harness/samba-admin " +
                                arguments + " -H ldap://$FINDARO_TEST_DC >/dev/null 2>&1";
    return std::system(command.c_str());
}

class IndexUpdateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(dirtest::requireDomain(domain));
        // A cache folder of the test's own, so that the files it finds are its own.
        cache = std::filesystem::path(::testing::TempDir()) /
                ("findaro-index-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(cache);
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        options.SearchChildren = 1;
        options.SearchTimeout = 30;
        options.MaxResults = 10; // the list's bound, never the copy's
        for (int32_t TOptionsRec::*field :
             {&TOptionsRec::SearchName, &TOptionsRec::SearchDisplayName,
              &TOptionsRec::SearchSurname, &TOptionsRec::SearchFirstName})
            options.*field = 1;
    }
    void TearDown() override {
        unsetenv("XDG_CACHE_HOME");
        std::filesystem::remove_all(cache);
    }

    // objectGUID to uSNChanged of the users below each container, as an
    // independent client reads them.
    std::map<std::string, int64_t> Directory(const std::vector<std::string>& containers) const {
        std::map<std::string, int64_t> people;
        for (const std::string& container : containers)
            for (const dirtest::LdifRecord& record :
                 dirtest::ldapsearch(domain, {"-b", container, "-s", "sub", "(objectClass=user)",
                                              "objectGUID", "uSNChanged"}))
                people[record.at("objectGUID").at(0)] = std::stoll(record.at("uSNChanged").at(0));
        return people;
    }

    static std::map<std::string, int64_t> Copy(const PeopleStore& store) {
        const auto numbers = store.ChangeNumbers();
        return {numbers.begin(), numbers.end()};
    }

    std::vector<std::string> Found(const PeopleStore& store, const std::string& text) const {
        std::vector<std::string> dns;
        for (const IndexedPerson& person :
             PeopleQuery(store, PeopleQueryOptionsFrom(options, false, "")).Run(text).People)
            dns.push_back(person.Dn);
        return dns;
    }

    dirtest::Domain domain;
    std::filesystem::path cache;
    TOptionsRec options;
};

TEST_F(IndexUpdateTest, FirstLoadHoldsExactlyWhomTheDirectoryShowsTheUser) {
    options.SearchDN = {"OU=Staff," + domain.base, "OU=Bulk1," + domain.base};
    PeopleStore store(IndexFileFor(options));
    std::vector<int64_t> progress;
    const IndexUpdateReport report = UpdateIndex(
        store, options, kNow,
        [&](const IndexUpdateProgress& p) {
            EXPECT_EQ(p.Kind, IndexUpdateKind::FullLoad);
            progress.push_back(p.PeopleRead);
        },
        {}, 20);
    ASSERT_TRUE(report.Ok) << report.Error;
    EXPECT_EQ(report.Kind, IndexUpdateKind::FullLoad);
    EXPECT_EQ(report.Controller, domain.dc);

    // 55 people, far past MaxResults, each with the change number the
    // directory gives.
    const auto directory = Directory(options.SearchDN);
    EXPECT_EQ(directory.size(), 55u);
    EXPECT_EQ(Copy(store), directory);
    EXPECT_EQ(report.Count, 55);
    EXPECT_EQ(report.Changed, 55);
    // Pages of 20: Staff in one, Bulk1 in three.
    EXPECT_EQ(progress, (std::vector<int64_t>{5, 25, 45, 55}));

    const IndexMeta meta = store.Meta();
    EXPECT_EQ(meta.Controller, domain.dc);
    EXPECT_EQ(meta.InvocationId.size(), 36u) << meta.InvocationId;
    EXPECT_GE(meta.HighestUsn, directory.rbegin()->second);
    EXPECT_EQ(meta.LastFullLoad, kNow);
    EXPECT_EQ(meta.LastReconciliation, kNow);
    EXPECT_EQ(meta.LastUpdate, kNow);

    // The values as the directory holds them, accents included.
    const std::vector<std::string> zoe = Found(store, "muller");
    ASSERT_EQ(zoe.size(), 1u);
    EXPECT_EQ(zoe[0], "CN=Zoë Müller,OU=Sales,OU=Staff," + domain.base);

    // What the card shows comes along, every value of it; photos do not.
    const PeopleQueryResult jane =
        PeopleQuery(store, PeopleQueryOptionsFrom(options, false, "")).Run("jane smith");
    ASSERT_EQ(jane.People.size(), 1u);
    EXPECT_EQ(jane.People[0].ValuesOf("otherTelephone"),
              (std::vector<std::string>{"+1 555 0102", "+1 555 0103"}));
    EXPECT_EQ(IndexedAttributePosition("thumbnailPhoto"), -1);

    struct stat st {};
    ASSERT_EQ(stat(store.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600);
}

TEST_F(IndexUpdateTest, DefaultContainerAndScopeAreTheSearchRunsOwn) {
    // No container: the users' container, one level only.
    options.SearchChildren = 0;
    PeopleStore store(IndexFileFor(options));
    const IndexUpdateReport report = UpdateIndex(store, options, kNow);
    ASSERT_TRUE(report.Ok) << report.Error;
    EXPECT_EQ(Copy(store), Directory({"CN=Users," + domain.base}));
    EXPECT_EQ(Found(store, "sam smith").size(), 1u);
    EXPECT_TRUE(Found(store, "zoe").empty()) << "Zoë is in OU=Staff";
}

TEST_F(IndexUpdateTest, RefreshBringsChangesAndReconciliationRemovesTheGone) {
    options.SearchDN = {"OU=Bulk2," + domain.base};
    const std::string other = "OU=Empty," + domain.base;
    PeopleStore store(IndexFileFor(options));
    ASSERT_TRUE(UpdateIndex(store, options, kNow).Ok);
    ASSERT_EQ(store.Count(), 50);

    // Names of this test's own; the domain is shared by the run's tests.
    SambaAdmin("user delete idxnewcomer");
    ASSERT_EQ(SambaAdmin("user create idxnewcomer --random-password --given-name=Indira "
                         "--surname=Newcomer --userou=OU=Bulk2"),
              0);
    struct Cleanup {
        ~Cleanup() { SambaAdmin("user delete idxnewcomer"); }
    } cleanup;

    IndexUpdateReport refresh = UpdateIndex(store, options, kNow + 300);
    ASSERT_TRUE(refresh.Ok) << refresh.Error;
    EXPECT_EQ(refresh.Kind, IndexUpdateKind::Refresh);
    EXPECT_EQ(refresh.Changed, 1);
    EXPECT_EQ(refresh.Count, 51);
    EXPECT_EQ(Found(store, "newcomer").size(), 1u);
    EXPECT_EQ(store.Meta().LastFullLoad, kNow) << "a refresh is no full load";

    // Nothing changed: nothing read.
    refresh = UpdateIndex(store, options, kNow + 600);
    ASSERT_TRUE(refresh.Ok) << refresh.Error;
    EXPECT_EQ(refresh.Changed, 0);

    ASSERT_EQ(SambaAdmin("user rename idxnewcomer --surname=Renamed --display-name='Indira "
                         "Renamed' --reset-cn"),
              0);
    refresh = UpdateIndex(store, options, kNow + 900);
    ASSERT_TRUE(refresh.Ok) << refresh.Error;
    EXPECT_EQ(refresh.Changed, 1);
    EXPECT_TRUE(Found(store, "newcomer").empty());
    EXPECT_EQ(Found(store, "renamed").size(), 1u);
    EXPECT_EQ(Copy(store), Directory(options.SearchDN));

    // Moved out of the container, so gone from the directory's answer: a
    // refresh cannot see that, a reconciliation can.
    ASSERT_EQ(SambaAdmin("user move idxnewcomer " + other), 0);
    refresh = UpdateIndex(store, options, kNow + 1200);
    ASSERT_TRUE(refresh.Ok) << refresh.Error;
    EXPECT_EQ(refresh.Kind, IndexUpdateKind::Refresh);
    EXPECT_EQ(refresh.Removed, 0);
    EXPECT_EQ(Found(store, "renamed").size(), 1u);

    const IndexUpdateReport reconciliation = UpdateIndex(store, options, kNow + kReconcileEvery);
    ASSERT_TRUE(reconciliation.Ok) << reconciliation.Error;
    EXPECT_EQ(reconciliation.Kind, IndexUpdateKind::Reconciliation);
    EXPECT_EQ(reconciliation.Removed, 1);
    EXPECT_EQ(reconciliation.Changed, 0);
    // Nothing changed since the last refresh: the sweep alone read people,
    // each with its identity and change number only.
    EXPECT_EQ(reconciliation.SweepAttributes,
              (std::vector<std::string>{"objectGUID", "uSNChanged"}));
    EXPECT_EQ(reconciliation.EntriesRead, 50);
    EXPECT_TRUE(Found(store, "renamed").empty());
    EXPECT_EQ(Copy(store), Directory(options.SearchDN));
    EXPECT_EQ(store.Meta().LastReconciliation, kNow + kReconcileEvery);

    // Deleted: the same.
    ASSERT_EQ(SambaAdmin("user move idxnewcomer OU=Bulk2," + domain.base), 0);
    ASSERT_TRUE(UpdateIndex(store, options, kNow + kReconcileEvery + 300).Ok);
    ASSERT_EQ(Found(store, "renamed").size(), 1u);
    ASSERT_EQ(SambaAdmin("user delete idxnewcomer"), 0);
    ASSERT_TRUE(UpdateIndex(store, options, kNow + kReconcileEvery + 600).Ok);
    EXPECT_EQ(Found(store, "renamed").size(), 1u) << "a refresh does not see deletions";
    const IndexUpdateReport later = UpdateIndex(store, options, kNow + 2 * kReconcileEvery + 600);
    ASSERT_TRUE(later.Ok) << later.Error;
    EXPECT_EQ(later.Removed, 1);
    EXPECT_EQ(store.Count(), 50);

    // Someone the copy lost without a change of theirs (as when they come
    // into the user's sight): the sweep sees them, and they are read whole.
    const auto lost = store.ChangeNumbers().begin()->first;
    {
        PeopleLoad load = store.BeginLoad();
        load.Remove(lost);
        load.Commit();
    }
    const IndexUpdateReport found = UpdateIndex(store, options, kNow + 4 * kReconcileEvery);
    ASSERT_TRUE(found.Ok) << found.Error;
    EXPECT_EQ(found.Changed, 1);
    EXPECT_EQ(found.Removed, 0);
    ASSERT_TRUE(store.Find(lost));
    EXPECT_FALSE(store.Find(lost)->ValuesOf("name").empty()) << "read whole";
    EXPECT_EQ(Copy(store), Directory(options.SearchDN));
}

// The keeper's polls: over a connection kept from one update to the next,
// a poll when nothing changed is one read of the controller's root entry.
TEST_F(IndexUpdateTest, APollOnAKeptConnectionIsOneRead) {
    options.SearchDN = {"OU=Staff," + domain.base};
    PeopleStore store(IndexFileFor(options));
    IndexConnection connection;
    const IndexUpdateReport first = UpdateIndex(store, options, kNow, connection);
    ASSERT_TRUE(first.Ok) << first.Error;
    EXPECT_TRUE(first.Connected);
    EXPECT_EQ(first.Reads, 3) << "the root entry, the controller's object, the people";
    ASSERT_TRUE(connection.Kept());

    for (const int64_t later : {300, 600}) {
        const IndexUpdateReport poll = UpdateIndex(store, options, kNow + later, connection);
        ASSERT_TRUE(poll.Ok) << poll.Error;
        EXPECT_EQ(poll.Kind, IndexUpdateKind::Refresh);
        EXPECT_FALSE(poll.Connected);
        EXPECT_EQ(poll.Reads, 1);
        EXPECT_EQ(poll.EntriesRead, 0);
        EXPECT_EQ(store.Meta().LastUpdate, kNow + later) << "the copy is as new as the poll";
    }

    // A change: the root entry and one search, on the same connection.
    SambaAdmin("user delete idxkept");
    ASSERT_EQ(SambaAdmin("user create idxkept --random-password --given-name=Kepler "
                         "--surname=Keptman --userou=OU=Staff"),
              0);
    struct Cleanup {
        ~Cleanup() { SambaAdmin("user delete idxkept"); }
    } cleanup;
    IndexUpdateReport poll = UpdateIndex(store, options, kNow + 900, connection);
    ASSERT_TRUE(poll.Ok) << poll.Error;
    EXPECT_FALSE(poll.Connected);
    EXPECT_EQ(poll.Reads, 2);
    EXPECT_EQ(poll.Changed, 1);
    EXPECT_EQ(Found(store, "keptman").size(), 1u);

    // The controller ends the connection (idle too long, or the ticket
    // expired): the next update connects afresh, in the same update, and
    // goes through.
    ASSERT_TRUE(EndControllerConnections()) << "no connection of the controller's to end";
    poll = UpdateIndex(store, options, kNow + 1200, connection);
    ASSERT_TRUE(poll.Ok) << poll.Error;
    EXPECT_TRUE(poll.Connected);
    EXPECT_EQ(poll.Reads, 3) << "the failed read, then the root entry and the controller's object";
    EXPECT_TRUE(connection.Kept());
    EXPECT_EQ(Copy(store), Directory(options.SearchDN));

    // A one-off update (findaro-search --index) keeps nothing.
    const IndexUpdateReport once = UpdateIndex(store, options, kNow + 1500);
    ASSERT_TRUE(once.Ok) << once.Error;
    EXPECT_TRUE(once.Connected);
    EXPECT_EQ(once.Reads, 2);
}

TEST_F(IndexUpdateTest, AnotherContainerSetScopeOrDomainIsAnotherFile) {
    options.SearchDN = {"OU=Staff," + domain.base, "OU=Bulk1," + domain.base};
    const std::string file = IndexFileFor(options);
    EXPECT_EQ(std::filesystem::path(file).parent_path(), cache / "findaro");

    TOptionsRec same = options;
    same.SearchDN = {"ou=bulk1," + domain.base, "OU=STAFF," + domain.base};
    same.MaxResults = 500;
    same.SearchTimeout = 5;
    EXPECT_EQ(IndexFileFor(same), file) << "order, case and the list's limits do not matter";
    // The domain as the resolver knows it, named or not.
    same.DomainName = "CORP";
    EXPECT_EQ(IndexFileFor(same), file);
    same.DomainName = "corp.example.test";
    EXPECT_EQ(IndexFileFor(same), file);

    TOptionsRec fewer = options;
    fewer.SearchDN.pop_back();
    TOptionsRec oneLevel = options;
    oneLevel.SearchChildren = 0;
    TOptionsRec elsewhere = options;
    elsewhere.DomainName = "other.example.test";
    for (const TOptionsRec* changed : {&fewer, &oneLevel, &elsewhere})
        EXPECT_NE(IndexFileFor(*changed), file);

    // No container is the users' container, as a search finds and keeps it.
    TOptionsRec none = options;
    none.SearchDN.clear();
    TOptionsRec users = options;
    users.SearchDN = {"CN=Users," + domain.base};
    EXPECT_EQ(IndexFileFor(none), IndexFileFor(users));
}

TEST_F(IndexUpdateTest, AStoppedLoadLeavesThePreviousCopyWhole) {
    options.SearchDN = {"OU=Bulk1," + domain.base, "OU=Bulk2," + domain.base};
    PeopleStore store(IndexFileFor(options));
    ASSERT_TRUE(UpdateIndex(store, options, kNow).Ok);
    const auto before = Copy(store);
    ASSERT_EQ(before.size(), 100u);

    // Another database identity on record: the next update is a full load,
    // which starts by emptying the copy.
    IndexMeta recorded = store.Meta();
    recorded.InvocationId = "00000000-0000-0000-0000-000000000000";
    {
        PeopleLoad load = store.BeginLoad();
        load.SetMeta(recorded);
        load.Commit();
    }

    int pages = 0;
    const IndexUpdateReport stopped = UpdateIndex(
        store, options, kNow + 300, [&](const IndexUpdateProgress&) { ++pages; },
        [&] { return pages >= 1; }, 10);
    EXPECT_FALSE(stopped.Ok);
    EXPECT_EQ(stopped.Kind, IndexUpdateKind::FullLoad);
    EXPECT_FALSE(stopped.Error.empty());
    EXPECT_EQ(pages, 1) << "stopped after the first of ten pages";
    EXPECT_EQ(Copy(store), before);
    EXPECT_EQ(store.Meta(), recorded);

    // Tried again, it goes through.
    const IndexUpdateReport again = UpdateIndex(store, options, kNow + 600);
    ASSERT_TRUE(again.Ok) << again.Error;
    EXPECT_EQ(again.Kind, IndexUpdateKind::FullLoad);
    EXPECT_EQ(Copy(store), before);
}

TEST_F(IndexUpdateTest, AFirstLoadCanBeReadPageByPageAsItArrives) {
    options.SearchDN = {"OU=Bulk1," + domain.base, "OU=Bulk2," + domain.base};
    const std::string path = IndexFileFor(options);
    {
        PeopleStore store(path);
        PeopleStore reader(path); // the window's own connection
        std::vector<std::pair<int64_t, int64_t>> seen; // read so far, readable so far
        const IndexUpdateReport first = UpdateIndex(
            store, options, kNow,
            [&](const IndexUpdateProgress& p) { seen.emplace_back(p.PeopleRead, reader.Count()); },
            {}, 10);
        ASSERT_TRUE(first.Ok) << first.Error;
        ASSERT_GE(seen.size(), 2u);
        EXPECT_GT(seen.front().second, 0) << "the first page is there to answer from";
        EXPECT_LT(seen.front().second, 100);
        for (const auto& [read, readable] : seen)
            EXPECT_EQ(readable, read) << "every page read is readable";
        EXPECT_EQ(seen.back().second, 100);
        EXPECT_EQ(reader.Meta().LastFullLoad, kNow);
    }

    // Cut off, a first load leaves what arrived, and the copy still counts
    // as not loaded: the next update loads it whole.
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
    PeopleStore fresh(path);
    int pages = 0;
    EXPECT_FALSE(UpdateIndex(
                     fresh, options, kNow, [&](const IndexUpdateProgress&) { ++pages; },
                     [&] { return pages >= 3; }, 10)
                     .Ok);
    EXPECT_GT(fresh.Count(), 0);
    EXPECT_LT(fresh.Count(), 100);
    EXPECT_EQ(fresh.Meta().LastFullLoad, 0);
    const IndexUpdateReport again = UpdateIndex(fresh, options, kNow + 60);
    ASSERT_TRUE(again.Ok) << again.Error;
    EXPECT_EQ(again.Kind, IndexUpdateKind::FullLoad);
    EXPECT_EQ(fresh.Count(), 100);
}

TEST_F(IndexUpdateTest, AControllerThatDoesNotAnswerLeavesTheCopyAsItWas) {
    options.SearchDN = {"OU=Staff," + domain.base};
    PeopleStore store(IndexFileFor(options));
    ASSERT_TRUE(UpdateIndex(store, options, kNow).Ok);
    const auto before = Copy(store);
    const IndexMeta meta = store.Meta();

    IndexUpdateReport report;
    {
        dirtest::StoppedController stopped;
        ASSERT_TRUE(stopped.stopped());
        report = UpdateIndex(store, options, kNow + 300);
    }
    EXPECT_FALSE(report.Ok);
    EXPECT_EQ(report.Kind, IndexUpdateKind::Refresh);
    // Its name server stopped with it: no controller can be found.
    EXPECT_NE(report.Error.find("domain controller"), std::string::npos) << report.Error;
    EXPECT_EQ(report.Count, static_cast<int64_t>(before.size()));
    EXPECT_EQ(Copy(store), before);
    EXPECT_EQ(store.Meta(), meta);
}

} // namespace
