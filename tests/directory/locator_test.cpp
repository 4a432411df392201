// The locator against the test domain's controller and its own DNS.

#include "base/AsciiCase.h"
#include "directory/DcLocator.h"
#include "search/SearchRun.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Tests the domain-controller locator against the live test domain, with names and addresses taken
// from environment variables that the harness sets. TestDomain checks that those variables are
// present, and the plain tests locate the controller by every form of its name and check the
// failure for unknown names. DeadControllers builds on that fixture. It uses samba-tool to add a
// "dead" and a "hung" controller whose SRV records sort before the real one, recording an undo
// command for each change so that TearDown restores the zone.
constexpr uint32_t kFlags = dcflags::ReturnDnsName | dcflags::IsFlatName;

// An unset variable becomes "", so SetUp's emptiness check treats an unset variable and an empty
// one alike.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

class TestDomain : public ::testing::Test {
  protected:
    void SetUp() override {
        dc_ = Env("FINDARO_TEST_DC");
        domain_ = Env("FINDARO_TEST_DOMAIN");
        netbios_ = Env("FINDARO_TEST_NETBIOS");
        ASSERT_FALSE(dc_.empty() || domain_.empty() || netbios_.empty())
            << "FINDARO_TEST_DC, FINDARO_TEST_DOMAIN and FINDARO_TEST_NETBIOS are not set: "
               "run this test inside tests/harness/with-test-domain";
    }
    std::string dc_, domain_, netbios_;
};

// Both nullptr and "" must resolve to the own domain; every name form must give the same "\\host"
// answer.
TEST_F(TestDomain, FindsTheControllerForEveryFormOfTheName) {
    const std::string lowerFlat = findaro::LowerAscii(netbios_);
    const std::string absolute = domain_ + ".";
    const struct {
        const char* what;
        const char* name;
    } cases[] = {
        {"own domain", nullptr},         {"empty name, as the container picker passes it", ""},
        {"flat name", netbios_.c_str()}, {"flat name in lower case", lowerFlat.c_str()},
        {"DNS name", domain_.c_str()},   {"absolute DNS name", absolute.c_str()},
    };
    for (const auto& c : cases) {
        // Starting from a non-empty value proves that a success overwrites dcName rather than
        // leaving it untouched.
        std::string dcName = "left over";
        EXPECT_EQ(LocateDomainController(c.name, kFlags, dcName), 0u) << c.what;
        EXPECT_EQ(dcName, "\\\\" + dc_) << c.what;
    }
}

TEST_F(TestDomain, FindDirectoryServerAnswersTheHostName) {
    // An empty DomainName must reach the locator as no name at all: the own
    // domain, found through the search list.
    EXPECT_EQ(FindDirectoryServer(""), dc_);
    EXPECT_EQ(FindDirectoryServer(netbios_), dc_);
    EXPECT_EQ(FindDirectoryServer("NOSUCH"), "");
}

TEST_F(TestDomain, UnknownDomainIsNoSuchDomain) {
    for (const char* name : {"nosuch.example.test", "NOSUCH", "example.test"}) {
        // The failure must clear dcName, not just leave the earlier contents behind.
        std::string dcName = "left over";
        const uint32_t rc = LocateDomainController(name, kFlags, dcName);
        EXPECT_EQ(rc, winerror::NoSuchDomain) << name;
        EXPECT_EQ(dcName, "") << name;
        EXPECT_EQ(WindowsErrorText(rc),
                  "The specified domain either does not exist or could not be contacted.");
    }
}

// Runs a samba-tool dns command against the test controller.
bool SambaDns(const std::string& args) {
    // The admin password sits inside single quotes in a shell command; output is discarded and
    // success is only an exit status of 0.
    std::string cmd =
        "samba-tool dns " + args + " -U 'Administrator%" + Env("FINDARO_TEST_ADMIN_PASSWORD") + "'";
    if (!Env("FINDARO_TEST_SMBCONF").empty())
        cmd += " -s '" + Env("FINDARO_TEST_SMBCONF") + "'";
    cmd += " >/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// A controller that hangs: its accept queue is full, so new SYNs are dropped.
class HungListener {
  public:
    // The listener is bound with backlog 0 and is never accepted from. The four non-blocking
    // connects, whose results are ignored, fill its queue, and the pause gives their handshakes
    // time to settle before the locator probes the address.
    bool Start(const char* ip, uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        ::inet_pton(AF_INET, ip, &addr.sin_addr);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            ::listen(fd_, 0) != 0)
            return false;
        for (int i = 0; i < 4; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
            clients_.push_back(c);
        }
        ::usleep(100 * 1000);
        return true;
    }
    // The client sockets close before the listener, and a failed Start still closes whatever was
    // opened.
    ~HungListener() {
        for (int c : clients_)
            ::close(c);
        if (fd_ >= 0)
            ::close(fd_);
    }

  private:
    int fd_ = -1;
    std::vector<int> clients_;
};

