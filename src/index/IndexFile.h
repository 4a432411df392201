#pragma once
// Where a people index lives: one file per user, domain and set of
// containers in the user's cache folder, private to the user.

#include "index/IndexFileError.h"

#include <string>
#include <vector>

namespace findaro {

// The index file for `user` in `domain` over `containers` (their order and
// ASCII case do not matter) searched with or without their children. The
// folder is made ready first, as IndexCacheFolder does.
std::string IndexFilePath(const std::string& user, const std::string& domain,
                          const std::vector<std::string>& containers, bool searchChildren);

// The file name alone: the user and domain for a reader of the folder, and a
// stable hash of all four, so that another set of containers or scope is
// another file.
std::string IndexFileName(const std::string& user, const std::string& domain,
                          const std::vector<std::string>& containers, bool searchChildren);

// The program's cache folder ($XDG_CACHE_HOME/findaro, else
// ~/.cache/findaro; %LOCALAPPDATA%\Findaro on Windows), created readable by
// the user alone. One that exists with a wider mode is tightened to the
// user alone; one that is not a folder of the user's own is refused with an
// IndexFileError.
std::string IndexCacheFolder();

// The logged-on user's name as the workstation knows it without the
// network. Throws IndexFileError when it knows none.
std::string LogonUserName();

// Creates `path` readable and writable by the user alone, or makes an
// existing one so, before the database opens it (its journal files take the
// same mode). Throws IndexFileError.
void MakePrivateFile(const std::string& path);

} // namespace findaro
