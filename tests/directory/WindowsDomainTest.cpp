// The Windows directory client (wldap32 and the system's locator) against
// the test domain's controller: the Windows part of the directory contract
// (its cases are in DirectoryContractTest.cpp), and the system's locator.
//
// Under Wine the bind as the logged-on user (negotiate with no credentials)
// crashes inside Wine's own SASL callback, so these tests bind with the test
// user's explicit name and password through the test-only switch; everything
// after the bind (search, entries, referrals, the browser) is the code the
// program runs. The credential-free bind can only be checked on Windows.

#include "DirectoryContract.h"
#include "base/AsciiCase.h"
#include "directory/DcLocator.h"
#include "search/SearchRun.h"

#include "PasswordBindForTests.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

} // namespace

namespace dirtest {

void setUpContractDomain(Domain& out) {
    out.dc = Env("FINDARO_TEST_DC");
    out.base = Env("FINDARO_TEST_BASE");
    const std::string netbios = Env("FINDARO_TEST_NETBIOS");
    const std::string user = Env("FINDARO_TEST_USER");
    const std::string password = Env("FINDARO_TEST_USER_PASSWORD");
    ASSERT_FALSE(out.dc.empty() || out.base.empty() || netbios.empty() || user.empty() ||
                 password.empty())
        << "run inside tests/harness/with-test-domain tests/harness/with-wine";
    findaro::UsePasswordBindForTests(user, netbios, password);
}

} // namespace dirtest

namespace {

constexpr uint32_t kFlags = dcflags::ReturnDnsName | dcflags::IsFlatName;

// The contract's fixture, and the names the system's locator takes.
class WindowsDomainTest : public DirectoryContract {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DirectoryContract::SetUp());
        dnsDomain = Env("FINDARO_TEST_DOMAIN");
        ASSERT_FALSE(dnsDomain.empty())
            << "run inside tests/harness/with-test-domain tests/harness/with-wine";
    }

    std::string dnsDomain;
};

TEST_F(WindowsDomainTest, LocatorFindsTheControllerByDnsName) {
    for (const std::string& name : {dnsDomain, dnsDomain + "."}) {
        std::string dcName = "left over";
        EXPECT_EQ(LocateDomainController(name.c_str(), kFlags, dcName), 0u) << name;
        // The DNS host name, whatever case the locator answers in.
        EXPECT_EQ(findaro::LowerAscii(dcName), "\\\\" + domain.dc) << name;
    }
    EXPECT_EQ(findaro::LowerAscii(FindDirectoryServer(dnsDomain)), domain.dc);
}

TEST_F(WindowsDomainTest, LocatorFailsForAnUnknownDomainWithTheSystemsText) {
    std::string dcName = "left over";
    const uint32_t rc = LocateDomainController("nowhere.invalid", kFlags, dcName);
    EXPECT_NE(rc, 0u);
    EXPECT_EQ(dcName, "");
    EXPECT_EQ(FindDirectoryServer("nowhere.invalid"), "");
    const std::string text = WindowsErrorText(rc);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
}

} // namespace
