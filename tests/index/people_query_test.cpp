// Typed text against a small index: word order, case and accents, digits
// from the middle of a number, contains mode, disabled accounts, the limit,
// and text the full-text syntax would otherwise read as operators.

#include "index/PeopleQuery.h"

#include "index/FoldedText.h"
#include "index/IndexFileError.h"
#include "index/PeopleStore.h"
#include "people_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace {

using findaro::PeopleQuery;
using findaro::PeopleQueryOptions;
using Names = std::vector<std::string>;

// The default search fields and the telephone number.
PeopleQueryOptions Options() {
    // telephoneNumber is last in this list, so the digit test can pop it off to search the name
    // fields only.
    PeopleQueryOptions options;
    options.SearchAttributes = {"name", "displayName", "sn", "givenName", "telephoneNumber"};
    return options;
}

// How the people lie in the file: as put (no ordering yet, as while a first
// load runs), all in name order, or half of them put after the ordering.
enum class Lying { AsPut, Ordered, HalfAdded };

// Each TEST_P runs once per Lying value, so every expected list must hold however the fixture
// people lie in the file.
class PeopleQueryTest : public ::testing::TestWithParam<Lying> {
  protected:
    PeopleQueryTest() : store_(dir_.file("people.sqlite")) {
        const auto people = FixturePeople();
        // With eight fixture people, HalfAdded puts the first four (Zoë, John, Smithers, Anna)
        // before the ordering and the other four after it; the other cases put all eight here.
        const size_t first = GetParam() == Lying::HalfAdded ? people.size() / 2 : people.size();
        auto load = store_.BeginLoad();
        for (size_t i = 0; i < first; ++i)
            load.Put(people[i]);
        if (GetParam() != Lying::AsPut) {
            // With 0 as its argument the ordering is expected to take place at once.
            EXPECT_TRUE(load.OrderIfDue(0));
        }
        load.Commit();
        PutAll(store_, std::vector(people.begin() + static_cast<long>(first), people.end()));
    }

    Names Find(const std::string& typed, const PeopleQueryOptions& options = Options()) {
        Names names;
        for (const auto& person : PeopleQuery(store_, options).Run(typed).People)
            names.push_back(person.ValuesOf("displayName").at(0));
        return names;
    }

    TempDir dir_;
    findaro::PeopleStore store_;
};

struct Case {
    const char* typed;
    Names expected;
};

