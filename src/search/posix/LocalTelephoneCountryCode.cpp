#include "search/TelephoneSpellings.h"

#include <langinfo.h>
#include <locale.h>

std::string LocalTelephoneCountryCode() {
    // The user's LC_TELEPHONE from the environment, without touching the
    // program's own locale.
    const locale_t telephone = newlocale(LC_TELEPHONE_MASK, "", static_cast<locale_t>(0));
    if (telephone == static_cast<locale_t>(0))
        return {};
    const char* prefix = nl_langinfo_l(_NL_TELEPHONE_INT_PREFIX, telephone);
    std::string code = prefix != nullptr ? prefix : "";
    freelocale(telephone);
    return code;
}
