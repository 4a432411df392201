#include "search/TelephoneSpellings.h"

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

} // namespace
