// The connection and the browser against the test domain's real controller,
// bound with the test user's Kerberos ticket: the Linux part of the
// directory contract (its cases are in DirectoryContractTest.cpp), and what
// only Linux can show: the ticket itself, an independent reader
// (ldapsearch), peers that stop answering, and referrals staged through the
// domain's DNS with samba-tool.
#include "BoundConnections.h"
#include "DirectoryContract.h"
#include "DirectoryTestSupport.h"
#include "directory/LdapBrowser.h"
#include "directory/LdapConnection.h"

#include <gtest/gtest.h>
#include <ldap.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace dirtest {

void setUpContractDomain(Domain& out) {
    requireDomain(out);
}

} // namespace dirtest

namespace {

using dirtest::Domain;

// The contract's fixture, for the cases only Linux can show.
class DomainTest : public DirectoryContract {};

using dirtest::bytesOf;

TEST_F(DomainTest, BindNeedsTheUsersTicket) {
    auto withTicket = bound();
    EXPECT_EQ(withTicket->LastResult, 0);
    withTicket->Unbind();

    // No credentials cache: the bind has nothing to authenticate with.
    const char* saved = std::getenv("KRB5CCNAME");
    std::string restore = saved != nullptr ? saved : "";
    setenv("KRB5CCNAME", "FILE:/nonexistent/findaro-no-ticket", 1);
    TQMLDAP withoutTicket;
    ASSERT_EQ(withoutTicket.Connect(domain.dc), 0);
    int32_t rc = withoutTicket.Bind();
    EXPECT_NE(rc, 0);
    EXPECT_EQ(withoutTicket.LastResult, rc);
    EXPECT_STRNE(withoutTicket.ErrorText().c_str(), ldap_err2string(0));
    // An unauthenticated connection must not see the people either.
    withoutTicket.SetFilter("(sAMAccountName=zmueller)");
    withoutTicket.SetBaseDN(domain.base);
    withoutTicket.SetSearchChildren(1);
    withoutTicket.Search();
    EXPECT_TRUE(withoutTicket.Entries.empty());
    withoutTicket.Unbind();
    setenv("KRB5CCNAME", restore.c_str(), 1);
}

// The contract's cases (DirectoryContractTest.cpp) check the values' form;
// here they are also the bytes an independent client reads, which runs on
// Linux only.
TEST_F(DomainTest, BinaryValuesAreTheBytesAnIndependentReaderGets) {
    const char* const names[] = {"objectSid", "objectGUID"};
    auto records = dirtest::ldapsearch(
        domain, {"-b", domain.base, "(sAMAccountName=tester)", names[0], names[1]});
    ASSERT_EQ(records.size(), 1u);
    auto connection = bound({names[0], names[1]});
    connection->SetFilter("(sAMAccountName=tester)");
    connection->SetBaseDN(domain.base);
    ASSERT_EQ(connection->Search(), 0);
    ASSERT_EQ(connection->EntryCount, 1);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ASSERT_EQ(records[0][name].size(), 1u);
        EXPECT_EQ(bytesOf(connection->GetEntry(0)->FindAttribute(name)), records[0][name][0]);
    }
    EXPECT_EQ(records[0]["objectSid"][0].size(), 8u + 5 * 4);
    EXPECT_EQ(records[0]["objectGUID"][0].size(), 16u);
}

TEST_F(DomainTest, RootEntryGivesTheFirstOfSeveralValues) {
    auto b = browser();
    std::vector<std::string> names, values;
    ASSERT_EQ(b->ReadRootDSE(names, values), 0);
    ASSERT_EQ(names.size(), values.size());
    const auto at = std::find(names.begin(), names.end(), "namingContexts");
    ASSERT_NE(at, names.end());

    auto root =
        dirtest::ldapsearch(domain, {"-s", "base", "-b", "", "(objectClass=*)", "namingContexts"});
    ASSERT_EQ(root.size(), 1u);
    const std::vector<std::string>& contexts = root[0]["namingContexts"];
    ASSERT_GT(contexts.size(), 1u);
    EXPECT_EQ(values[at - names.begin()], contexts[0]);
}

TEST_F(DomainTest, ListChildrenInServerOrder) {
    auto b = browser();
    for (const char* container : {"OU=Staff", "OU=Sales,OU=Staff", "CN=Users"}) {
        SCOPED_TRACE(container);
        b->SetBaseDN(dn(container));
        std::vector<std::string> names, dns;
        ASSERT_EQ(b->ListChildren(names, dns), 0);

        auto expected = dirtest::ldapsearch(
            domain, {"-s", "one", "-b", dn(container), "(objectClass=*)", "name"});
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(names.size(), expected.size());
        ASSERT_EQ(dns.size(), expected.size());
        EXPECT_EQ(b->EntryCount, static_cast<int32_t>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(dns[i], expected[i]["dn"].at(0));
            EXPECT_EQ(names[i], expected[i]["name"].at(0));
        }
    }
}

