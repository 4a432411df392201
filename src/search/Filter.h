#pragma once
#include "settings/Settings.h"

#include <string>
#include <string_view>

// The LDAP filter for the typed text (UTF-8 bytes), from SearchType and the
// Search* flags of `options`. Parentheses, backslashes and NULs in the text
// are escaped; an asterisk stays a wildcard in every mode. With HideDisabled
// on, accounts with the disabled bit are left out.
std::string BuildFilter(const TOptionsRec& options, const std::string& searchText);

// BuildFilter's terms alone, without its class term and the disabled-account
// term: one term, "(|" several ")", or empty.
std::string BuildFilterTerms(const TOptionsRec& options, const std::string& searchText);
// With HideDisabled on, the term that leaves out disabled accounts; else empty.
std::string EnabledOnlyTerm(const TOptionsRec& options);

// The text as an assertion value: "(", ")", "\\" and NUL as \28, \29, \5c, \00.
std::string EscapeFilterValue(const std::string& text);

// The same with "*" escaped as \2a: a value that is never a pattern.
std::string EscapeAssertionValue(std::string_view text);
