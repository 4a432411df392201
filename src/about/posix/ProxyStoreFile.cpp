// The proxy key as a file in the registry editor's export format.
#include "about/ProxySettings.h"
#include "about/ProxyStore.h"
#include "about/posix/RegistryFile.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sys/stat.h>

namespace {
std::string& LocationOverride() {
    static std::string path;
    return path;
}
// Once a run for each file: it is read at every showing of the About box.
void WarnIfOthersCanRead(const std::string& path) {
    static std::set<std::string> warned;
    struct stat st {};
    if (warned.count(path) || ::stat(path.c_str(), &st) != 0 || (st.st_mode & 077) == 0)
        return;
    warned.insert(path);
    std::fprintf(stderr,
                 "findaro: %s holds the proxy password and other users can open it (mode %04o); "
                 "saving the proxy settings again makes it private\n",
                 path.c_str(), static_cast<unsigned>(st.st_mode & 07777));
}

} // namespace

std::string ProxySettingsLocation() {
    if (!LocationOverride().empty())
        return LocationOverride();
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative value is invalid and to be ignored.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    return base + "/Quillmere/ProxySettings.reg";
}

void SetProxySettingsLocation(const std::string& location) {
    LocationOverride() = location;
}

bool ReadProxyStore(const std::function<void(const RegLookup&)>& read) {
    const std::string path = ProxySettingsLocation();
    WarnIfOthersCanRead(path);
    TRegistryKeyFile key;
    if (!key.Open(path, ProxySettingsKey))
        return false;
    read([&key](const char* name) { return key.Value(name); });
    return true;
}

bool WriteProxyStore(const std::vector<std::pair<std::string, RegValue>>& values) {
    // The file is replaced in one step, so no value is left half written.
    return WriteRegistryValues(ProxySettingsLocation(), ProxySettingsKey, values);
}
