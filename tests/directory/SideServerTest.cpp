// Cases the controller cannot show, against the side slapd: a size limit the
// server enforces, objects without "name" or "distinguishedName", and values
// far beyond the bounds the client keeps.
#include "DirectoryTestSupport.h"
#include "directory/LdapBrowser.h"
#include "directory/LdapConnection.h"
#include "search/SearchRun.h"

#include <gtest/gtest.h>
#include <ldap.h>

#include <algorithm>

namespace {

class SideServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(dirtest::requireSideServer(side));
        if (IsSkipped())
            GTEST_SKIP();
    }
    dirtest::SideServer side;
};

TEST_F(SideServerTest, SizeLimitKeepsTheEntriesThatArrived) {
    TQMLDAP connection;
    ASSERT_EQ(connection.Connect(side.host), 0);
    connection.SetFilter("(objectClass=*)");
    connection.SetBaseDN(side.base);
    connection.SetSearchChildren(1);
    connection.SetTimeLimit(30);
    ASSERT_EQ(connection.Search(), 0);
    const int32_t everything = connection.EntryCount;
    ASSERT_GT(everything, 3) << "the side server needs a few entries";
    EXPECT_FALSE(connection.Partial);

    connection.ClearResults();
    connection.SetSizeLimit(3);
    EXPECT_EQ(connection.Search(), 0);
    EXPECT_EQ(connection.LastResult, LDAP_SIZELIMIT_EXCEEDED);
    EXPECT_TRUE(connection.Partial);
    EXPECT_GT(connection.EntryCount, 0);
    EXPECT_LE(connection.EntryCount, 3);
    EXPECT_EQ(connection.Entries.size(), static_cast<size_t>(connection.EntryCount));
    for (const auto& entry : connection.Entries)
        EXPECT_FALSE(entry->DN.empty());
    // Search succeeded, yet the text describes the code the server sent.
    EXPECT_EQ(connection.ErrorText(), ldap_err2string(LDAP_SIZELIMIT_EXCEEDED));

    // A complete answer clears the flag again.
    connection.ClearResults();
    connection.SetSizeLimit(0);
    EXPECT_EQ(connection.Search(), 0);
    EXPECT_FALSE(connection.Partial);
    EXPECT_EQ(connection.EntryCount, everything);
}

// Here "name" comes back as its subtypes (cn, ou, sn ...) and
// "distinguishedname" as member, seeAlso and the like: each object must
// still give exactly one name and one DN.
TEST_F(SideServerTest, ListChildrenStaysParallelWithoutNameAttributes) {
    TQMLDAPBrowse browser;
    ASSERT_EQ(browser.Connect(side.host), 0);
    browser.SetBaseDN(side.base);
    std::vector<std::string> names, dns;
    ASSERT_EQ(browser.ListChildren(names, dns), 0);

    auto expected = dirtest::ldapsearch(
        side, {"-s", "one", "-b", side.base, "(objectClass=*)", "name", "distinguishedName"});
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(names.size(), expected.size());
    ASSERT_EQ(dns.size(), expected.size());
    size_t withoutName = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        dirtest::LdifRecord& record = expected[i];
        const std::string dn =
            record.count("distinguishedName") ? record["distinguishedName"][0] : record["dn"][0];
        std::string name;
        if (record.count("name")) {
            name = record["name"][0];
        } else {
            ++withoutName;
            LDAPDN parsed = nullptr;
            ASSERT_EQ(ldap_str2dn(dn.c_str(), &parsed, LDAP_DN_FORMAT_LDAPV3), LDAP_SUCCESS);
            name.assign(parsed[0][0]->la_value.bv_val, parsed[0][0]->la_value.bv_len);
            ldap_dnfree(parsed);
        }
        EXPECT_EQ(names[i], name) << dn;
        EXPECT_EQ(dns[i], dn);
    }
    EXPECT_GT(withoutName, 0u) << "no child of the side base lacks \"name\"";
}

// A person with a 50 MB telephone number, 1,500 other telephone numbers, a
// photo within the photo bound (but over the bound of other values), and
// values just at and just over 64 KiB: the read keeps what is within the
// bounds and drops the rest, whole.
TEST_F(SideServerTest, ValuesBeyondTheirBoundsAreLeftOutWhole) {
    dirtest::HugeValuesPerson person(side);
    ASSERT_TRUE(person.stored()) << "the side server did not take the huge values";
    const std::vector<std::string>& others = person.otherNumbers;
    const std::string photo(dirtest::HugeValuesPerson::PhotoBytes, '\xff');

    TQMLDAP connection;
    ASSERT_EQ(connection.Connect(side.host), 0);
    for (const char* name :
         {"cn", "mobile", "telephoneNumber", "description", "title", "otherTelephone", "jpegPhoto"})
        connection.AddAttribute(name);
    connection.SetFilter("(cn=Huge Values)");
    connection.SetBaseDN(side.base);
    connection.SetSearchChildren(1);
    ASSERT_EQ(connection.Search(), 0) << connection.ErrorText();
    ASSERT_EQ(connection.Entries.size(), 1u);
    const TQMLDObject& entry = *connection.Entries[0];

    EXPECT_EQ(entry.FindAttribute("telephoneNumber"), nullptr) << "the 50 MB value was kept";
    EXPECT_EQ(entry.FindAttribute("title"), nullptr) << "64 KiB + 1 is over the bound";
    for (const auto& attribute : entry.Attributes)
        for (const auto& value : attribute->Values)
            EXPECT_LE(value->Size, 256u * 1024 + 1) << attribute->Name;
    const TQMLDAttribute* mobile = entry.FindAttribute("mobile");
    ASSERT_NE(mobile, nullptr);
    EXPECT_EQ(mobile->ValueText(0), "+1 555 0399");
    const TQMLDAttribute* description = entry.FindAttribute("description");
    ASSERT_NE(description, nullptr) << "exactly 64 KiB is within the bound";
    EXPECT_EQ(description->ValueText(0), std::string(64 * 1024, 'd'));
    const TQMLDAttribute* photos = entry.FindAttribute("jpegPhoto");
    ASSERT_NE(photos, nullptr) << "a photo has a bound of its own";
    ASSERT_EQ(photos->Values.size(), 1u);
    EXPECT_EQ(std::string(photos->Values[0]->Data.get(), photos->Values[0]->Size - 1), photo);
    const TQMLDAttribute* other = entry.FindAttribute("otherTelephone");
    ASSERT_NE(other, nullptr);
    std::vector<std::string> kept;
    for (size_t i = 0; i < other->Values.size(); ++i)
        kept.push_back(other->ValueText(static_cast<int32_t>(i)));
    EXPECT_EQ(kept, std::vector<std::string>(others.begin(), others.begin() + 1000));

    EXPECT_EQ(connection.Dropped.TooLarge, 2u);
    EXPECT_EQ(connection.Dropped.BeyondCount, 500u);
    std::vector<std::string> lost = connection.Dropped.Attributes;
    std::sort(lost.begin(), lost.end());
    EXPECT_EQ(lost, (std::vector<std::string>{"otherTelephone", "telephoneNumber", "title"}));
    const std::string line = DroppedValuesText(connection.Dropped);
    EXPECT_EQ(line.substr(0, line.find(" - in ")),
              "Values left out : 2 larger than 64 KiB (photos 256 KiB), 500 beyond the first "
              "1000 of one attribute");

    // The next search starts its count afresh.
    connection.ClearResults();
    connection.SetFilter("(cn=Side Smith)");
    ASSERT_EQ(connection.Search(), 0);
    EXPECT_FALSE(connection.Dropped.Any());
}

} // namespace
