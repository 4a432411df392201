// The directory contract, the same cases for both clients: the connection
// and the browser against the test domain's real controller, bound as the
// test user.

#include "DirectoryContract.h"

#include "base/AsciiCase.h"
#include "directory/LdapBrowser.h"
#include "directory/LdapConnection.h"

// The platform's LDAP client header, for its result codes and texts.
#include "LdapApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Collects the DNs from index `from` on, in collection order, so a later search's entries can be
// sliced off the accumulated list.
std::vector<std::string> entryDns(const TQMLDAP& connection, size_t from = 0) {
    std::vector<std::string> dns;
    for (size_t i = from; i < connection.Entries.size(); ++i)
        dns.push_back(connection.Entries[i]->DN);
    return dns;
}

using dirtest::bytesOf;

// Entries grows across searches while EntryCount counts only the latest one: 50 from the first
// search plus 2 give 52 entries with EntryCount 2. GetEntry indexes the whole list, so 51 is the
// last valid index and both 52 and -1 give null.
TEST_F(DirectoryContract, SearchesAccumulateUntilCleared) {
    auto connection = bound({"cn"});
    connection->SetFilter("(objectClass=user)");
    connection->SetBaseDN(dn("OU=Bulk2"));
    ASSERT_EQ(connection->Search(), 0) << connection->ErrorText();
    ASSERT_EQ(connection->EntryCount, 50);

    connection->SetBaseDN(dn("OU=Sales,OU=Staff"));
    ASSERT_EQ(connection->Search(), 0);
    EXPECT_EQ(connection->EntryCount, 2);
    ASSERT_EQ(connection->Entries.size(), 52u);
    // Starting at 50 skips the first search's entries. Sorting is needed because the server's
    // order among the two is not fixed.
    std::vector<std::string> sales = entryDns(*connection, 50);
    std::sort(sales.begin(), sales.end());
    EXPECT_EQ(sales,
              (std::vector<std::string>{dn("CN=Smith\\, John,OU=Sales,OU=Staff"),
                                        dn("CN=Zo\xc3\xab M\xc3\xbcller,OU=Sales,OU=Staff")}));
    EXPECT_NE(connection->GetEntry(51), nullptr);
    EXPECT_EQ(connection->GetEntry(52), nullptr);
    EXPECT_EQ(connection->GetEntry(-1), nullptr);

    // A failed search reports the server's code and keeps what was collected.
    connection->SetBaseDN(dn("OU=Nowhere"));
    // Failure adds nothing and leaves EntryCount at the previous search's 2, so callers must check
    // the return or LastResult, not the counts.
    EXPECT_EQ(connection->Search(), LDAP_NO_SUCH_OBJECT);
    EXPECT_EQ(connection->LastResult, LDAP_NO_SUCH_OBJECT);
    EXPECT_EQ(connection->ErrorText(), ldap_err2string(LDAP_NO_SUCH_OBJECT));
    EXPECT_EQ(connection->Entries.size(), 52u);
    EXPECT_EQ(connection->EntryCount, 2);

    // ClearResults empties the list but does not reset EntryCount, which stays 2.
    EXPECT_EQ(connection->ClearResults(), 0);
    EXPECT_TRUE(connection->Entries.empty());
    EXPECT_EQ(connection->EntryCount, 2);
}

// The controller sends every entry whatever size limit the client asks
// for; the connection still stops at the limit, as a server would.
TEST_F(DirectoryContract, SizeLimitHoldsAgainstAServerThatIgnoresIt) {
    auto connection = bound({"cn"});
    connection->SetFilter("(objectClass=user)");
    connection->SetBaseDN(dn("OU=Bulk1"));
    ASSERT_EQ(connection->Search(), 0);
    ASSERT_EQ(connection->EntryCount, 50);
    EXPECT_FALSE(connection->Partial);
    // The unlimited order is recorded so the limited search can be checked to keep the first ten
    // of that same order; this relies on the controller answering in a stable order.
    const std::vector<std::string> all = entryDns(*connection);

    connection->ClearResults();
    EXPECT_EQ(connection->SetSizeLimit(10), 0);
    // Truncation counts as success: Search returns 0 while LastResult records the size-limit code
    // and Partial is set.
    EXPECT_EQ(connection->Search(), 0);
    EXPECT_EQ(connection->LastResult, LDAP_SIZELIMIT_EXCEEDED);
    EXPECT_TRUE(connection->Partial);
    EXPECT_EQ(connection->EntryCount, 10);
    EXPECT_EQ(entryDns(*connection), std::vector<std::string>(all.begin(), all.begin() + 10));
    EXPECT_EQ(connection->ErrorText(), ldap_err2string(LDAP_SIZELIMIT_EXCEEDED));

    // A limit the answer stays within changes nothing.
    connection->ClearResults();
    // A limit equal to the 50 entries found is not exceeded: LastResult stays 0 and Partial false.
    connection->SetSizeLimit(50);
    EXPECT_EQ(connection->Search(), 0);
    EXPECT_EQ(connection->LastResult, 0);
    EXPECT_FALSE(connection->Partial);
    EXPECT_EQ(connection->EntryCount, 50);
}

