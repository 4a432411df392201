#pragma once
// Typed text to the people who match it in the index, in the order the
// results list shows them: every typed word the start of a word of a ticked
// search field (any order, any case, any accents), a run of three or more
// digits anywhere in a ticked telephone number, a whole typed number in any
// of the forms it is dialled in, and in contains mode a word also from
// inside a word. Whatever is typed is taken literally.

#include "index/IndexedPerson.h"
#include "settings/Settings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace findaro {

class PeopleStore;

struct PeopleQueryOptions {
    // The ticked search fields, as kSearchFields spells their attributes
    // (any case); the others never match.
    std::vector<std::string> SearchAttributes;
    bool Contains = false;     // a word may also match inside a word
    bool HideDisabled = false; // leave out accounts with the disabled bit
    int MaxResults = 100;
    // The workstation's country calling code (digits, e.g. "49"), so that a
    // number typed in its national form finds the international one; empty
    // when unknown.
    std::string CountryCode;
};

// The options of the settings record: its ticked fields, its search type
// (2 is contains) and its MaxResults. `countryCode` is the user's own
// (LocalTelephoneCountryCode), read once by the caller: reading the locale
// on every keystroke would cost more than the query.
PeopleQueryOptions PeopleQueryOptionsFrom(const TOptionsRec& options, bool hideDisabled,
                                          std::string countryCode);

struct PeopleQueryResult {
    std::vector<IndexedPerson> People; // at most MaxResults
    bool More = false;                 // whether more than those matched
};

class PeopleQuery {
  public:
    // The store must outlive the query and be used on the same thread.
    PeopleQuery(const PeopleStore& store, PeopleQueryOptions options);

    // Exact matches of a whole field value first, then those where every
    // word is a whole word, then the rest; each group by display name.
    // Text with nothing to match (blanks, lone punctuation) finds no one.
    // Throws IndexFileError when the database cannot be read.
    PeopleQueryResult Run(const std::string& typed) const;

  private:
    // Whether so many people match the words that walking the names in
    // order finds the first ones sooner than sorting all of them.
    bool ManyMatch(const std::string& wordMatch, int64_t limit) const;

    const PeopleStore& store_;
    PeopleQueryOptions options_;
};

} // namespace findaro
