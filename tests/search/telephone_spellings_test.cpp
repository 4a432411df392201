#include "search/TelephoneSpellings.h"

#include "search/Filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Spellings = std::vector<std::string>;

TEST(TelephoneSpellings, TheFormsADirectoryHolds) {
    struct Case {
        const char* text;
        const char* countryCode;
        Spellings expected;
    } cases[] = {
        {"+1 555 0101", "", {"+1 555 0101", "15550101", "+15550101"}},
        {"  +1  555-0101 ", "", {"+1 555-0101", "15550101", "+15550101"}},
        {"(555) 0101", "", {"(555) 0101", "5550101"}},
        {"0049 30 1234567",
         "",
         {"0049 30 1234567", "0049301234567", "+49301234567", "+49 30 1234567", "49301234567"}},
        // The trunk zero in parentheses is not dialled from abroad.
        {"+49 (0)30 1234567",
         "",
         {"+49 (0)30 1234567", "490301234567", "+49301234567", "+49 30 1234567", "49301234567"}},
        // With the local country code: the national form and back.
        {"+49 30 1234567",
         "49",
         {"+49 30 1234567", "49301234567", "+49301234567", "0301234567", "030 1234567"}},
        {"030 1234567", "49", {"030 1234567", "0301234567", "+49301234567", "+49 30 1234567"}},
        {"0301234567", "49", {"0301234567", "+49301234567"}},
        {"(030) 123-4567", "49", {"(030) 123-4567", "0301234567", "+49301234567"}},
        // Another country's number stays as it is.
        {"+1 555 0101", "49", {"+1 555 0101", "15550101", "+15550101"}},
        {"7101", "", {"7101"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TelephoneSpellings(c.text, c.countryCode), c.expected) << c.text;
}

TEST(TelephoneSpellings, TextThatIsNoFullNumberHasNone) {
    for (const char* text : {"", "   ", "smith", "555 smith", "12", "+", "1+555", "555*0101",
                             "555\n0101", "+1 555 0101 x12", "555,0101"})
        EXPECT_TRUE(TelephoneSpellings(text, "49").empty()) << text;
}

TEST(TelephoneFilterTerm, EveryAttributeWithEverySpellingEscaped) {
    const char* const attributes[] = {"telephoneNumber", "mobile"};
    EXPECT_EQ(TelephoneFilterTerm({"+1 555 0101", "15550101"}, attributes),
              "(|(telephoneNumber=+1 555 0101)(telephoneNumber=15550101)"
              "(mobile=+1 555 0101)(mobile=15550101))");
    // A number is never a pattern; what a filter parses is escaped.
    EXPECT_EQ(TelephoneFilterTerm({std::string("(5)*\\x\0y", 8)}, std::span(attributes, 1)),
              "(|(telephoneNumber=\\285\\29\\2a\\5cx\\00y))");
    EXPECT_EQ(TelephoneFilterTerm({}, attributes), "");
    EXPECT_EQ(TelephoneFilterTerm({"1"}, {}), "");
}

TEST(TelephoneFilterTerm, BuiltFromTheSpellingsOfATypedNumber) {
    const char* const attributes[] = {"telephoneNumber"};
    EXPECT_EQ(TelephoneFilterTerm(TelephoneSpellings("(555) 0101"), attributes),
              "(|(telephoneNumber=\\28555\\29 0101)(telephoneNumber=5550101))");
}

// Reverse lookup adds the number's other spellings on the ticked telephone
// field; for any other text the filter stays the specified one.
TEST(BuildSearchFilter, ANumberAlsoFindsItsOtherSpellings) {
    TOptionsRec phone;
    phone.SearchType = 1;
    phone.SearchName = phone.SearchTelephoneNumber = 1;
    TOptionsRec names = phone;
    names.SearchTelephoneNumber = 0;
    struct Case {
        const TOptionsRec& options;
        const char* text;
        const char* countryCode;
        const char* expected; // null: BuildFilter's filter
    } cases[] = {
        {phone, "020 7946 0958", "44",
         "(&(objectClass=user)(|(|(name=020 7946 0958*)(telephoneNumber=020 7946 0958*))"
         "(|(telephoneNumber=02079460958)(telephoneNumber=+442079460958)"
         "(telephoneNumber=+44 20 7946 0958))))"},
        {phone, "+1 (555) 0101", "",
         "(&(objectClass=user)(|(|(name=+1 \\28555\\29 0101*)"
         "(telephoneNumber=+1 \\28555\\29 0101*))"
         "(|(telephoneNumber=15550101)(telephoneNumber=+15550101))))"},
        // Not a number, no telephone field ticked, or nothing but the typed
        // spelling: the specified filter.
        {phone, "smith", "44", nullptr},
        {phone, "555 smith", "44", nullptr},
        {phone, "555", "44", nullptr},
        {phone, "", "44", nullptr},
        {names, "020 7946 0958", "44", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BuildSearchFilter(c.options, c.text, c.countryCode),
                  c.expected ? c.expected : BuildFilter(c.options, c.text));
    }
    // Only the telephone field gets the spellings, whatever else is ticked.
    TOptionsRec exact;
    exact.SearchType = 0;
    exact.SearchTelephoneNumber = exact.SearchSAMAccountName = 1;
    EXPECT_EQ(BuildSearchFilter(exact, "555-0101", ""),
              "(&(objectClass=user)(|(|(telephoneNumber=555-0101)(sAMAccountName=555-0101))"
              "(|(telephoneNumber=5550101))))");
}

} // namespace
