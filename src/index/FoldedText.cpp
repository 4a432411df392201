/*
 * Turns text into the form used for matching, and classifies query words. FoldText collapses each
 * run of blanks to one space, drops leading and trailing blanks, and lowers case or strips accents
 * from each decoded code point. Bytes that are not valid UTF-8 are copied as they are. The
 * telephone helpers reduce numbers to digit strings, and IsDigitWord and HasWordCharacters tell
 * number-like words apart from word-like ones.
 */
#include "index/FoldedText.h"

#include "base/Utf8.h"
#include "search/TelephoneSpellings.h"

#include <algorithm>
#include <cstdint>

namespace findaro {

namespace {

// U+00C0 to U+017F folded: the letter without its accent, in lower case.
constexpr uint16_t kLatinFold[] = {
    0x061, 0x061, 0x061, 0x061, 0x061, 0x061, 0x0E6, 0x063, 0x065, 0x065, 0x065, 0x065, 0x069,
    0x069, 0x069, 0x069, 0x0F0, 0x06E, 0x06F, 0x06F, 0x06F, 0x06F, 0x06F, 0x0D7, 0x0F8, 0x075,
    0x075, 0x075, 0x075, 0x079, 0x0FE, 0x0DF, 0x061, 0x061, 0x061, 0x061, 0x061, 0x061, 0x0E6,
    0x063, 0x065, 0x065, 0x065, 0x065, 0x069, 0x069, 0x069, 0x069, 0x0F0, 0x06E, 0x06F, 0x06F,
    0x06F, 0x06F, 0x06F, 0x0F7, 0x0F8, 0x075, 0x075, 0x075, 0x075, 0x079, 0x0FE, 0x079, 0x061,
    0x061, 0x061, 0x061, 0x061, 0x061, 0x063, 0x063, 0x063, 0x063, 0x063, 0x063, 0x063, 0x063,
    0x064, 0x064, 0x111, 0x111, 0x065, 0x065, 0x065, 0x065, 0x065, 0x065, 0x065, 0x065, 0x065,
    0x065, 0x067, 0x067, 0x067, 0x067, 0x067, 0x067, 0x067, 0x067, 0x068, 0x068, 0x127, 0x127,
    0x069, 0x069, 0x069, 0x069, 0x069, 0x069, 0x069, 0x069, 0x069, 0x131, 0x133, 0x133, 0x06A,
    0x06A, 0x06B, 0x06B, 0x138, 0x06C, 0x06C, 0x06C, 0x06C, 0x06C, 0x06C, 0x140, 0x140, 0x142,
    0x142, 0x06E, 0x06E, 0x06E, 0x06E, 0x06E, 0x06E, 0x149, 0x14B, 0x14B, 0x06F, 0x06F, 0x06F,
    0x06F, 0x06F, 0x06F, 0x153, 0x153, 0x072, 0x072, 0x072, 0x072, 0x072, 0x072, 0x073, 0x073,
    0x073, 0x073, 0x073, 0x073, 0x073, 0x073, 0x074, 0x074, 0x074, 0x074, 0x167, 0x167, 0x075,
    0x075, 0x075, 0x075, 0x075, 0x075, 0x075, 0x075, 0x075, 0x075, 0x075, 0x075, 0x077, 0x077,
    0x079, 0x079, 0x079, 0x07A, 0x07A, 0x07A, 0x07A, 0x07A, 0x07A, 0x17F,
};

// Decodes one UTF-8 sequence at `i`; false (and `i` untouched) for a byte
// that starts no valid one.
bool DecodeUtf8(std::string_view s, size_t& i, uint32_t& cp) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Lead bytes 0xC2 to 0xDF take one continuation byte, 0xE0 to 0xEF take two, and 0xF0 to 0xF4
    // take three. Continuation bytes and 0xC0 or 0xC1 give 0 and are rejected.
    const int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    if (c < 0x80) {
        cp = c;
        ++i;
        return true;
    }
    if (extra == 0 || i + extra >= s.size())
        return false;
    // The mask keeps the lead byte's payload bits. For "é" (C3 A9), v starts at 0x03 and becomes
    // 0x03 << 6 | 0x29 = 0xE9.
    uint32_t v = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80)
            return false;
        v = (v << 6) | (t & 0x3F);
    }
    cp = v;
    i += extra + 1;
    return true;
}