// One connection asks for two attributes, the other for none, which yields every user attribute;
// both must find the same single entry.
TEST_F(DirectoryContract, RequestedAttributesOrEveryUserAttribute) {
    auto some = bound({"department", "telephoneNumber"});
    auto all = bound();
    for (TQMLDAP* c : {some.get(), all.get()}) {
        c->SetFilter("(sAMAccountName=jasmith)");
        c->SetBaseDN(domain.base);
        ASSERT_EQ(c->Search(), 0);
        ASSERT_EQ(c->EntryCount, 1);
    }
    const TQMLDObject& few = *some->GetEntry(0);
    const TQMLDObject& every = *all->GetEntry(0);
    EXPECT_EQ(few.DN, dn("CN=Jane Smith,OU=Engineering,OU=Staff"));
    EXPECT_EQ(every.DN, few.DN);
    // A requested list is kept exactly: no operational or extra attributes appear.
    EXPECT_EQ(few.Attributes.size(), 2u);
    for (const char* name : {"department", "telephoneNumber", "mobile", "ipPhone", "pager",
                             "physicalDeliveryOfficeName", "company", "objectSid", "objectClass",
                             "sAMAccountName", "whenCreated"})
        EXPECT_NE(every.FindAttribute(name), nullptr) << name;
    // FindAttribute matches names without regard to ASCII case, so "DEPARTMENT" finds department.
    EXPECT_EQ(every.FindAttribute("DEPARTMENT")->ValueText(0), "Engineering");
    // objectClass is multi-valued and keeps the server's order.
    const TQMLDAttribute* classes = every.FindAttribute("objectClass");
    ASSERT_NE(classes, nullptr);
    ASSERT_GE(classes->Values.size(), 4u);
    EXPECT_EQ(classes->ValueText(0), "top");
    EXPECT_EQ(classes->ValueText(static_cast<int32_t>(classes->Values.size()) - 1), "user");
}

TEST_F(DirectoryContract, BinaryValuesAreHeldByteForByte) {
    auto connection = bound({"objectSid"});
    connection->SetFilter("(|(sAMAccountName=tester)(objectClass=domainDNS))");
    connection->SetBaseDN(domain.base);
    ASSERT_EQ(connection->Search(), 0);
    ASSERT_EQ(connection->EntryCount, 2);
    const TQMLDObject* user = nullptr;
    const TQMLDObject* dom = nullptr;
    for (const auto& e : connection->Entries)
        (e->DN == domain.base ? dom : user) = e.get();
    ASSERT_TRUE(user != nullptr && dom != nullptr);

    const std::string sid = bytesOf(user->FindAttribute("objectSid"));
    const std::string domainSid = bytesOf(dom->FindAttribute("objectSid"));
    // S-1-5-21-a-b-c-RID: revision 1, five sub-authorities, authority 5 (zero
    // bytes inside), and the domain's own SID (four sub-authorities) as prefix.
    ASSERT_EQ(sid.size(), 8u + 5 * 4);
    ASSERT_EQ(domainSid.size(), 8u + 4 * 4);
    EXPECT_EQ(sid.substr(0, 8), std::string("\1\5\0\0\0\0\0\5", 8));
    // Bytes 8 to 23 are the four domain sub-authorities, which the user's SID must share.
    EXPECT_EQ(sid.substr(8, 16), domainSid.substr(8, 16));
    // bytesOf drops the last byte of Size, so Data[28] is the terminator the entry appends past
    // the 28 value bytes.
    EXPECT_EQ(user->FindAttribute("objectSid")->Values[0]->Data[sid.size()], '\0');
}

