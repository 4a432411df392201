// libcurl is loaded at the first update check, not with the program; a
// library that cannot be loaded fails the check with its reason.
#include "about/CurlLibrary.h"
#include "about/HttpClient.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

bool CurlIsMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/libcurl.so") != std::string::npos)
            return true;
    return false;
}

std::string LoadFailure(const char* name) {
    try {
        LoadCurlApi(name);
    } catch (const THttpError& error) {
        return error.what();
    }
    return "loaded";
}

} // namespace

TEST(CurlLibrary, IsLoadedAtTheFirstCheckNotWithTheProgram) {
    ASSERT_FALSE(CurlIsMapped()) << "libcurl is loaded before any check";
    const TCurlApi& api = CurlApi();
    EXPECT_TRUE(CurlIsMapped());
    EXPECT_STREQ(api.easy_strerror(CURLE_OK), "No error");
    EXPECT_EQ(&CurlApi(), &api) << "loaded once for the run";
}

TEST(CurlLibrary, ALibraryThatCannotServeSaysWhy) {
    const std::string missing = LoadFailure("libcurl-absent.so.4");
    EXPECT_NE(missing.find("The update check needs libcurl-absent.so.4, which could not be loaded"),
              std::string::npos)
        << missing;
    // A library that loads but is not libcurl.
    const std::string foreign = LoadFailure("libz.so.1");
    EXPECT_NE(foreign.find("The update check needs libz.so.1, whose curl_global_init could not "
                           "be found"),
              std::string::npos)
        << foreign;
}