TEST_P(PeopleQueryTest, WordsMatchTheStartOfWordsInAnyOrderCaseAndAccents) {
    // Worked order for "jo": all three only start with it and none has it whole, so they sort by
    // display name: "Anna Johnson", "John Smithers", "Smith, John". For "john", the two with John
    // as a whole word come first.
    const Case cases[] = {
        {"muller", {"Zoë Müller"}},
        {"Mül", {"Zoë Müller"}},
        {"ZOE m", {"Zoë Müller"}},
        // Whole words before prefixes, then by display name.
        {"smith john", {"Smith, John", "John Smithers"}},
        {"john smith", {"Smith, John", "John Smithers"}},
        {"john", {"John Smithers", "Smith, John", "Anna Johnson"}},
        // A whole value typed exactly comes before everything else.
        {"zara lee", {"Zara Lee", "Lee, Zara"}},
        {"jo", {"Anna Johnson", "John Smithers", "Smith, John"}},
        {"walc", {}},
        {"mueller", {}}, // only the principal name spells it so, and it is not ticked
        {"   ", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Find(c.typed), c.expected) << "typed: \"" << c.typed << "\"";
}

TEST_P(PeopleQueryTest, DigitRunsMatchAnywhereInATickedNumber) {
    // Zoë's number's digits run 4930005512, so "0055" and "5512" sit inside it and "+49 31" (4931)
    // does not. "555" finds both numbers that hold it, Anna before John by display name.
    const Case cases[] = {
        {"0055", {"Zoë Müller"}},
        {"5512", {"Zoë Müller"}},
        // A whole number: its digits in a row, though "49" alone is too short.
        {"+49 30", {"Zoë Müller"}},
        {"+49 31", {}},
        {"(30)0055", {"Zoë Müller"}},
        {"555", {"Anna Johnson", "Smith, John"}},
        {"555-0199", {"Anna Johnson"}},
        {"0402", {"Mila Kowalczyk"}},
        {"1110", {}}, // the end of one number and the start of the next
        {"mila 2222", {"Mila Kowalczyk"}},
        {"john 0100", {"Smith, John"}},
        {"55", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Find(c.typed), c.expected) << "typed: \"" << c.typed << "\"";

    // Dropping telephoneNumber, the last field of Options(), leaves only name fields, so a digit
    // run that found Zoë before finds no one.
    PeopleQueryOptions namesOnly = Options();
    namesOnly.SearchAttributes.pop_back();
    EXPECT_EQ(Find("0055", namesOnly), Names{});
}

// These three are put in a load of their own after the constructor's, so under every Lying they
// come after any ordering.
TEST_P(PeopleQueryTest, AWholeNumberFindsItsOwnerInAnyFormItIsDialledIn) {
    findaro::PeopleLoad load = store_.BeginLoad();
    load.Put(MakePerson("guid-ida", "Ida Trunk", {{"telephoneNumber", {"+49 (0)89 7654-321"}}}));
    load.Put(MakePerson("guid-ola", "Ola Abroad", {{"telephoneNumber", {"+47 22 123456"}}}));
    load.Put(MakePerson("guid-udo", "Udo Plain", {{"telephoneNumber", {"+49 89 1111-222"}}}));
    load.Commit();
    PeopleQueryOptions germany = Options();
    // CountryCode tells the query which country a national number such as "089 1111222" belongs
    // to; without it, Udo is not found from that form.
    germany.CountryCode = "49";
    const struct {
        const char* typed;
        const PeopleQueryOptions& options;
        Names expected;
    } cases[] = {
        {"+49 (0)89 7654-321", Options(), {"Ida Trunk"}},
        {"+49 89 7654321", Options(), {"Ida Trunk"}},
        {"0049 89 76 54 321", Options(), {"Ida Trunk"}},
        {"089 7654321", Options(), {"Ida Trunk"}}, // its (0) is written in the directory
        {"089 1111222", Options(), {}},            // national: the country is not known
        {"089 1111222", germany, {"Udo Plain"}},
        {"+49 89 1111222", Options(), {"Udo Plain"}},
        {"(089) 765-4321", germany, {"Ida Trunk"}},
        {"+47 22 123456", germany, {"Ola Abroad"}},
        {"022 123456", germany, {}}, // another country's number read as this one's
        {"+49 89 7654322", germany, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Find(c.typed, c.options), c.expected) << "typed: \"" << c.typed << "\"";
}

// "SN" in capitals still searches surnames. With surname alone, "john" finds only Johnson, and
// with no fields at all it finds no one.
TEST_P(PeopleQueryTest, OnlyTheTickedFieldsMatch) {
    PeopleQueryOptions surname;
    surname.SearchAttributes = {"SN"};
    EXPECT_EQ(Find("john", surname), (Names{"Anna Johnson"}));
    EXPECT_EQ(Find("smith", surname), (Names{"Smith, John", "John Smithers"}));

    PeopleQueryOptions principal = Options();
    principal.SearchAttributes.push_back("userPrincipalName");
    EXPECT_EQ(Find("mueller", principal), (Names{"Zoë Müller"}));

    EXPECT_EQ(Find("john", PeopleQueryOptions{}), Names{});
}

// In contains mode a word may match anywhere in a value. "ith jo" finds both Smiths through "ith"
// and John, in display-name order; Anna Johnson holds "jo" but no "ith".
TEST_P(PeopleQueryTest, ContainsModeAlsoMatchesInsideWords) {
    PeopleQueryOptions contains = Options();
    contains.Contains = true;
    const Case cases[] = {
        {"walc", {"Mila Kowalczyk"}},
        {"LLER", {"Zoë Müller"}},
        {"üll", {"Zoë Müller"}},
        {"ith jo", {"John Smithers", "Smith, John"}},
        // Shorter than three letters: found all the same.
        {"ow", {"Mila Kowalczyk"}},
        {"op", {"Zed NEAR Co-op: Sales"}},
        // LIKE's wildcards stand for themselves ("Kowalczyk" has a letter
        // before its w, no _ or %).
        {"_w", {}},
        {"%w", {}},
        {"0055", {"Zoë Müller"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Find(c.typed, contains), c.expected) << "typed: \"" << c.typed << "\"";
}

// Anna is the one fixture person put with 514, so hiding disabled accounts removes her and leaves
// John for "555".
TEST_P(PeopleQueryTest, HideDisabledLeavesOutDisabledAccounts) {
    PeopleQueryOptions hide = Options();
    hide.HideDisabled = true;
    EXPECT_EQ(Find("johnson"), (Names{"Anna Johnson"}));
    EXPECT_EQ(Find("johnson", hide), Names{});
    EXPECT_EQ(Find("555", hide), (Names{"Smith, John"}));
}

// "jo" matches exactly three people. A limit of 2 cuts the list and sets More, while a limit of 3
// holds them all and leaves More false: More means more matched than the limit, not as many.
TEST_P(PeopleQueryTest, SaysWhenTheLimitCutTheList) {
    PeopleQueryOptions options = Options();
    options.MaxResults = 2;
    auto cut = PeopleQuery(store_, options).Run("jo");
    EXPECT_EQ(cut.People.size(), 2u);
    EXPECT_TRUE(cut.More);

    options.MaxResults = 3;
    auto whole = PeopleQuery(store_, options).Run("jo");
    EXPECT_EQ(whole.People.size(), 3u);
    EXPECT_FALSE(whole.More);
}

TEST_P(PeopleQueryTest, SyntaxCharactersAreTakenLiterally) {
    PeopleQueryOptions contains = Options();
    contains.Contains = true;
    // Operator words count as plain words. "NOT john" needs a word starting with "not", which no
    // one has, while "NEAR" finds Zed, whose display name holds it. Punctuation around smith
    // leaves the Smiths' matches.
    const Case cases[] = {
        {"\"", {}},
        {"*", {}},
        {"-", {}},
        {"(", {}},
        {")", {}},
        {":", {}},
        {"^", {}},
        {"AND", {}},
        {"OR", {}},
        {"NOT john", {}},
        {"NEAR", {"Zed NEAR Co-op: Sales"}},
        {"near(zed", {}},
        {"zed NEAR", {"Zed NEAR Co-op: Sales"}},
        {"co-op:", {"Zed NEAR Co-op: Sales"}},
        {"name:smith", {}},
        {"{name}: smith", {}},
        {"smith*", {"Smith, John", "John Smithers"}},
        {"\"smith", {"Smith, John", "John Smithers"}},
        {"-smith -", {"Smith, John", "John Smithers"}},
        {"smith\" OR \"zoe", {}},
        {"smith AND", {}},
        {"'", {}},
        {"\\", {}},
        {"\xff\xfe", {}}, // not UTF-8
    };
    // Each text is tried in prefix and in contains mode. ASSERT_NO_THROW ends the test at the
    // first text that throws, since the comparison after it would have nothing to compare.
    for (const Case& c : cases) {
        for (const auto& options : {Options(), contains}) {
            Names found;
            ASSERT_NO_THROW(found = Find(c.typed, options)) << "typed: \"" << c.typed << "\"";
            EXPECT_EQ(found, c.expected)
                << "typed: \"" << c.typed << "\", contains: " << options.Contains;
        }
    }
}

// Supplies the parameter's name for the generated test names; the return after the switch covers a
// value outside the enum.
std::string LyingName(const ::testing::TestParamInfo<Lying>& info) {
    switch (info.param) {
    case Lying::AsPut:
        return "AsPut";
    case Lying::Ordered:
        return "Ordered";
    case Lying::HalfAdded:
        return "HalfAdded";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(EveryLying, PeopleQueryTest,
                         ::testing::Values(Lying::AsPut, Lying::Ordered, Lying::HalfAdded),
                         LyingName);

// SearchSurname and SearchTelephoneNumber are expected to give sn and telephoneNumber in that
// order. SearchType 2 is expected to switch on Contains, the second argument to set HideDisabled
// and the third to become CountryCode.
TEST(PeopleQueryOptions, FollowTheSettings) {
    TOptionsRec settings;
    settings.SearchSurname = 1;
    settings.SearchTelephoneNumber = 1;
    settings.SearchType = 2;
    settings.MaxResults = 7;
    const auto options = findaro::PeopleQueryOptionsFrom(settings, true, "44");
    EXPECT_EQ(options.SearchAttributes, (std::vector<std::string>{"sn", "telephoneNumber"}));
    EXPECT_TRUE(options.Contains);
    EXPECT_TRUE(options.HideDisabled);
    EXPECT_EQ(options.MaxResults, 7);
    EXPECT_EQ(options.CountryCode, "44");
}

} // namespace

namespace {

// A directory where short prefixes match many people, ranked by the rules
// written out plainly: whatever plan the query takes, the list must be this.
class PeopleQueryCrowd : public ::testing::Test {
  protected:
    PeopleQueryCrowd() : store_(dir_.file("crowd.sqlite")) {
        const char* given[] = {"Aaron", "Abel", "Ada",  "Adam", "Alma", "Amy", "Anna",
                               "Bea",   "Ben",  "Cleo", "Dora", "Zoë",  "Åsa"};
        const char* surname[] = {"Abbott", "Adams", "Allen", "Baker", "Smith", "Zhang", "Müller"};
        // Builds 300 people. Given names cycle through 13 and the surname index is (i / 13 + i) %
        // 7. Odd i are written "Surname, Given", even i "Given Surname", and the number keeps each
        // display name unique: i = 14 gives "Abel Adams 14". Every ninth, from 0, is put with 514.
        for (int i = 0; i < 300; ++i) {
            const std::string g = given[i % 13], s = surname[(i / 13 + i) % 7];
            const std::string display = i % 2 ? s + ", " + g : g + " " + s;
            people_.push_back(MakePerson("g" + std::to_string(i), display + " " + std::to_string(i),
                                         {{"givenName", {g}}, {"sn", {s}}}, i % 9 ? 512 : 514));
        }
        // For "a": one whose first name is all of it, one with it as a
        // whole word of the name, ahead of all who only start with it.
        people_.push_back(MakePerson("exact", "Zed A", {{"givenName", {"A"}}}));
        people_.push_back(
            MakePerson("whole", "A Baker", {{"givenName", {"Ab"}}, {"sn", {"Baker"}}}));
        PutAll(store_, people_);
    }

    // Splits a value the way the oracle counts words. Only a–z and 0–9 left after FoldText build a
    // token, and any other character ends one, so "allen, abel" gives {"allen", "abel"}. The empty
    // tokens at the start and end are dropped, so text without letters or digits gives none.
    static std::vector<std::string> Tokens(const std::string& value) {
        std::vector<std::string> tokens(1);
        for (char c : findaro::FoldText(value)) {
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                tokens.back() += c;
            else if (!tokens.back().empty())
                tokens.emplace_back();
        }
        if (tokens.back().empty())
            tokens.pop_back();
        return tokens;
    }

    // The ranking rules written out by brute force over people_. A person matches when every typed
    // word starts some token of the four name fields. Rank 0 applies if some field value folds
    // equal to the whole typed text, rank 1 if every word is also a whole token, rank 2 otherwise.
    // Ties go by folded display name, then by position in people_.
    std::pair<Names, bool> Expected(const std::string& typed, int max, bool hideDisabled) {
        const char* fields[] = {"name", "displayName", "sn", "givenName"};
        std::vector<std::string> words;
        for (const std::string& w : Tokens(typed))
            words.push_back(w);
        std::vector<std::tuple<int, std::string, size_t>> ranked;
        for (size_t i = 0; i < people_.size(); ++i) {
            const auto& p = people_[i];
            // Bit 2 of the account control marks a disabled account here, so the 514 people drop
            // out and the 512 ones stay.
            if (hideDisabled && (p.UserAccountControl & 2))
                continue;
            bool all = true, allWhole = true, exact = false;
            for (const std::string& w : words) {
                bool prefix = false, whole = false;
                for (const char* f : fields)
                    for (const std::string& v : p.ValuesOf(f))
                        for (const std::string& t : Tokens(v)) {
                            prefix = prefix || t.rfind(w, 0) == 0;
                            whole = whole || t == w;
                        }
                all = all && prefix;
                allWhole = allWhole && whole;
            }
            // Exactness compares the whole typed text with whole field values, both folded, not
            // word by word.
            for (const char* f : fields)
                for (const std::string& v : p.ValuesOf(f))
                    exact = exact || findaro::FoldText(v) == findaro::FoldText(typed);
            if (all)
                ranked.emplace_back(exact      ? 0
                                    : allWhole ? 1
                                               : 2,
                                    findaro::FoldText(p.ValuesOf("displayName").at(0)), i);
        }
        // Tuples sort by rank, then folded display name, then index, so the expected order has no
        // ties.
        std::sort(ranked.begin(), ranked.end());
        Names names;
        for (size_t i = 0; i < ranked.size() && static_cast<int>(i) < max; ++i)
            names.push_back(people_[std::get<2>(ranked[i])].ValuesOf("displayName").at(0));
        // More is true only when strictly more people match than max: with 3 matches and max 3 it
        // is false.
        return {names, static_cast<int>(ranked.size()) > max};
    }

    // Checks every text against the oracle for each limit, with and without hiding disabled
    // accounts, comparing both the names in order and More.
    void ExpectTheRankingRules(std::initializer_list<int> maxes,
                               std::initializer_list<const char*> texts = {
                                   "a", "ad", "ada", "Ada", "adam", "a a", "smith a", "zo",
                                   "ada adams", "müller", "b 1", "x", "allen, abel"}) {
        for (const char* typed : texts) {
            for (int max : maxes) {
                for (bool hide : {false, true}) {
                    PeopleQueryOptions options;
                    // These are the same four fields the oracle searches; telephoneNumber is left
                    // out because Expected never looks at numbers.
                    options.SearchAttributes = {"name", "displayName", "sn", "givenName"};
                    options.MaxResults = max;
                    options.HideDisabled = hide;
                    const auto result = PeopleQuery(store_, options).Run(typed);
                    Names names;
                    for (const auto& person : result.People)
                        names.push_back(person.ValuesOf("displayName").at(0));
                    const auto [expected, more] = Expected(typed, max, hide);
                    EXPECT_EQ(names, expected)
                        << "typed: " << typed << ", max " << max << ", hide " << hide;
                    EXPECT_EQ(result.More, more)
                        << "typed: " << typed << ", max " << max << ", hide " << hide;
                }
            }
        }
    }

    TempDir dir_;
    findaro::PeopleStore store_;
    std::vector<findaro::IndexedPerson> people_;
};

TEST_F(PeopleQueryCrowd, ShortAndLongTextsFollowTheRankingRules) {
    ExpectTheRankingRules({1, 10, 1000});
}

// Ordered by name, then changed as refreshes change it: people added, one
// renamed to the front, the last of the ordered ones removed and a
// newcomer after that. Whatever lies where, the list must be the same.
class PeopleQueryCrowdChangedAfterOrdering : public PeopleQueryCrowd {
  protected:
    // Orders the whole crowd in a load of its own and commits. A second load then changes the
    // crowd as a refresh would, and people_ is updated in step so Expected sees the same data.
    PeopleQueryCrowdChangedAfterOrdering() {
        {
            auto load = store_.BeginLoad();
            EXPECT_TRUE(load.OrderIfDue(0));
            load.Commit();
        }
        auto load = store_.BeginLoad();
        // max_element over folded display names picks the person whose name sorts last; that
        // person is removed from the store and from people_ alike.
        auto last =
            std::max_element(people_.begin(), people_.end(), [](const auto& a, const auto& b) {
                return findaro::FoldText(a.ValuesOf("displayName").at(0)) <
                       findaro::FoldText(b.ValuesOf("displayName").at(0));
            });
        load.Remove(last->Guid);
        people_.erase(last);
        // These indices count after the erase. Each renamed person's display name starts "Aa
        // Renamed", which sorts ahead of the crowd; index 3 gets givenName Ada and the rest get
        // Aaron.
        for (int i : {3, 40, 41, 150}) {
            people_[i].Set("displayName", {"Aa Renamed " + std::to_string(i)});
            people_[i].Set("givenName", {i == 3 ? "Ada" : "Aaron"});
            load.Put(people_[i]);
        }
        const std::pair<std::string, uint32_t> added[] = {
            {"Ada", 512}, {"A", 512}, {"A", 514}, {"Adams", 512}, {"Zz", 512}};
        for (const auto& [given, uac] : added) {
            // n is the size before the push. After the 302 built and one removed, the first
            // newcomer is "added301" with display name "Added Ada 301", so GUIDs and display names
            // stay unique.
            const std::string n = std::to_string(people_.size());
            people_.push_back(MakePerson("added" + n, "Added " + given + " " + n,
                                         {{"givenName", {given}}, {"sn", {"Zhang"}}}, uac));
            load.Put(people_.back());
        }
        load.Commit();
    }
};

TEST_F(PeopleQueryCrowdChangedAfterOrdering, ShortAndLongTextsFollowTheRankingRules) {
    ExpectTheRankingRules({1, 10, 1000});
}

// matching is the oracle's full match count. Limits one below, equal to and one above it check
// that More flips exactly at the limit, and ASSERT_GT keeps matching - 1 at least 1.
TEST_F(PeopleQueryCrowdChangedAfterOrdering, SaysMoreOnlyWhenMoreMatchThanTheLimit) {
    for (const char* typed : {"a", "ada", "aa", "zhang", "a a"}) {
        const int matching = static_cast<int>(Expected(typed, 100000, false).first.size());
        ASSERT_GT(matching, 1) << typed;
        ExpectTheRankingRules({matching - 1, matching, matching + 1}, {typed});
    }
}

} // namespace

namespace {

// Many share the start of a number ("+49 30 …"): a whole number typed walks
// the phone table in name order and stops; the list must be the one the
// copy gives before any ordering, wherever the people lie.
TEST(PeopleQueryNumbers, AWholeNumberManyHoldListsAsAnUnorderedCopyDoes) {
    // Two stores get the same people. asPut takes them all in one load with no ordering and serves
    // as the reference; ordered gets most of them ordered and the rest after.
    TempDir dir;
    findaro::PeopleStore ordered(dir.file("ordered.sqlite")), asPut(dir.file("as-put.sqlite"));
    const char* given[] = {"Ada", "Ben", "Cleo", "Dora", "Emma", "Finn", "Gus"};
    std::vector<findaro::IndexedPerson> people;
    for (int i = 0; i < 240; ++i) {
        // Every fifth person (i % 5 == 0) gets a +44 20 7946 number. The rest get "+49 30 "
        // followed by 4930 + 37i, so i = 1 gives "+49 30 4967". Every sixth is put with 514.
        const std::string number = i % 5 == 0 ? "+44 20 7946 " + std::to_string(1000 + i)
                                              : "+49 30 " + std::to_string(4930 + i * 37);
        people.push_back(MakePerson("n" + std::to_string(i),
                                    std::string(given[(i * 11) % 7]) + " Num " + std::to_string(i),
                                    {{"telephoneNumber", {number}}}, i % 6 ? 512 : 514));
    }
    // Names that hold the number's words whole, one of them also its digits.
    people.push_back(MakePerson("w1", "Cleo 49 30", {{"telephoneNumber", {"+47 22 1234"}}}));
    people.push_back(MakePerson("w2", "Dora 49 30 4930", {}));
    // people holds 242 entries, so index 240 is w1. The swap moves w1 to the front, into the
    // ordered part, and sends person n0 into the last forty.
    std::swap(people[0], people[people.size() - 2]);
    {
        auto load = ordered.BeginLoad();
        // The first 202 are put and ordered; the last forty go in through PutAll after the commit.
        for (size_t i = 0; i < people.size() - 40; ++i)
            load.Put(people[i]);
        EXPECT_TRUE(load.OrderIfDue(0));
        load.Commit();
    }
    // The last forty come after the ordering, as a refresh brings them.
    PutAll(ordered, std::vector(people.end() - 40, people.end()));
    PutAll(asPut, people);
    for (const char* typed : {"49 30", "4930", "+49 30", "030", "44 20", "ada 4930", "49 30 49",
                              "+49 30 4930", "49 30 4931"}) {
        for (int max : {1, 10, 150, 1000}) {
            for (bool hide : {false, true}) {
                PeopleQueryOptions options;
                options.SearchAttributes = {"name", "displayName", "sn", "givenName",
                                            "telephoneNumber"};
                options.MaxResults = max;
                options.HideDisabled = hide;
                options.CountryCode = "49";
                const auto got = PeopleQuery(ordered, options).Run(typed);
                const auto want = PeopleQuery(asPut, options).Run(typed);
                Names gotNames, wantNames;
                for (const auto& person : got.People)
                    gotNames.push_back(person.ValuesOf("displayName").at(0));
                for (const auto& person : want.People)
                    wantNames.push_back(person.ValuesOf("displayName").at(0));
                EXPECT_EQ(gotNames, wantNames) << typed << ", max " << max << ", hide " << hide;
                EXPECT_EQ(got.More, want.More) << typed << ", max " << max << ", hide " << hide;
            }
        }
    }
    // Not an empty comparison: the shared prefix finds most of them.
    PeopleQueryOptions options;
    options.SearchAttributes = {"telephoneNumber"};
    options.MaxResults = 1000;
    // 192 of the 240 numbers start +49 30 (the other 48 are the +44 ones), so more than 150 must
    // be found when only telephoneNumber is searched.
    EXPECT_GT(PeopleQuery(ordered, options).Run("49 30").People.size(), 150u);
}

} // namespace