TEST_F(DirectoryContract, Utf8ArrivesByteForByte) {
    auto connection = bound({"displayName", "givenName", "sn", "physicalDeliveryOfficeName"});
    // The filter carries UTF-8 as well.
    connection->SetFilter("(displayName=Zo\xc3\xab M\xc3\xbcller)");
    connection->SetBaseDN(dn("OU=Staff"));
    ASSERT_EQ(connection->Search(), 0);
    ASSERT_EQ(connection->EntryCount, 1);
    const TQMLDObject& zoe = *connection->GetEntry(0);
    EXPECT_EQ(zoe.DN, dn("CN=Zo\xc3\xab M\xc3\xbcller,OU=Sales,OU=Staff"));
    // The lowercase name finds displayName through the same case-insensitive lookup.
    EXPECT_EQ(zoe.FindAttribute("displayname")->ValueText(0), "Zo\xc3\xab M\xc3\xbcller");
    EXPECT_EQ(zoe.FindAttribute("givenName")->ValueText(0), "Zo\xc3\xab");
    EXPECT_EQ(zoe.FindAttribute("sn")->ValueText(0), "M\xc3\xbcller");
    EXPECT_EQ(zoe.FindAttribute("physicalDeliveryOfficeName")->ValueText(0), "Berlin 2.14");
}

TEST_F(DirectoryContract, RootEntryGivesFirstValuesOnly) {
    auto b = browser();
    std::vector<std::string> names = {"kept"}, values = {"kept"};
    // ReadRootDSE appends to both vectors rather than replacing them, which is why "kept" is still
    // at index 0.
    ASSERT_EQ(b->ReadRootDSE(names, values), 0);
    ASSERT_EQ(names.size(), values.size());
    EXPECT_EQ(names[0], "kept");
    EXPECT_EQ(b->EntryCount, 1);
    const auto at = [&](const char* wanted) -> std::string {
        for (size_t i = 0; i < names.size(); ++i)
            if (findaro::EqualsAsciiNoCase(names[i], wanted))
                return values[i];
        return "<none>";
    };
    EXPECT_EQ(at("defaultnamingcontext"), domain.base);
    // std::count compares exactly, so namingContexts must appear once, with this spelling, even
    // though the attribute may hold several values.
    EXPECT_EQ(std::count(names.begin(), names.end(), "namingContexts"), 1);

    // The same value as the search run and the container picker read it.
    std::string context = "left over";
    // The earlier content of context is overwritten, not appended to.
    EXPECT_EQ(b->ReadDefaultNamingContext(context), 0);
    EXPECT_EQ(context, domain.base);
}

TEST_F(DirectoryContract, ListChildrenGivesPlainNames) {
    auto b = browser();
    // Users and groups are listed with the containers; escaped names come back plain.
    b->SetBaseDN(dn("OU=Sales,OU=Staff"));
    std::vector<std::string> names, dns;
    // Names are the plain value of each child's first RDN: the DN's escaped "Smith\, John" comes
    // back as "Smith, John". Sorting removes the server's order.
    ASSERT_EQ(b->ListChildren(names, dns), 0);
    ASSERT_EQ(names.size(), dns.size());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"Sales Team", "Smith, John", "Zo\xc3\xab M\xc3\xbcller"}));
}

// An empty container and a missing one both leave the output vectors untouched; they differ only
// in the code returned, which LastResult mirrors.
TEST_F(DirectoryContract, ListChildrenOfEmptyOrMissingContainer) {
    auto b = browser();
    struct Case {
        const char* container;
        int32_t expected;
    } cases[] = {{"OU=Empty", 0}, {"OU=Nowhere", LDAP_NO_SUCH_OBJECT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.container);
        b->SetBaseDN(dn(c.container));
        std::vector<std::string> names = {"kept"}, dns = {"kept"};
        EXPECT_EQ(b->ListChildren(names, dns), c.expected);
        EXPECT_EQ(b->LastResult, c.expected);
        EXPECT_EQ(names, std::vector<std::string>{"kept"});
        EXPECT_EQ(dns, std::vector<std::string>{"kept"});
    }
}

TEST_F(DirectoryContract, ANameThatDoesNotResolveFailsAtConnectOrBind) {
    // Windows fails the connect; Wine's client only connects at the bind.
    TQMLDAP connection;
    // The .invalid top-level domain is reserved and never resolves, so one of the two steps must
    // fail.
    const int32_t connected = connection.Connect("nothing-here.invalid");
    const int32_t bound = connection.Bind();
    EXPECT_TRUE(connected != 0 || bound != 0) << connected << " " << bound;
    EXPECT_NE(connection.LastResult, 0);
    connection.SetBaseDN(domain.base);
    // Searching after a failed connect or bind also fails and collects nothing.
    EXPECT_NE(connection.Search(), 0);
    EXPECT_TRUE(connection.Entries.empty());
}

} // namespace