// Puts two unusable controllers in front of the real one: "dead" refuses
// connections, "hung" never answers. Every change is undone in TearDown.
class DeadControllers : public TestDomain {
  protected:
    void SetUp() override {
        TestDomain::SetUp();
        if (HasFatalFailure())
            return;
        server_ = Env("FINDARO_TEST_DC_IP");
        ASSERT_FALSE(server_.empty()) << "FINDARO_TEST_DC_IP is not set";
        msdcs_ = "_msdcs." + domain_;

        std::vector<SrvRecord> records;
        // Exactly one SRV record, the real controller's, is expected before any change, so the
        // later count of 3 covers only the two added hosts.
        ASSERT_EQ(QueryDcSrvRecords(domain_, records), 0u);
        ASSERT_EQ(records.size(), 1u);
        own_ = records.front();
        ASSERT_EQ(own_.target, dc_);

        // The dead ones must come strictly before the real one.
        if (own_.priority < 2) {
            const std::string moved = SrvData(dc_, own_.port, 10, own_.weight);
            ASSERT_TRUE(Do("update " + server_ + " " + msdcs_ + " _ldap._tcp.dc SRV '" +
                               SrvData(dc_, own_.port, own_.priority, own_.weight) + "' '" + moved +
                               "'",
                           "update " + server_ + " " + msdcs_ + " _ldap._tcp.dc SRV '" + moved +
                               "' '" + SrvData(dc_, own_.port, own_.priority, own_.weight) + "'"));
            own_.priority = 10;
        }
        ASSERT_TRUE(hung_.Start("127.0.0.10", 389)) << "cannot listen on 127.0.0.10:389";
        AddHost("dead", "127.0.0.9", 0);
        AddHost("hung", "127.0.0.10", 1);
    }

    // Undoing in reverse removes each host's SRV record before its A record, and restores the real
    // record's priority last.
    void TearDown() override {
        for (auto it = undo_.rbegin(); it != undo_.rend(); ++it)
            EXPECT_TRUE(SambaDns(*it)) << "could not undo: " << *it;
    }

    static std::string SrvData(const std::string& target, uint16_t port, uint16_t priority,
                               uint16_t weight) {
        return target + " " + std::to_string(port) + " " + std::to_string(priority) + " " +
               std::to_string(weight);
    }

    // An undo is queued only when its change succeeded, so TearDown never reverses a change that
    // was not made.
    bool Do(const std::string& change, const std::string& undo) {
        if (!SambaDns(change))
            return false;
        undo_.push_back(undo);
        return true;
    }

    // The A record goes in the domain zone and the SRV record goes in the _msdcs zone on port 389
    // with weight 100. Each is undone separately, so a failure on the second still removes the
    // first.
    void AddHost(const std::string& label, const std::string& ip, uint16_t priority) {
        const std::string a = "add " + server_ + " " + domain_ + " " + label + " A " + ip;
        ASSERT_TRUE(Do(a, "delete " + server_ + " " + domain_ + " " + label + " A " + ip)) << a;
        const std::string srv = server_ + " " + msdcs_ + " _ldap._tcp.dc SRV '" +
                                SrvData(label + "." + domain_, 389, priority, 100) + "'";
        ASSERT_TRUE(Do("add " + srv, "delete " + srv)) << srv;
    }

    std::string server_, msdcs_;
    SrvRecord own_;
    HungListener hung_;
    std::vector<std::string> undo_;
};

TEST_F(DeadControllers, SkipsControllersThatDoNotAnswer) {
    // The records are in place and come first, so the locator must get past
    // both to reach the real controller.
    std::vector<SrvRecord> records;
    ASSERT_EQ(QueryDcSrvRecords(domain_, records), 0u);
    const auto ordered = OrderSrvRecords(records, [](uint32_t bound) { return bound; });
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0].target, "dead." + domain_);
    EXPECT_EQ(ordered[1].target, "hung." + domain_);
    EXPECT_EQ(ordered[2].target, dc_);
    // Both fake hosts must really fail to accept TCP, or the locator passing them would prove
    // nothing.
    EXPECT_FALSE(AcceptsTcpConnection(ordered[0].target, 389, 1500));
    EXPECT_FALSE(AcceptsTcpConnection(ordered[1].target, 389, 300));

    std::string dcName;
    // Lookups by the flat name and by the own domain must both skip the two unusable entries.
    EXPECT_EQ(LocateDomainController(netbios_.c_str(), kFlags, dcName), 0u);
    EXPECT_EQ(dcName, "\\\\" + dc_);
    EXPECT_EQ(FindDirectoryServer(""), dc_);
}

} // namespace
