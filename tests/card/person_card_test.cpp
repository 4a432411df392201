/*
 * Checks that PersonCardFrom turns a directory entry, built with the Entry and FakeImage helpers,
 * into a TPersonCard. One test fills every attribute and checks each field. One checks the
 * fallbacks for a sparse entry, one checks which stored photo is chosen, and one checks
 * CardInitials on its own. PersonCardAttributes is also checked to ask for the attributes the card
 * reads. The tests share no state, and each builds its own entries.
 */
#include "card/PersonCard.h"

#include "card/CardEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using cardtest::Entry;
using cardtest::FakeImage;
using Lines = std::vector<std::string>;

namespace {

// Used as the entry's DN, so the test can check that it is copied unchanged into card.DN.
const std::string kJane = "CN=Jane Smith,OU=Engineering,OU=Staff,DC=corp,DC=example,DC=test";

TEST(PersonCard, EveryFieldFromItsAttribute) {
    // Judging by the PhotoType these tests expect, FakeImage(false, n) gives an n-byte image the
    // card takes as JPEG and FakeImage(true, n) gives one it takes as PNG.
    const std::string photo = FakeImage(false, 4000);
    const TPersonCard card = PersonCardFrom(Entry(
        kJane,
        {{"displayName", {"Jane Smith"}},
         {"givenName", {"Jane"}},
         {"SN", {"Smith"}}, // attribute names in any case
         {"title", {"Lead Engineer"}},
         {"department", {"Engineering"}},
         {"company", {"Example Corp"}},
         {"physicalDeliveryOfficeName", {"Boston 4.01"}},
         {"streetAddress", {"1 Main Street\nSuite 4"}},
         {"l", {"Boston"}},
         {"st", {"MA"}},
         {"postalCode", {"02110"}},
         {"co", {"United States"}},
         {"c", {"US"}},
         // Out of the card's order, as a server may send them.
         {"pager", {"+1 555 0141"}},
         {"telephoneNumber", {"+1 555 0101"}},
         {"otherTelephone", {"+1 555 0102", "+1 555 0103"}},
         {"mobile", {"+1 555 0111"}},
         {"otherMobile", {"+1 555 0112"}},
         {"ipPhone", {"7101"}},
         {"otherIpPhone", {"7102"}},
         {"homePhone", {"+1 555 0131"}},
         {"otherHomePhone", {"+1 555 0132"}},
         {"facsimileTelephoneNumber", {"+1 555 0121"}},
         {"mail", {"Jane.Smith@corp.example.test"}},
         {"proxyAddresses",
          {"smtp:js@corp.example.test", "X400:c=US;a= ;p=Example;o=Corp;s=Smith;",
           "smtp:jane.smith@corp.example.test", "SMTP:jane@example.com",
           "sip:jane@corp.example.test", "SMTP:", "smtp:JS@CORP.EXAMPLE.TEST"}},
         {"msRTCSIP-PrimaryUserAddress", {"SIP:jane@corp.example.test"}},
         {"manager", {"CN=Boss,OU=Staff,DC=corp,DC=example,DC=test"}},
         {"directReports",
          {"CN=A,OU=Staff,DC=corp,DC=example,DC=test", "CN=B,OU=Staff,DC=corp,DC=example,DC=test"}},
         {"sAMAccountName", {"jasmith"}},
         {"description", {"Senior engineer"}},
         {"thumbnailPhoto", {photo}}}));

    EXPECT_EQ(card.DN, kJane);
    EXPECT_EQ(card.DisplayName, "Jane Smith");
    EXPECT_EQ(card.GivenName, "Jane");
    EXPECT_EQ(card.Surname, "Smith");
    EXPECT_EQ(card.Title, "Lead Engineer");
    EXPECT_EQ(card.Department, "Engineering");
    EXPECT_EQ(card.Company, "Example Corp");
    EXPECT_EQ(card.Office, "Boston 4.01");
    EXPECT_EQ(card.StreetAddress, "1 Main Street\nSuite 4");
    EXPECT_EQ(card.City, "Boston");
    EXPECT_EQ(card.Region, "MA");
    EXPECT_EQ(card.PostalCode, "02110");
    // The name in co wins over the code in c; the sparse-entry test shows that c is used only when
    // co is absent.
    EXPECT_EQ(card.Country, "United States") << "the name, not the code";
    EXPECT_EQ(card.AccountName, "jasmith");
    EXPECT_EQ(card.Description, "Senior engineer");

    Lines phones;
    for (const TCardPhone& phone : card.Phones)
        phones.push_back(phone.Label + "|" + phone.Attribute + "|" + phone.Number);
    // Kinds come in a fixed order: telephone, mobile, IP phone, home, pager, fax. Each base
    // attribute comes before its other- attribute, and values keep the order given, whatever order
    // the entry lists them in; pager was sent first but lands fifth.
    EXPECT_EQ(phones,
              (Lines{"Telephone|telephoneNumber|+1 555 0101",
                     "Telephone|otherTelephone|+1 555 0102", "Telephone|otherTelephone|+1 555 0103",
                     "Mobile|mobile|+1 555 0111", "Mobile|otherMobile|+1 555 0112",
                     "IP phone|ipPhone|7101", "IP phone|otherIpPhone|7102",
                     "Home|homePhone|+1 555 0131", "Home|otherHomePhone|+1 555 0132",
                     "Pager|pager|+1 555 0141", "Fax|facsimileTelephoneNumber|+1 555 0121"}));

    // mail, then the primary SMTP address, then the others; no address twice
    // whatever its case, nothing of another type, nothing empty.
    EXPECT_EQ(card.MailAddresses,
              (Lines{"Jane.Smith@corp.example.test", "jane@example.com", "js@corp.example.test"}));
    // In the mail list, smtp:jane.smith@… is dropped as a case-different copy of mail, and JS@… as
    // one of js@…. The SIP: prefix is removed here whatever its case.
    EXPECT_EQ(card.SipAddress, "jane@corp.example.test");
    EXPECT_EQ(card.ManagerDN, "CN=Boss,OU=Staff,DC=corp,DC=example,DC=test");
    EXPECT_EQ(card.DirectReportDNs, (Lines{"CN=A,OU=Staff,DC=corp,DC=example,DC=test",
                                           "CN=B,OU=Staff,DC=corp,DC=example,DC=test"}));
    // The 4000-byte thumbnail is within MaxCardPhotoBytes, so it is the one shown.
    EXPECT_EQ(card.PhotoType, PhotoFormat::Jpeg);
    EXPECT_EQ(card.Photo, photo) << "byte for byte, zero bytes included";
    EXPECT_EQ(card.Initials, "JS");

    // Every attribute read is one the card's read asks for.
    for (const auto& attribute : {"thumbnailPhoto", "msRTCSIP-PrimaryUserAddress", "otherIpPhone",
                                  "proxyAddresses", "directReports", "co", "c", "l"}) {
        // A linear scan over PersonCardAttributes(); converting to std::string makes the
        // comparison by content, not by pointer.
        bool requested = false;
        for (const char* name : PersonCardAttributes())
            requested = requested || std::string(name) == attribute;
        EXPECT_TRUE(requested) << attribute;
    }
}

// Each case lacks most attributes. The display name falls back from displayName to name to
// sAMAccountName, and an empty displayName counts as absent.
TEST(PersonCard, AnEntryWithLittleInIt) {
    struct Case {
        const char* what;
        TQMLDObject entry;
        const char* displayName;
        const char* country;
        const char* initials;
    };
    // Country falls back to the code in c when co is missing. Initials come from the display name
    // here: svc-backup gives only S, so the hyphen does not start a new word.
    Case cases[] = {
        {"name when there is no display name",
         Entry("CN=x", {{"name", {"Peter Nophone"}}, {"c", {"GB"}}}), "Peter Nophone", "GB", "PN"},
        {"the account name last", Entry("CN=x", {{"sAMAccountName", {"svc-backup"}}}), "svc-backup",
         "", "S"},
        {"an empty display name is none", Entry("CN=x", {{"displayName", {""}}, {"name", {"Sam"}}}),
         "Sam", "", "S"},
        {"nothing at all", Entry("CN=x", {}), "", "", ""},
    };
    for (const Case& c : cases) {
        const TPersonCard card = PersonCardFrom(c.entry);
        EXPECT_EQ(card.DisplayName, c.displayName) << c.what;
        EXPECT_EQ(card.Country, c.country) << c.what;
        EXPECT_EQ(card.Initials, c.initials) << c.what;
        // None of these entries has a phone, mail, photo or manager attribute, so each list and
        // the photo stay empty and PhotoType stays None.
        EXPECT_TRUE(card.Phones.empty() && card.MailAddresses.empty() && card.Photo.empty() &&
                    card.PhotoType == PhotoFormat::None && card.ManagerDN.empty())
            << c.what;
    }
}

// thumbnailPhoto values are tried in order, then jpegPhoto values. The first JPEG or PNG of at
// most MaxCardPhotoBytes bytes is shown, and a value failing either test is passed over.
TEST(PersonCard, OnlyASmallJpegOrPngIsShown) {
    const std::string jpeg = FakeImage(false, 2000);
    const std::string png = FakeImage(true, 2000);
    // largest and tooLarge straddle the bound by one byte, which shows that the limit is
    // inclusive.
    const std::string largest = FakeImage(false, MaxCardPhotoBytes);
    const std::string tooLarge = FakeImage(false, MaxCardPhotoBytes + 1);
    // A GIF header padded with zero bytes: an image, but not in a format the card shows.
    const std::string gif = "GIF89a" + std::string(100, '\0');
    struct Case {
        const char* what;
        std::vector<std::string> thumbnail, jpegPhoto;
        PhotoFormat type;
        const std::string* shown; // null: none
    } cases[] = {
        {"a JPEG thumbnail", {jpeg}, {png}, PhotoFormat::Jpeg, &jpeg},
        {"a PNG thumbnail", {png}, {}, PhotoFormat::Png, &png},
        {"exactly at the bound", {largest}, {}, PhotoFormat::Jpeg, &largest},
        {"too large: the larger photo instead", {tooLarge}, {png}, PhotoFormat::Png, &png},
        {"not an image: the next value", {gif, jpeg}, {}, PhotoFormat::Jpeg, &jpeg},
        {"only jpegPhoto", {}, {jpeg}, PhotoFormat::Jpeg, &jpeg},
        {"neither fit to show", {tooLarge, gif}, {"\xFF\xD8", ""}, PhotoFormat::None, nullptr},
    };
    // In the last case the two-byte jpegPhoto value and the empty one are rejected as well, so no
    // photo is shown.
    for (const Case& c : cases) {
        // With fixed names, each case also checks that Initials stay ZM whichever photo, if any,
        // is chosen.
        TQMLDObject entry = Entry("CN=x", {{"givenName", {"Zoë"}}, {"sn", {"Müller"}}});
        // Entry("", …) builds a throwaway entry only to take its one attribute. An attribute is
        // added only when the case has values, so "no attribute" is what an empty list means.
        if (!c.thumbnail.empty())
            entry.Attributes.push_back(
                std::move(Entry("", {{"thumbnailPhoto", c.thumbnail}}).Attributes[0]));
        if (!c.jpegPhoto.empty())
            entry.Attributes.push_back(
                std::move(Entry("", {{"jpegPhoto", c.jpegPhoto}}).Attributes[0]));
        const TPersonCard card = PersonCardFrom(entry);
        EXPECT_EQ(card.PhotoType, c.type) << c.what;
        // A null shown pointer means Photo must be empty.
        EXPECT_EQ(card.Photo, c.shown ? *c.shown : std::string()) << c.what;
        EXPECT_EQ(card.Initials, "ZM") << c.what;
    }
}

// CardInitials takes the first character of the given name and of the surname. When these give
// none, it takes the first and last words of the display name: "  José   María  Núñez " gives J
// and N, skipping María and the extra spaces.
TEST(PersonCard, InitialsTakeWholeCharacters) {
    struct Case {
        const char* given;
        const char* surname;
        const char* displayName;
        const char* expected;
    } cases[] = {
        {"Zoë", "Müller", "", "ZM"},
        {"émile", "ørsted", "", "éø"}, // only ASCII is upper-cased
        {"", "", "Smith, John", "SJ"},
        {"", "", "  José   María  Núñez ", "JN"},
        {"", "", "山田 太郎", "山太"},
        {"", "", "\xF0\x9D\x92\x9C x", "\xF0\x9D\x92\x9CX"}, // four bytes
        {"", "", "(Contractor) pnophone", "CP"},
        // Broken bytes are passed over, never half a character taken.
        {"\xC3", "\xE2\x82mith", "", "M"},
        {"\xC3(", "", "Ann Lee", "AL"},
        {"\xED\xA0\x80x", "", "", "X"}, // an encoded surrogate is not a character
        {"", "", "", ""},
    };
    // \xC3( yields no character at all, so Ann Lee supplies AL. In \xE2\x82mith the two stray
    // bytes are skipped and m becomes M, and (Contractor) gives C because the parenthesis is
    // passed over.
    for (const Case& c : cases)
        EXPECT_EQ(CardInitials(c.given, c.surname, c.displayName), c.expected)
            << c.given << "|" << c.surname << "|" << c.displayName;
}

} // namespace
