/*
 * Checks BuildFilter, which turns the search text and a settings record into an LDAP filter for
 * user objects. The search type picks exact, prefix or substring matching, each ticked search
 * field adds one term in a fixed table order, and parentheses, backslashes and NUL in the text are
 * escaped while an asterisk stays a wildcard. Several fields are wrapped in one (| ...), a single
 * field is not, and no field leaves only the class term. Tests that change the global OptionsRec
 * reset it to defaults so the next test starts clean.
 */
#include "search/Filter.h"

#include "settings/Settings.h"

#include <gtest/gtest.h>

namespace {

// One bit per searchable field, so a case names its fields as one number; for example Phone |
// Account | Upn is 16 + 32 + 64 = 112.
enum Field : unsigned {
    Name = 1,
    Display = 2,
    Surname = 4,
    First = 8,
    Phone = 16,
    Account = 32,
    Upn = 64,
};

// Writes all seven flags, clearing those whose bit is absent, so a case never inherits a flag left
// on by the case before.
void SetFlags(unsigned fields) {
    OptionsRec.SearchName = (fields & Name) ? 1 : 0;
    OptionsRec.SearchDisplayName = (fields & Display) ? 1 : 0;
    OptionsRec.SearchSurname = (fields & Surname) ? 1 : 0;
    OptionsRec.SearchFirstName = (fields & First) ? 1 : 0;
    OptionsRec.SearchTelephoneNumber = (fields & Phone) ? 1 : 0;
    OptionsRec.SearchSAMAccountName = (fields & Account) ? 1 : 0;
    OptionsRec.SearchUPN = (fields & Upn) ? 1 : 0;
}

TEST(BuildFilter, FollowsSearchTypeAndFlags) {
    // Type 0 matches exactly, 1 adds a trailing asterisk and 2 puts one on both sides, as the
    // cases show; being int8_t, both 3 and -1 fall to exact matching.
    struct Case {
        const char* text;
        int8_t type;
        unsigned fields;
        const char* expected;
    } cases[] = {
        {"smith", 1, Name, "(&(objectClass=user)(name=smith*))"},
        {"smith", 2, Name | Surname, "(&(objectClass=user)(|(name=*smith*)(sn=*smith*)))"},
        {"555", 0, Phone | Account | Upn,
         "(&(objectClass=user)(|(telephoneNumber=555)(sAMAccountName=555)"
         "(userPrincipalName=555)))"},
        {"anything", 1, 0, "(&(objectClass=user))"},
        {"", 0, 0, "(&(objectClass=user))"},
        {"", 0, Name, "(&(objectClass=user)(name=))"},
        {"", 1, Name, "(&(objectClass=user)(name=*))"},
        {"", 2, Name, "(&(objectClass=user)(name=*))"}, // "**" would be refused
        {" jo ", 1, Name, "(&(objectClass=user)(name= jo *))"},
        // Any other mode matches exactly; the byte keeps only 8 bits.
        {"smith", 3, Name, "(&(objectClass=user)(name=smith))"},
        {"smith", -1, Name, "(&(objectClass=user)(name=smith))"},
        // Parentheses and backslashes are escaped, an asterisk stays a wildcard.
        {"smi*", 0, Name, "(&(objectClass=user)(name=smi*))"},
        {"*ith", 2, Name, "(&(objectClass=user)(name=*ith*))"},
        {"a(b", 1, Name, "(&(objectClass=user)(name=a\\28b*))"},
        {"Smith, John (Sales)", 0, Display | Surname,
         "(&(objectClass=user)(|(displayName=Smith, John \\28Sales\\29)"
         "(sn=Smith, John \\28Sales\\29)))"},
        {"a\\2a", 0, Name, "(&(objectClass=user)(name=a\\5c2a))"},
        {")(|(sn=*", 1, Name, "(&(objectClass=user)(name=\\29\\28|\\28sn=*))"},
        {"Zo\xC3\xAB", 1, Surname, "(&(objectClass=user)(sn=Zo\xC3\xAB*))"},
        // Table order, whichever flags are on.
        {"x", 0, Upn | Name | First | Display,
         "(&(objectClass=user)(|(name=x)(displayName=x)(givenName=x)(userPrincipalName=x)))"},
        {"x", 1, Name | Display | Surname | First | Phone | Account | Upn,
         "(&(objectClass=user)(|(name=x*)(displayName=x*)(sn=x*)(givenName=x*)"
         "(telephoneNumber=x*)(sAMAccountName=x*)(userPrincipalName=x*)))"},
    };
    for (const Case& c : cases) {
        // Each case starts from a default record, so only its own type and flags are set.
        OptionsRec = TOptionsRec{};
        OptionsRec.SearchType = c.type;
        SetFlags(c.fields);
        EXPECT_EQ(BuildFilter(OptionsRec, c.text), c.expected)
            << "text '" << c.text << "' type " << int(c.type) << " fields " << c.fields;
    }
    // Leaves the global record at its defaults for the tests that follow.
    OptionsRec = TOptionsRec{};
}

TEST(BuildFilter, ANulInTheTextIsEscapedNotTheEndOfTheFilter) {
    OptionsRec = TOptionsRec{};
    OptionsRec.SearchType = 0;
    SetFlags(Name);
    // The explicit length keeps the NUL; built from the literal alone the string would stop at it
    // and be just "a".
    const std::string text("a\0b", 3);
    const std::string filter = BuildFilter(OptionsRec, text);
    EXPECT_EQ(filter, "(&(objectClass=user)(name=a\\00b))");
    // The NUL becomes the three characters \00, so no raw NUL byte is left to end the filter
    // early.
    EXPECT_EQ(filter.find('\0'), std::string::npos);
    OptionsRec = TOptionsRec{};
}

TEST(BuildFilter, AnyNonZeroFlagCountsAsOn) {
    OptionsRec = TOptionsRec{};
    OptionsRec.SearchType = 0;
    // 5 and -1 both count as on, so the filter tests a flag for non-zero rather than for 1.
    OptionsRec.SearchSurname = 5;
    OptionsRec.SearchUPN = -1;
    EXPECT_EQ(BuildFilter(OptionsRec, "x"), "(&(objectClass=user)(|(sn=x)(userPrincipalName=x)))");
    OptionsRec = TOptionsRec{};
}

} // namespace

