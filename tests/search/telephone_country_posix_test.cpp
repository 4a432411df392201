/*
 * Checks that LocalTelephoneCountryCode follows LC_TELEPHONE: 44 for the compiled British locale,
 * and empty for C and for a locale that does not exist.
 */
#include "search/TelephoneSpellings.h"

#include "search/TelephoneLocale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The country code comes from the user's telephone locale.
TEST(LocalTelephoneCountryCode, TheLocalesInternationalPrefix) {
    // The three results are captured inside the block while the locale object exists, and compared
    // only after it ends.
    std::string british, plain, unknown;
    {
        TBritishTelephoneLocale locale;
        ASSERT_TRUE(locale.compiled()) << "localedef could not compile en_GB";
        british = LocalTelephoneCountryCode();
        setenv("LC_TELEPHONE", "C", 1);
        plain = LocalTelephoneCountryCode();
        setenv("LC_TELEPHONE", "xx_NOWHERE.UTF-8", 1);
        unknown = LocalTelephoneCountryCode();
    }
    EXPECT_EQ(british, "44");
    EXPECT_EQ(plain, "");
    EXPECT_EQ(unknown, "");
}

} // namespace
