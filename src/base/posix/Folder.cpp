/*
 * Tests whether a path exists and lists a folder's entry names on POSIX.
 */
#include "base/Folder.h"

#include <dirent.h>
#include <sys/stat.h>

namespace findaro {

bool PathExists(const std::string& path) {
    struct stat st {};
    // lstat, so a dangling symbolic link still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

} // namespace findaro