// The dialog and the tests work on copies: the record passed counts, not the
// program's own.
TEST(BuildFilter, ReadsTheRecordItIsGiven) {
    OptionsRec = TOptionsRec{};
    // A default record with only these two fields set; the global record was reset just above, so
    // the second expectation shows its all-off flags give only the class term.
    TOptionsRec copy;
    copy.SearchType = 2;
    copy.SearchFirstName = 1;
    EXPECT_EQ(BuildFilter(copy, "an"), "(&(objectClass=user)(givenName=*an*))");
    EXPECT_EQ(BuildFilter(OptionsRec, "an"), "(&(objectClass=user))");
}

// Disabled accounts are left out by the directory itself, in every mode; off,
// the filter is as it always was.
TEST(BuildFilter, HideDisabledAddsTheDisabledBitTerm) {
    TOptionsRec options;
    options.SearchName = 1;
    options.SearchSurname = 1;
    options.SearchType = 1;
    EXPECT_EQ(BuildFilter(options, "smith"), "(&(objectClass=user)(|(name=smith*)(sn=smith*)))");
    // The term is appended inside the outer (&...), after the field terms, and negates a bitwise
    // AND match on bit 2 of userAccountControl.
    options.HideDisabled = 1;
    EXPECT_EQ(BuildFilter(options, "smith"), "(&(objectClass=user)(|(name=smith*)(sn=smith*))"
                                             "(!(userAccountControl:1.2.840.113556.1.4.803:=2)))");
    // With one field in exact mode there is no (| ...) wrapper, and the ")" in the text is still
    // escaped as \29.
    options.SearchType = 0;
    options.SearchSurname = 0;
    EXPECT_EQ(
        BuildFilter(options, "a)b"),
        "(&(objectClass=user)(name=a\\29b)(!(userAccountControl:1.2.840.113556.1.4.803:=2)))");
}
