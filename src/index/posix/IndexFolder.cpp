// The cache folder and the file modes on a POSIX system.
#include "index/IndexFile.h"

#include "base/UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace findaro {

namespace {

std::string Reason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Creates `path` 0700 if it is missing; an existing folder is left as it is.
void MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw IndexFileError(Reason("cannot create the folder", path));
}

} // namespace

std::string IndexCacheFolder() {
    std::string base;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // A relative value is invalid and to be ignored.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/')
            throw IndexFileError("no cache folder: neither XDG_CACHE_HOME nor HOME is set");
        base = std::string(home) + "/.cache";
    }
    MakeFolder(base);
    const std::string folder = base + "/findaro";
    MakeFolder(folder);

    // The folder holds everyone's telephone numbers: it must be the user's
    // own and closed to others. A wider mode (an old umask, a copy) is
    // tightened; a link or someone else's folder is not ours to change.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        throw IndexFileError(Reason("cannot read", folder));
    if (!S_ISDIR(st.st_mode))
        throw IndexFileError(folder + " is not a folder");
    if (st.st_uid != ::geteuid())
        throw IndexFileError(folder + " belongs to another user");
    if ((st.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        throw IndexFileError(Reason("cannot make private", folder));
    return folder;
}

void MakePrivateFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        throw IndexFileError(Reason("cannot open", path));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw IndexFileError(Reason("cannot read", path));
    if (!S_ISREG(st.st_mode))
        throw IndexFileError(path + " is not a file");
    if ((st.st_mode & 07777) != 0600 && ::fchmod(fd.get(), 0600) != 0)
        throw IndexFileError(Reason("cannot make private", path));
}

} // namespace findaro