// A controller name that resolves, so the Kerberos ticket is real, on a port
// where the peer accepts and never answers: the bind ends in the client's
// time-out rather than waiting for ever.
TEST_F(DomainTest, SilentPeerBindTimesOut) {
    dirtest::SilentListener silent(domain.dcIp);
    TQMLDAP connection;
    ASSERT_EQ(connection.Connect(domain.dc + ":" + std::to_string(silent.port())), 0);
    dirtest::Stopwatch watch;
    EXPECT_EQ(connection.Bind(), LDAP_TIMEOUT);
    EXPECT_LT(watch.seconds(), 10 + 3.0);

    TQMLDAPBrowse browser;
    ASSERT_EQ(browser.Connect(domain.dc + ":" + std::to_string(silent.port())), 0);
    dirtest::Stopwatch browse;
    EXPECT_EQ(browser.Bind(), LDAP_TIMEOUT);
    EXPECT_LT(browse.seconds(), 10 + 3.0);
}

// The controller stops once the connection is made, and the ticket cache holds
// no service ticket for the host as named (its address): the Kerberos library
// then asks the stopped KDC, which on its own retries for some 27 s. The bind
// still ends within its bound, for both classes.
TEST_F(DomainTest, BindEndsWithinItsBoundWithTheControllerStopped) {
    TQMLDAP connection;
    TQMLDAPBrowse browser;
    ASSERT_EQ(connection.Connect(domain.dcIp), 0);
    ASSERT_EQ(browser.Connect(domain.dcIp), 0);
    dirtest::StoppedController stopped;
    ASSERT_TRUE(stopped.stopped());
    dirtest::Stopwatch search;
    const int32_t searchBind = connection.Bind();
    const double searchSeconds = search.seconds();
    dirtest::Stopwatch browse;
    const int32_t browseBind = browser.Bind();
    const double browseSeconds = browse.seconds();
    stopped.resume();
    RecordProperty("searchBindSeconds", std::to_string(searchSeconds));
    RecordProperty("browseBindSeconds", std::to_string(browseSeconds));

    EXPECT_EQ(searchBind, LDAP_TIMEOUT);
    EXPECT_EQ(connection.LastResult, LDAP_TIMEOUT);
    EXPECT_LT(searchSeconds, 10 + 2.0);
    EXPECT_EQ(browseBind, LDAP_TIMEOUT);
    EXPECT_LT(browseSeconds, 10 + 2.0);
    // Nothing more goes over a connection whose bind was given up.
    EXPECT_FALSE(connection.Connection);
    EXPECT_NE(connection.Search(), 0);
}

