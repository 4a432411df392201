// The logged-on user's name on a POSIX system: the account's, not the
// environment's, which anyone can set.
#include "index/IndexFile.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace findaro {

std::string LogonUserName() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_name == nullptr || found->pw_name[0] == '\0')
        throw IndexFileError("the logged-on user has no name in the account database");
    return found->pw_name;
}

} // namespace findaro