uint32_t FoldCodePoint(uint32_t cp) {
    if (cp >= 'A' && cp <= 'Z')
        return cp + 32;
    if (cp >= 0xC0 && cp < 0x180)
        return kLatinFold[cp - 0xC0];
    // These capitals move down by 32, for example 0x391 to 0x3B1 and 0x410 to 0x430, while 0x400
    // to 0x40F move by 80 to 0x450 to 0x45F. All other code points are kept unchanged.
    if ((cp >= 0x391 && cp <= 0x3A9) || (cp >= 0x410 && cp <= 0x42F))
        return cp + 32; // Greek and Cyrillic capitals
    if (cp >= 0x400 && cp <= 0x40F)
        return cp + 80;
    return cp;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::string FoldText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingBlank = false;
    for (size_t i = 0; i < text.size();) {
        if (IsBlank(text[i])) {
            // A blank only sets pendingBlank, and the space is written just before the next
            // non-blank character, so leading and trailing blanks disappear: "  a \t b " gives "a
            // b".
            pendingBlank = !out.empty();
            ++i;
            continue;
        }
        if (pendingBlank)
            out += ' ';
        pendingBlank = false;
        uint32_t cp = 0;
        if (DecodeUtf8(text, i, cp))
            AppendUtf8(out, FoldCodePoint(cp));
        else
            out += text[i++];
    }
    return out;
}

std::string PhoneDigits(std::string_view number) {
    std::string out;
    for (char c : number)
        if (c >= '0' && c <= '9')
            out += c;
    return out;
}

// Each spelling from TelephoneSpellings is reduced to its digits, and duplicates are removed.
std::vector<std::string> NumberDigitForms(std::string_view number, DigitFormsFor use,
                                          std::string_view countryCode) {
    std::vector<std::string> forms;
    for (const std::string& spelling : TelephoneSpellings(number, countryCode)) {
        std::string digits = PhoneDigits(spelling);
        if (std::find(forms.begin(), forms.end(), digits) == forms.end())
            forms.push_back(std::move(digits));
    }
    // Drop each form another one makes redundant.
    std::vector<std::string> kept;
    // For Storing, a form contained in another is dropped, which keeps the longest forms. For any
    // other use, a form that contains another is dropped, which keeps the shortest. With
    // 0201234567 and 201234567, Storing keeps the first and the other use keeps the second.
    // Duplicates were removed beforehand, so two equal forms cannot drop each other.
    for (size_t i = 0; i < forms.size(); ++i) {
        bool redundant = false;
        for (size_t j = 0; j < forms.size() && !redundant; ++j)
            redundant = j != i && (use == DigitFormsFor::Storing
                                       ? forms[j].find(forms[i]) != std::string::npos
                                       : forms[i].find(forms[j]) != std::string::npos);
        if (!redundant)
            kept.push_back(forms[i]);
    }
    return kept;
}

// Returns true for three or more digits mixed only with spaces and - ( ) . /, plus a '+' as the
// first character. "+1 (555)" passes, while "12" and "a123" do not.
bool IsDigitWord(std::string_view word) {
    int digits = 0;
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (!(c == ' ' || c == '-' || c == '(' || c == ')' || c == '.' || c == '/' ||
                   (c == '+' && i == 0)))
            return false;
    }
    return digits >= 3;
}

// ASCII letters and digits count as word characters. Other ASCII characters, bytes that start no
// valid UTF-8 sequence, and an empty word all give false.
bool HasWordCharacters(std::string_view word) {
    for (size_t i = 0; i < word.size();) {
        uint32_t cp = 0;
        if (!DecodeUtf8(word, i, cp)) {
            ++i;
            continue;
        }
        if ((cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'))
            return true;
        // Beyond ASCII most characters are letters; these blocks are not:
        // Latin-1 signs, the general punctuation and the symbols after it.
        if (cp >= 0x80 && !(cp < 0xC0 || cp == 0xD7 || cp == 0xF7 ||
                            (cp >= 0x2000 && cp <= 0x2BFF) || (cp >= 0x3000 && cp <= 0x303F)))
            return true;
    }
    return false;
}

} // namespace findaro
