#pragma once
// Reverse lookup: a typed or pasted telephone number as the spellings a
// directory commonly holds it in, and the filter term that finds any of
// them. The directory compares telephone attributes as plain strings, so
// "+1 555 0101" and "+15550101" are different values to it.

#include "settings/Settings.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The spellings of the number `text`, each once, the form as typed first:
// - as typed, its blanks collapsed;
// - its digits alone;
// - written internationally ("+..." or "00..."): "+" and the digits, and a
//   "(0)" trunk prefix left out ("+49 (0)30 ..." is dialled +4930...);
// - given the local `countryCode` (digits, e.g. "49"): the national form of an
//   international number of that country and the international form of a
//   national one ("0" for "+49" and back), as typed and as digits alone.
// Groupings are never invented: they depend on each country's numbering
// plan, so only the typed grouping is kept.
// Empty when `text` is not a full number: anything but digits, blanks,
// "-./()" and a leading "+", or fewer than three digits.
std::vector<std::string> TelephoneSpellings(std::string_view text,
                                            std::string_view countryCode = {});

// "(|(attribute=spelling)...)" over every attribute and spelling, each value
// escaped as RFC 4515 asks ("*" included: a number is never a pattern).
// Empty when either list is.
std::string TelephoneFilterTerm(const std::vector<std::string>& spellings,
                                std::span<const char* const> attributes);

// The live search's filter: BuildFilter's, and where `searchText` is a full
// telephone number and a telephone field is ticked, its other spellings on
// those fields beside the typed terms. Any other text gets BuildFilter's
// filter unchanged. `countryCode`: the local one, as
// LocalTelephoneCountryCode gives it.
std::string BuildSearchFilter(const TOptionsRec& options, const std::string& searchText,
                              std::string_view countryCode);

// The country code (digits, "44") of the user's telephone settings: the
// locale's international prefix, the region's dialing code on Windows.
// Empty where none is set (the C locale).
std::string LocalTelephoneCountryCode();
