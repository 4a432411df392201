#pragma once
// Text as the people index compares it: typed words and stored values folded
// alike, so that case and accents never decide a match.

#include <string>
#include <string_view>
#include <vector>

namespace findaro {

// Lower case, Latin letters without their accents ("Zoë Müller" gives
// "zoe muller"), as the full-text index's own word splitter folds them; runs
// of blanks become one blank and the ends are trimmed. Bytes that are not
// valid UTF-8 are kept as they are.
std::string FoldText(std::string_view text);

// Only the digits of a telephone number ("+49 (30) 0055-12" gives
// "4930005512").
std::string PhoneDigits(std::string_view number);

// The digits of the forms a whole telephone number is dialled or written in
// (TelephoneSpellings, with `countryCode` the local one or empty), for a
// substring search of digits. Storing keeps the longest forms, as any digits
// inside a shorter one are inside a longer one too; Typing keeps the
// shortest, as a match of a longer one is a match of a shorter. Empty when
// `number` is no whole number.
enum class DigitFormsFor { Storing, Typing };
std::vector<std::string> NumberDigitForms(std::string_view number, DigitFormsFor use,
                                          std::string_view countryCode = {});

// Whether a typed word is a run of telephone digits: at least three digits,
// and nothing else than blanks, dashes, brackets, dots, slashes and a
// leading +.
bool IsDigitWord(std::string_view word);

// Whether the word holds anything the word splitter keeps (a letter or a
// digit); "-", "*" or "(" alone do not, and would match nothing.
bool HasWordCharacters(std::string_view word);

} // namespace findaro
