#pragma once
// A telephone locale for a test: glibc's en_GB compiled into a folder of the
// test's own, used through LOCPATH (read at each load) and LC_TELEPHONE, so
// that the country code is 44 whatever locales the machine has generated.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TBritishTelephoneLocale {
  public:
    TBritishTelephoneLocale() : folder_(::testing::TempDir() + "/findaro-locales") {
        std::filesystem::create_directories(folder_);
        const std::string compile =
            "localedef -i en_GB -f UTF-8 '" + folder_ + "/en_GB.UTF-8' >/dev/null 2>&1";
        compiled_ = std::system(compile.c_str()) == 0;
        setenv("LOCPATH", folder_.c_str(), 1);
        unsetenv("LC_ALL");
        setenv("LC_TELEPHONE", "en_GB.UTF-8", 1);
    }
    ~TBritishTelephoneLocale() {
        unsetenv("LC_TELEPHONE");
        unsetenv("LOCPATH");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TBritishTelephoneLocale(const TBritishTelephoneLocale&) = delete;
    TBritishTelephoneLocale& operator=(const TBritishTelephoneLocale&) = delete;

    // False when localedef or the locale sources (Debian's locales) are missing.
    bool compiled() const { return compiled_; }

  private:
    std::string folder_;
    bool compiled_ = false;
};