// samba-tool as the harness's administrator; true when it succeeded.
bool SambaTool(const std::string& arguments) {
    std::string command =
        "samba-tool " + arguments + " -U \"Administrator%$FINDARO_TEST_ADMIN_PASSWORD\"";
    if (std::getenv("FINDARO_TEST_SMBCONF") != nullptr)
        command += " -s \"$FINDARO_TEST_SMBCONF\"";
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> accountNames(const std::vector<dirtest::LdifRecord>& records) {
    std::vector<std::string> names;
    for (const auto& record : records)
        if (auto found = record.find("sAMAccountName"); found != record.end())
            names.push_back(found->second.at(0));
    std::sort(names.begin(), names.end());
    return names;
}

// From the domain's root the controller also answers with references to its
// other partitions at ldap://<domain>/ (configuration, DNS zones). As in a
// stock domain, no service principal is named after the domain itself: the
// references go to a controller of the domain that the locator finds, bound
// as the user under that controller's own name, and every person is found
// once.
TEST_F(DomainTest, ReferralsFromTheRootAreFollowedAsTheUser) {
    const auto expected = accountNames(
        dirtest::ldapsearch(domain, {"-b", domain.base, "(objectClass=user)", "sAMAccountName"}));
    ASSERT_GT(expected.size(), 50u);
    auto connection = bound({"sAMAccountName"});
    connection->SetReferrals(1);
    connection->SetFilter("(objectClass=user)");
    connection->SetBaseDN(domain.base);
    ASSERT_EQ(connection->Search(), 0) << connection->ErrorText();
    std::vector<std::string> found;
    for (const auto& entry : connection->Entries)
        if (const TQMLDAttribute* name = entry->FindAttribute("sAMAccountName"))
            found.push_back(name->ValueText(0));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
}

// The domain's controllers as the locator finds them, replaced for one test
// by a single record naming `target`; the record comes back with the object.
class ControllerRecord {
  public:
    explicit ControllerRecord(const dirtest::Domain& domain, const std::string& target)
        : domain_(domain), zone_(std::string("_msdcs.") + std::getenv("FINDARO_TEST_DOMAIN")),
          target_(target) {
        replaced_ = SambaTool(record("add", target_)) && SambaTool(record("delete", domain_.dc));
    }
    ~ControllerRecord() {
        SambaTool(record("add", domain_.dc));
        SambaTool(record("delete", target_));
    }
    bool replaced() const { return replaced_; }

  private:
    std::string record(const std::string& verb, const std::string& host) const {
        return "dns " + verb + " " + domain_.dc + " " + zone_ + " _ldap._tcp.dc SRV '" + host +
               " 389 0 100'";
    }
    const dirtest::Domain& domain_;
    std::string zone_, target_;
    bool replaced_ = false;
};

// A referred server that refuses the user's bind fails the container search
// with the bind's code; it neither hangs until the search's wait has passed
// nor passes for a success. Here the locator answers for the domain's name
// with a second name of the controller (dc9) that no service principal
// names, so that no ticket can be had for it.
TEST_F(DomainTest, AReferralThatRefusesTheBindFailsTheSearch) {
    const char* zone = std::getenv("FINDARO_TEST_DOMAIN");
    ASSERT_NE(zone, nullptr);
    const std::string alias = std::string("dc9.") + zone;
    ASSERT_TRUE(SambaTool("dns add " + domain.dc + " " + zone + " dc9 A " + domain.dcIp));
    auto connection = bound({"sAMAccountName"});
    int32_t rc = 0;
    {
        ControllerRecord onlyTheAlias(domain, alias);
        ASSERT_TRUE(onlyTheAlias.replaced());
        connection->SetReferrals(1);
        connection->SetFilter("(objectClass=user)");
        connection->SetBaseDN(domain.base);
        dirtest::Stopwatch watch;
        rc = connection->Search();
        EXPECT_LT(watch.seconds(), 10 + 3.0);
    }
    SambaTool("dns delete " + domain.dc + " " + zone + " dc9 A " + domain.dcIp);
    EXPECT_EQ(rc, LDAP_LOCAL_ERROR) << connection->ErrorText(); // the GSSAPI step failed
    EXPECT_EQ(connection->LastResult, rc);
    EXPECT_TRUE(connection->Entries.empty());
}

// A reference to a server that cannot be reached fails the container search
// too: libldap alone drops such a reference and reports a success without
// the entries behind it. Here the domain's controllers, as the locator finds
// them, and the domain's name, which the controller's references name, are
// moved in the domain's DNS to an address where nothing listens.
TEST_F(DomainTest, AReferralToAnUnreachableServerFailsTheSearch) {
    const char* zone = std::getenv("FINDARO_TEST_DOMAIN");
    ASSERT_NE(zone, nullptr);
    const auto dns = [&](const std::string& verb, const std::string& address) {
        return SambaTool("dns " + verb + " " + domain.dc + " " + zone + " @ A " + address);
    };
    const std::string nowhere = "127.0.0.250";
    ASSERT_TRUE(SambaTool("dns add " + domain.dc + " " + zone + " dc8 A " + nowhere));
    auto connection = bound({"sAMAccountName"});
    int32_t rc = 0;
    double seconds = 0;
    {
        ControllerRecord onlyTheDeadOne(domain, std::string("dc8.") + zone);
        ASSERT_TRUE(onlyTheDeadOne.replaced());
        ASSERT_TRUE(dns("add", nowhere));
        ASSERT_TRUE(dns("delete", domain.dcIp));
        connection->SetReferrals(1);
        connection->SetFilter("(objectClass=user)");
        connection->SetBaseDN(domain.base);
        dirtest::Stopwatch watch;
        rc = connection->Search();
        seconds = watch.seconds();
        EXPECT_TRUE(dns("add", domain.dcIp));
        EXPECT_TRUE(dns("delete", nowhere));
    }
    SambaTool("dns delete " + domain.dc + " " + zone + " dc8 A " + nowhere);

    EXPECT_EQ(rc, LDAP_SERVER_DOWN) << connection->ErrorText();
    EXPECT_EQ(connection->LastResult, rc);
    EXPECT_TRUE(connection->Entries.empty());
    EXPECT_LT(seconds, 30.0); // each connection attempt is bounded; no hang
}

} // namespace
