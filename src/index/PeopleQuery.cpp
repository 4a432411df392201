#include "index/PeopleQuery.h"

#include "base/AsciiCase.h"
#include "index/FoldedText.h"
#include "index/PeopleSchema.h"
#include "index/PeopleStore.h"
#include "settings/Columns.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <unordered_set>
#include <utility>

namespace findaro {

using namespace peopleschema;

namespace {

std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// A full-text string: inside double quotes every character is literal, the
// quote itself doubled, so that AND, NEAR, *, : or ( are words, not syntax.
std::string FtsString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string LikePattern(const std::string& text) {
    std::string out = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "%";
}

size_t CodePoints(const std::string& text) {
    size_t n = 0;
    for (char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

bool Ticked(const std::vector<std::string>& ticked, const std::string& attribute) {
    for (const std::string& t : ticked)
        if (EqualsAsciiNoCase(t, attribute))
            return true;
    return false;
}

} // namespace

PeopleQueryOptions PeopleQueryOptionsFrom(const TOptionsRec& options, bool hideDisabled,
                                          std::string countryCode) {
    PeopleQueryOptions query;
    for (const SearchFieldDef& field : SearchFieldTable())
        if (options.*field.Flag)
            query.SearchAttributes.emplace_back(field.Attribute);
    query.Contains = options.SearchType == 2;
    query.HideDisabled = hideDisabled;
    query.MaxResults = options.MaxResults;
    query.CountryCode = std::move(countryCode);
    return query;
}

PeopleQuery::PeopleQuery(const PeopleStore& store, PeopleQueryOptions options)
    : store_(store), options_(std::move(options)) {}

bool PeopleQuery::ManyMatch(const std::string& wordMatch, int64_t limit) const {
    // Sorting costs about one lookup per match; walking the names in order
    // about (limit / share of matches) steps. The highest id stands in for
    // the number of people: it is read without a count.
    sqlite::Statement matches(store_.Database(),
                              "SELECT count(*) FROM people_words WHERE people_words MATCH ?");
    matches.Bind(1, wordMatch);
    sqlite::Statement people(store_.Database(), "SELECT max(id) FROM people");
    if (!matches.Step() || !people.Step())
        return false;
    const int64_t count = matches.Int(0);
    return count > 0 && count * count >= (limit + 1) * people.Int(0);
}

PeopleQueryResult PeopleQuery::Run(const std::string& typed) const {
    PeopleQueryResult result;

    // The ticked name fields with their positions in the tables' columns.
    std::vector<std::pair<size_t, std::string>> fields;
    for (size_t k = 0; k < WordFields().size(); ++k)
        if (Ticked(options_.SearchAttributes, WordFields()[k]))
            fields.emplace_back(k, WordFields()[k]);
    const bool phone = Ticked(options_.SearchAttributes, kPhoneField);
    std::string columns = "{";
    for (const auto& field : fields)
        columns += (columns.size() > 1 ? " " : "") + field.second;
    columns += "}: ";

    std::vector<std::string> conditions; // each typed word's, all required
    std::vector<std::string> params;
    std::vector<std::string> plainWords; // words that only a name prefix matches
    std::vector<std::string> wholeWords; // for the whole-word group
    bool numberTyped = false;
    std::string numberWords; // with a whole number: what the words ask, if anything
    std::string numberForms; // and the number's digit forms, for the phone table
    for (const std::string& word : SplitWords(typed)) {
        const bool named = !fields.empty() && HasWordCharacters(word);
        const bool digits = phone && IsDigitWord(word);
        if (named && !digits)
            wholeWords.push_back(FtsString(word));
        if (named && !digits && !options_.Contains) {
            plainWords.push_back(FtsString(word) + "*");
            continue;
        }
        std::vector<std::string> alternatives;
        if (named) {
            alternatives.push_back(
                "id IN (SELECT rowid FROM people_words WHERE people_words MATCH ?)");
            params.push_back(columns + FtsString(word) + "*");
        }
        if (digits) {
            alternatives.push_back(
                "id IN (SELECT rowid FROM people_phone WHERE people_phone MATCH ?)");
            params.push_back(FtsString(PhoneDigits(word)));
        }
        if (named && options_.Contains) {
            const std::string folded = FoldText(word);
            if (CodePoints(folded) >= 3) {
                alternatives.push_back(
                    "id IN (SELECT rowid FROM people_inside WHERE people_inside MATCH ?)");
                params.push_back(columns + FtsString(folded));
            } else {
                // Too short for the trigram index: a scan of the folded fields.
                std::string any;
                for (const auto& field : fields) {
                    any += (any.empty() ? "" : " OR ") + ("\"" + field.second + "\"") +
                           " LIKE ? ESCAPE '\\'";
                    params.push_back(LikePattern(folded));
                }
                alternatives.push_back("id IN (SELECT rowid FROM people_inside WHERE " + any + ")");
            }
        }
        if (alternatives.empty())
            continue; // nothing in it that any field could hold
        std::string either;
        for (const std::string& a : alternatives)
            either += (either.empty() ? "(" : " OR ") + a;
        conditions.push_back(either + ")");
    }
    if (!plainWords.empty()) {
        std::string all;
        for (const std::string& w : plainWords)
            all += (all.empty() ? "" : " AND ") + w;
        // One full-text match for all of them: the index intersects them itself.
        conditions.insert(conditions.begin(),
                          "id IN (SELECT rowid FROM people_words WHERE people_words MATCH ?)");
        params.insert(params.begin(), columns + "(" + all + ")");
    }
    // A whole number typed or pasted ("+49 (0)30 1234-567"): its digits in
    // any of its forms also find its owner, whatever the words found.
    if (phone) {
        std::string forms;
        for (const std::string& digits :
             NumberDigitForms(typed, DigitFormsFor::Typing, options_.CountryCode))
            forms += (forms.empty() ? "" : " OR ") + FtsString(digits);
        if (!forms.empty()) {
            std::string words;
            for (const std::string& c : conditions)
                words += (words.empty() ? "" : " AND ") + c;
            // A union of ids, where an OR would read every person.
            conditions.assign(
                {"id IN (" +
                 (words.empty() ? "" : "SELECT id FROM people WHERE " + words + " UNION ") +
                 "SELECT rowid FROM people_phone WHERE people_phone MATCH ?)"});
            params.push_back(forms);
            numberTyped = true;
            numberWords = words;
            numberForms = forms;
        }
    }
    if (conditions.empty())
        return result;

    // The order: a whole value typed exactly, then every word whole.
    std::vector<std::string> orderParams;
    std::string exact = "0";
    const std::string folded = FoldText(typed);
    for (const auto& field : fields) {
        exact += " OR instr(exact_keys, ?) > 0";
        orderParams.push_back("\n" + std::to_string(field.first) + ":" + folded + "\n");
    }
    std::string whole = "0";
    if (!wholeWords.empty()) {
        std::string all;
        for (const std::string& w : wholeWords)
            all += (all.empty() ? "" : " AND ") + w;
        whole = "id IN (SELECT rowid FROM people_words WHERE people_words MATCH ?)";
        orderParams.push_back(columns + "(" + all + ")");
    }

    std::string where;
    for (size_t i = 0; i < conditions.size(); ++i)
        where += (i ? " AND " : "") + conditions[i];
    if (options_.HideDisabled)
        where += " AND (uac & " + std::to_string(kAccountDisabled) + ") = 0";
    const int64_t limit = options_.MaxResults < 0 ? 0 : options_.MaxResults;
    sqlite3* db = store_.Database();

    // The order is decided on the ids alone, so that sorting thousands of
    // matches moves no values; only the rows shown are read whole.
    std::vector<int64_t> ids;
    auto collect = [&ids](sqlite::Statement& s) {
        while (s.Step())
            ids.push_back(s.Int(0));
    };
    auto bindAll = [](sqlite::Statement& s, int& at, const std::vector<std::string>& list) {
        for (const std::string& p : list)
            s.Bind(at++, p);
    };
    // In contains mode a word is one of several tables' matches: no single
    // one gives the matches in id order, and all of them are sorted.
    const int64_t ordered = options_.Contains ? 0 : OrderedUpTo(db);
    if (ordered > 0) {
        // Ids up to `ordered` are in display-name order: each group is read
        // in id order, from the full-text index where it can be, and stops
        // once the list is full; the few put since the ordering are sorted
        // beside them.
        const std::string uac = options_.HideDisabled
                                    ? " AND (p.uac & " + std::to_string(kAccountDisabled) + ") = 0"
                                    : "";
        // What a walk tests beside its own match. With name words alone to
        // start from, their prefixes are left out: an exact or whole-word
        // match holds them.
        const bool byWords = !plainWords.empty() && !numberTyped;
        const size_t from = byWords ? 1 : 0;
        std::string others, othersOnWords;
        // A whole number's matches may be a good part of the copy ("49 30"):
        // the union of ids would be built whole before the first is read.
        // Past the ordered ids the phone table is read from there on, and
        // the walks below read it in id order instead.
        const std::string tailNumber =
            "(" +
            (numberWords.empty()
                 ? ""
                 : "p.id IN (SELECT id FROM people WHERE " + numberWords + ") OR ") +
            "p.id IN (SELECT rowid FROM people_phone WHERE people_phone MATCH ? AND rowid > " +
            std::to_string(ordered) + "))";
        if (numberTyped) {
            others += " AND " + tailNumber;
            // A whole-word walk beside a whole number asks what its words ask.
            if (!numberWords.empty())
                othersOnWords += " AND p.id IN (SELECT id FROM people WHERE " + numberWords + ")";
        }
        for (size_t i = from; !numberTyped && i < conditions.size(); ++i) {
            others += " AND " + conditions[i];
            // Digit runs tested on the full-text row, before the person's
            // row is looked up at all.
            std::string onWords = conditions[i];
            for (size_t at = 0; byWords && (at = onWords.find("id IN (", at)) != std::string::npos;
                 at += 12)
                onWords.replace(at, 2, "w.rowid");
            othersOnWords += " AND " + onWords;
        }
        others += uac;
        othersOnWords += uac;
        const std::vector<std::string> otherParams(params.begin() + static_cast<long>(from),
                                                   params.end());
        const std::vector<std::string> exactParams(
            orderParams.begin(), orderParams.end() - (wholeWords.empty() ? 0 : 1));
        const std::string wholeMatch = wholeWords.empty() ? std::string() : orderParams.back();

        using Ranked = std::pair<std::string, int64_t>; // sort_key, id
        std::vector<Ranked> sorted[3], added[3];
        const size_t wanted = static_cast<size_t>(limit) + 1;
        // A whole number's walk: the phone table's matches and the words'
        // each read in id order, merged, so that a number many hold stops
        // as early as a name does.
        const std::vector<std::string> wordParams(params.begin(), params.end() - 1);
        auto WalkNumber = [&](const std::string& test, const std::vector<std::string>& testParams,
                              size_t most, const std::function<bool(int64_t)>& take,
                              std::vector<Ranked>& into) {
            sqlite::Statement phones(
                db, "SELECT p.id, p.sort_key FROM people_phone f CROSS JOIN people p ON p.id = "
                    "f.rowid WHERE f.people_phone MATCH ? AND f.rowid <= ?" +
                        uac + test + " ORDER BY f.rowid");
            int at = 1;
            phones.Bind(at++, numberForms);
            phones.Bind(at++, ordered);
            bindAll(phones, at, testParams);
            std::optional<sqlite::Statement> words;
            if (!numberWords.empty()) {
                words.emplace(db, "SELECT p.id, p.sort_key FROM people p WHERE p.id <= ? AND p.id "
                                  "IN (SELECT id FROM people WHERE " +
                                      numberWords + ")" + uac + test + " ORDER BY p.id");
                at = 1;
                words->Bind(at++, ordered);
                bindAll(*words, at, wordParams);
                bindAll(*words, at, testParams);
            }
            bool phoneRow = phones.Step();
            bool wordRow = words && words->Step();
            while (into.size() < most && (phoneRow || wordRow)) {
                const bool fromPhone = phoneRow && (!wordRow || phones.Int(0) <= words->Int(0));
                sqlite::Statement& s = fromPhone ? phones : *words;
                const int64_t id = s.Int(0);
                if (take(id))
                    into.emplace_back(s.Bytes(1), id);
                if (phoneRow && phones.Int(0) == id)
                    phoneRow = phones.Step();
                if (wordRow && words->Int(0) == id)
                    wordRow = words->Step();
            }
        };
        auto walk = [&](const std::string& match, const std::string& test,
                        const std::vector<std::string>& testParams, size_t most,
                        const std::function<bool(int64_t)>& take, std::vector<Ranked>& into) {
            if (numberTyped && match.empty()) {
                WalkNumber(test, testParams, most, take, into);
                return;
            }
            const std::string sql =
                match.empty() ? "SELECT p.id, p.sort_key FROM people p WHERE p.id <= ?" + others +
                                    test + " ORDER BY p.id"
                              : "SELECT p.id, p.sort_key FROM people_words w CROSS JOIN people p "
                                "ON p.id = w.rowid WHERE w.people_words MATCH ? AND w.rowid <= ?" +
                                    othersOnWords + test + " ORDER BY w.rowid";
            sqlite::Statement s(db, sql);
            int at = 1;
            if (!match.empty())
                s.Bind(at++, match);
            s.Bind(at++, ordered);
            bindAll(s, at, numberTyped ? wordParams : otherParams);
            bindAll(s, at, testParams);
            while (into.size() < most && s.Step())
                if (take(s.Int(0)))
                    into.emplace_back(s.Bytes(1), s.Int(0));
        };
        const auto any = [](int64_t) { return true; };
        {
            const std::string whole =
                wholeWords.empty() ? "0"
                                   : "EXISTS(SELECT 1 FROM people_words x WHERE x.people_words "
                                     "MATCH ? AND x.rowid = p.id)";
            const std::string from =
                byWords ? "people_words w CROSS JOIN people p ON p.id = w.rowid WHERE "
                          "w.people_words MATCH ? AND w.rowid > ?"
                        : "people p WHERE p.id > ?";
            sqlite::Statement s(db, "SELECT p.id, p.sort_key, CASE WHEN " + exact +
                                        " THEN 0 WHEN " + whole +
                                        " THEN 1 ELSE 2 END AS rank_group FROM " + from +
                                        (byWords ? othersOnWords : others) +
                                        " ORDER BY rank_group, p.sort_key, p.id LIMIT ?");
            int at = 1;
            bindAll(s, at, exactParams);
            if (!wholeWords.empty())
                s.Bind(at++, wholeMatch);
            if (byWords)
                s.Bind(at++, params.front());
            s.Bind(at++, ordered);
            bindAll(s, at, otherParams);
            s.Bind(at, limit + 1);
            while (s.Step())
                added[s.Int(2)].emplace_back(s.Bytes(1), s.Int(0));
        }
        // Who has a name field equal to the text, field by field, each in
        // id order; a rare other value of the same hash fails the test. Such
        // a value holds every typed word, so it matches whatever they ask.
        for (const auto& field : fields) {
            sqlite::Statement s(
                db, "SELECT p.id, p.sort_key FROM people_exact e CROSS JOIN "
                    "people p ON p.id = e.person WHERE e.value_key = ? AND e.person <= ?" +
                        uac + " AND (" + exact + ") ORDER BY e.person LIMIT ?");
            int at = 1;
            s.Bind(at++, ExactValueKey(field.first, folded));
            s.Bind(at++, ordered);
            bindAll(s, at, exactParams);
            s.Bind(at, limit + 1);
            std::vector<Ranked> found, both;
            while (s.Step())
                found.emplace_back(s.Bytes(1), s.Int(0));
            std::set_union(sorted[0].begin(), sorted[0].end(), found.begin(), found.end(),
                           std::back_inserter(both));
            sorted[0] = std::move(both);
        }
        if (sorted[0].size() > wanted)
            sorted[0].resize(wanted);
        size_t ahead = sorted[0].size() + added[0].size();
        std::unordered_set<int64_t> whole;
        if (!wholeWords.empty() && ahead < wanted) {
            walk(wholeMatch, " AND NOT (" + exact + ")", exactParams, wanted - ahead, any,
                 sorted[1]);
            for (const Ranked& r : sorted[1])
                whole.insert(r.second);
        }
        ahead += sorted[1].size() + added[1].size();
        // Reached only when the whole-word walk found all there are.
        if (ahead < wanted)
            walk(
                byWords ? params.front() : std::string(), " AND NOT (" + exact + ")", exactParams,
                wanted - ahead, [&whole](int64_t id) { return !whole.contains(id); }, sorted[2]);
        for (int g = 0; g < 3 && ids.size() < wanted; ++g) {
            std::vector<Ranked> group;
            std::merge(sorted[g].begin(), sorted[g].end(), added[g].begin(), added[g].end(),
                       std::back_inserter(group));
            for (size_t i = 0; i < group.size() && ids.size() < wanted; ++i)
                ids.push_back(group[i].second);
        }
    } else if (
        // Only when the name prefixes are all there is to match does their
        // count say how soon a walk fills the list: a digit run beside them
        // can leave a handful of the many, and the walk would pass every name
        // to find them.
        !plainWords.empty() && !numberTyped && conditions.size() == 1 &&
        ManyMatch(params.front(), limit)) {
        // A short prefix matches a good part of the directory: sorting all
        // of it would take longer than walking the names in order until the
        // list is full. The whole-word matches, fewer, come first.
        const std::string& wholeMatch = orderParams.back();
        sqlite::Statement first(db, "SELECT id FROM people WHERE " + whole + " AND " + where +
                                        " ORDER BY CASE WHEN " + exact +
                                        " THEN 0 ELSE 1 END, sort_key, id LIMIT ?");
        int at = 1;
        first.Bind(at++, wholeMatch);
        bindAll(first, at, params);
        bindAll(first, at, std::vector<std::string>(orderParams.begin(), orderParams.end() - 1));
        first.Bind(at, limit + 1);
        collect(first);
        if (static_cast<int64_t>(ids.size()) <= limit) {
            sqlite::Statement rest(
                db, "SELECT id FROM people INDEXED BY people_by_sort_key WHERE " + where +
                        " AND NOT " + whole + " ORDER BY sort_key, id LIMIT ?");
            at = 1;
            bindAll(rest, at, params);
            rest.Bind(at++, wholeMatch);
            rest.Bind(at, limit + 1 - static_cast<int64_t>(ids.size()));
            collect(rest);
        }
    } else {
        sqlite::Statement s(db, "SELECT id FROM people WHERE " + where + " ORDER BY CASE WHEN " +
                                    exact + " THEN 0 WHEN " + whole +
                                    " THEN 1 ELSE 2 END, sort_key, id LIMIT ?");
        int at = 1;
        bindAll(s, at, params);
        bindAll(s, at, orderParams);
        s.Bind(at, limit + 1);
        collect(s);
    }
    if (static_cast<int64_t>(ids.size()) > limit) {
        result.More = true;
        ids.resize(limit);
    }
    sqlite::Statement row(store_.Database(),
                          "SELECT " + PersonColumns("people") + " FROM people WHERE id = ?");
    for (int64_t id : ids) {
        row.Bind(1, id);
        if (row.Step())
            result.People.push_back(PersonFromRow(row, 0));
        row.Reset();
    }
    return result;
}

} // namespace findaro
