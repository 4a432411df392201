// Paged reading against a test domain of generated people: run inside
// tests/harness/with-test-domain --people 5000 (scripts/test does). Samba
// ignores a client's size limit, so only paging and our own stop keep the
// entries that cross the wire near the limit; the connection's TCP counters
// show what actually arrived.
#include "BoundConnections.h"
#include "DirectoryTestSupport.h"
#include "directory/LdapBrowser.h"
#include "directory/LdapConnection.h"

#include <gtest/gtest.h>
#include <ldap.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <set>
#include <string>

namespace {

constexpr int kPeople = 5000;

uint64_t bytesReceived(TQMLDAP& connection) {
    int fd = -1;
    EXPECT_EQ(ldap_get_option(connection.Connection.get(), LDAP_OPT_DESC, &fd), LDAP_OPT_SUCCESS);
    tcp_info info{};
    socklen_t size = sizeof info;
    EXPECT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size), 0);
    return info.tcpi_bytes_received;
}

class PagingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(dirtest::requireDomain(domain));
        const char* people = std::getenv("FINDARO_TEST_PEOPLE");
        if (people == nullptr || std::atoi(people) < kPeople)
            GTEST_SKIP() << "needs tests/harness/with-test-domain --people " << kPeople;
    }

    // Every generated person, with the attributes of a typical search.
    std::unique_ptr<TQMLDAP> search(int32_t sizeLimit, uint64_t& bytes) {
        auto connection =
            dirtest::boundConnection(domain.dc, {"cn", "displayName", "telephoneNumber", "mobile",
                                                 "physicalDeliveryOfficeName", "department"});
        connection->SetFilter("(objectClass=user)");
        connection->SetBaseDN("OU=Generated," + domain.base);
        connection->SetSizeLimit(sizeLimit);
        const uint64_t before = bytesReceived(*connection);
        EXPECT_EQ(connection->Search(), 0) << connection->ErrorText();
        bytes = bytesReceived(*connection) - before;
        return connection;
    }

    dirtest::Domain domain;
};

TEST_F(PagingTest, TheLimitStopsTheServerNotJustTheList) {
    uint64_t allBytes = 0, limitedBytes = 0;
    auto all = search(0, allBytes);
    auto limited = search(100, limitedBytes);

    // Without a limit every person comes, each once, over several pages.
    EXPECT_EQ(all->LastResult, LDAP_SUCCESS);
    EXPECT_FALSE(all->More);
    EXPECT_EQ(all->Entries.size(), static_cast<size_t>(kPeople));
    std::set<std::string> dns;
    for (const auto& e : all->Entries)
        dns.insert(e->DN);
    EXPECT_EQ(dns.size(), all->Entries.size());

    // With one, the server sent about that many and we know there was more.
    EXPECT_EQ(limited->Entries.size(), 100u);
    EXPECT_EQ(limited->LastResult, LDAP_SIZELIMIT_EXCEEDED);
    EXPECT_TRUE(limited->Partial);
    EXPECT_TRUE(limited->More);
    EXPECT_LE(limited->Received, 101);
    // 100 of 5,000 people: a fiftieth of the bytes, with room for the bind's
    // and the pages' overhead.
    EXPECT_LT(limitedBytes * 10, allBytes) << limitedBytes << " of " << allBytes << " bytes";
}

TEST_F(PagingTest, ALimitAcrossPagesIsMetExactly) {
    // 2,500: two whole pages of 1,000 and a last page cut to the rest.
    uint64_t bytes = 0;
    auto connection = search(2500, bytes);
    EXPECT_EQ(connection->Entries.size(), 2500u);
    EXPECT_TRUE(connection->More);
    EXPECT_LE(connection->Received, 2501);
    std::set<std::string> dns;
    for (const auto& e : connection->Entries)
        dns.insert(e->DN);
    EXPECT_EQ(dns.size(), 2500u);
}

} // namespace
