#pragma once
// For the Windows test runs only, never reachable from the program's
// settings or command line: under Wine the bind as the logged-on user
// (negotiate with no credentials) crashes inside Wine's own SASL callback,
// so the directory tests bind with the test user's explicit credentials
// instead. Every later bind in the process, referred connections included,
// uses them.

#include "LdapApi.h"

#include <cstdint>
#include <string>

namespace findaro {

// Defined in PasswordBindForTests.cpp, which only the test programs link.
void UsePasswordBindForTests(const std::string& user, const std::string& domain,
                             const std::string& password);

namespace ldapsession {
// The bind that takes the place of the bind as the logged-on user: null in
// the program, where nothing that could set it is linked.
using TBindOverride = int32_t (*)(LDAP* handle);
extern TBindOverride BindOverrideForTests;
} // namespace ldapsession

} // namespace findaro
