/*
 * Turns a typed telephone number into the spellings a directory may store it in, and into a filter
 * that matches any of them. TelephoneSpellings checks and normalizes the text, then derives
 * digit-only, international and national forms. BuildSearchFilter ORs those forms over the ticked
 * telephone field beside BuildFilterTerms' terms, and falls back to BuildFilter when there is
 * nothing to add.
 */
#include "search/TelephoneSpellings.h"

#include "search/Filter.h"
#include "settings/Columns.h"

#include <algorithm>

namespace {

constexpr size_t MinDigits = 3;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsSeparator(char c) {
    return IsBlank(c) || c == '-' || c == '.' || c == '/' || c == '(' || c == ')';
}

std::string Digits(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (IsDigit(c))
            digits += c;
    return digits;
}

// Each run of blanks becomes one space, and leading and trailing blanks are dropped: "  030 \t 12
// " gives "030 12".
std::string CollapseBlanks(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (IsBlank(c)) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else
            out += c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// `visible` without the "(0)" that some write after the country code.
std::string WithoutTrunkZero(std::string visible) {
    const size_t at = visible.find("(0)");
    if (at != std::string::npos)
        visible.erase(at, 3);
    return visible;
}

// Empty and repeated spellings are skipped, so each form keeps the place where it was first
// derived.
void Add(std::vector<std::string>& spellings, std::string spelling) {
    if (!spelling.empty() &&
        std::find(spellings.begin(), spellings.end(), spelling) == spellings.end())
        spellings.push_back(std::move(spelling));
}

} // namespace

std::vector<std::string> TelephoneSpellings(std::string_view text, std::string_view countryCode) {
    // For all-blank text find_first_not_of gives npos; std::min turns that into the size, so
    // substr yields an empty string instead of throwing.
    const std::string visible =
        CollapseBlanks(text.substr(std::min(text.find_first_not_of(" \t"), text.size())));
    if (visible.empty())
        return {};
    for (size_t i = 0; i < visible.size(); ++i)
        if (!IsDigit(visible[i]) && !IsSeparator(visible[i]) && !(visible[i] == '+' && i == 0))
            return {};
    const std::string digits = Digits(visible);
    if (digits.size() < MinDigits)
        return {};

    std::vector<std::string> spellings;
    Add(spellings, visible);
    Add(spellings, digits);

    // The international digits (country code first), when it is written so.
    std::string international;
    std::string internationalVisible; // as typed, from its country code on
    // "+49 (0)30 1234567" gives internationalVisible "49 30 1234567" and international
    // "49301234567".
    if (visible[0] == '+') {
        internationalVisible = CollapseBlanks(WithoutTrunkZero(visible.substr(1)));
        international = Digits(internationalVisible);
    } else if (visible.rfind("00", 0) == 0) {
        internationalVisible = CollapseBlanks(WithoutTrunkZero(visible.substr(2)));
        international = Digits(internationalVisible);
    }
    if (!international.empty()) {
        Add(spellings, "+" + international);
        Add(spellings, "+" + internationalVisible);
        Add(spellings, international);
    }

    const std::string cc = Digits(countryCode);
    // A country code that is empty or holds any non-digit ends the derivation here.
    if (cc.empty() || cc.size() != countryCode.size())
        return spellings;
    // digits has at least MinDigits characters, so digits[1] is in range below; digits that open
    // with "00" are not taken as a trunk zero.
    if (!international.empty() && international.rfind(cc, 0) == 0 &&
        international.size() > cc.size()) {
        // +49 30 1234567 -> 030 1234567, keeping the grouping after the code.
        Add(spellings, "0" + international.substr(cc.size()));
        if (internationalVisible.rfind(cc + " ", 0) == 0)
            Add(spellings, "0" + internationalVisible.substr(cc.size() + 1));
    } else if (international.empty() && digits[0] == '0' && digits[1] != '0') {
        // 030 1234567 -> +49 30 1234567 and +49301234567; "(030) 1234567"
        // too, whose grouping after the code is not written.
        Add(spellings, "+" + cc + digits.substr(1));
        // Text typed without separators gets no grouped international form, and text that opens
        // with "(" gets only the digit form.
        if (visible[0] == '0' && visible != digits)
            Add(spellings, "+" + cc + " " + visible.substr(1));
    }
    return spellings;
}

std::string TelephoneFilterTerm(const std::vector<std::string>& spellings,
                                std::span<const char* const> attributes) {
    if (spellings.empty() || attributes.empty())
        return {};
    std::string term = "(|";
    // Attributes are the outer loop and spellings the inner one: one attribute and five spellings
    // give five equality terms inside one OR.
    for (const char* attribute : attributes)
        for (const std::string& spelling : spellings)
            term += std::string("(") + attribute + "=" + EscapeAssertionValue(spelling) + ")";
    return term + ")";
}

std::string BuildSearchFilter(const TOptionsRec& options, const std::string& searchText,
                              std::string_view countryCode) {
    std::vector<const char*> attributes;
    // Only the telephone field counts, and only with its flag on; otherwise the list stays empty
    // and BuildFilter is used.
    for (const SearchFieldDef& field : SearchFieldTable())
        if (field.Flag == &TOptionsRec::SearchTelephoneNumber && options.*field.Flag != 0)
            attributes.push_back(field.Attribute);
    std::vector<std::string> spellings = TelephoneSpellings(searchText, countryCode);
    // The typed form is the typed terms' own.
    std::erase(spellings, searchText);
    const std::string numbers = TelephoneFilterTerm(spellings, attributes);
    if (numbers.empty())
        return BuildFilter(options, searchText);
    // BuildFilterTerms gives one term, an OR or nothing; the telephone term keeps this OR from
    // being empty.
    return "(&(objectClass=user)(|" + BuildFilterTerms(options, searchText) + numbers + "))";
}
