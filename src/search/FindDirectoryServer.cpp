#include "directory/DcLocator.h"
#include "search/SearchRun.h"

std::string FindDirectoryServer(const std::string& domainName) {
    // No name means the workstation's own domain; the locator gets a null
    // pointer then, never an empty string.
    std::string host, dcName;
    LocateDirectoryServer(domainName.empty() ? nullptr : domainName.c_str(), host, dcName);
    return host;
}
