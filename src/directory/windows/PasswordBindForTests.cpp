// The test programs' bind with the test user's password (see the header).
#include "PasswordBindForTests.h"

#include "base/windows/WideText.h"

#include <rpc.h> // SEC_WINNT_AUTH_IDENTITY_W

namespace findaro {

namespace {
struct TTestIdentity {
    std::string User, Domain, Password;
};

// A function-local static, so the credentials exist on first use; UsePasswordBindForTests writes
// them and every later BindWithPassword reads them.
TTestIdentity& TestIdentity() {
    static TTestIdentity identity;
    return identity;
}

int32_t BindWithPassword(LDAP* handle) {
    const TTestIdentity& id = TestIdentity();
    // The wide copies live until ldap_bind_sW returns, which the pointers in credentials need;
    // they are rebuilt for each bind.
    std::wstring user = findaro::WideFromUtf8(id.User);
    std::wstring domain = findaro::WideFromUtf8(id.Domain);
    std::wstring password = findaro::WideFromUtf8(id.Password);
    SEC_WINNT_AUTH_IDENTITY_W credentials{};
    credentials.User = reinterpret_cast<unsigned short*>(user.data());
    credentials.UserLength = static_cast<unsigned long>(user.size());
    credentials.Domain = reinterpret_cast<unsigned short*>(domain.data());
    credentials.DomainLength = static_cast<unsigned long>(domain.size());
    credentials.Password = reinterpret_cast<unsigned short*>(password.data());
    credentials.PasswordLength = static_cast<unsigned long>(password.size());
    // With this flag the three lengths count wide characters, not bytes, and size() leaves out the
    // terminator.
    credentials.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
    return static_cast<int32_t>(
        ldap_bind_sW(handle, nullptr, reinterpret_cast<PWCHAR>(&credentials), LDAP_AUTH_NEGOTIATE));
}
} // namespace

void UsePasswordBindForTests(const std::string& user, const std::string& domain,
                             const std::string& password) {
    // The identity is stored before the override is set, so any bind through the override finds
    // the credentials already there.
    TestIdentity() = {user, domain, password};
    ldapsession::BindOverrideForTests = &BindWithPassword;
}

} // namespace findaro
