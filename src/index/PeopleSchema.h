#pragma once
// The tables of the people index, shared by the store that writes them and
// the query that reads them.

#include "index/IndexedPerson.h"
#include "index/Sqlite.h"

#include <cstdint>
#include <string>
#include <vector>

namespace findaro::peopleschema {

// The searchable name fields, as columns of the word and substring tables,
// and the one telephone field, whose digits have a table of their own.
const std::vector<std::string>& WordFields();
inline constexpr const char* kPhoneField = "telephoneNumber";

// Ids 1 to the value of this meta key were given in display-name order
// (sort_key, then id) by the last ordering; people put since then have ids
// above it. Missing when nothing is ordered.
inline constexpr const char* kOrderedUpToKey = "ordered_up_to";
int64_t OrderedUpTo(sqlite3* db);

// A whole folded value of name field `field` (its place in WordFields), as
// the table of exact values keys it: a hash, so that the keys stay small;
// a match is checked against the person's exact_keys all the same.
int64_t ExactValueKey(size_t field, const std::string& folded);

// "guid, usn, uac, dn, "name", …": the columns PersonFromRow reads, in order.
std::string PersonColumns(const std::string& table);
IndexedPerson PersonFromRow(const sqlite::Statement& row, int first);

// Values of a multi-valued attribute as one blob: each value as its length
// in decimal, a colon and its bytes. A damaged blob gives what it holds up
// to the damage.
std::string EncodeValues(const std::vector<std::string>& values);
std::vector<std::string> DecodeValues(const std::string& blob);

} // namespace findaro::peopleschema
