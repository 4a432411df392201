/*
 * Returns the user locale's dialing code as ASCII digits; empty when the locale call fails or
 * returns any non-digit character.
 */
#include "search/TelephoneSpellings.h"

#include "base/windows/WindowsHeader.h"

std::string LocalTelephoneCountryCode() {
    wchar_t code[8] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_IDIALINGCODE, code, 8) <= 0)
        return {};
    std::string digits;
    for (const wchar_t* c = code; *c != L'\0'; ++c) {
        if (*c < L'0' || *c > L'9')
            return {};
        digits += static_cast<char>(*c);
    }
    return digits;
}
