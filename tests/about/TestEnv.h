#pragma once
// What the test domain's harness exports, and whole-file reads of its logs.

#ifdef _WIN32
#include "base/windows/WindowsHeader.h"
#endif

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Wine's Schannel leaves the server's certificate unchecked where Windows
// checks it (curl asks Schannel to validate against the system's store), so
// a refused certificate can only be shown on Windows itself.
inline bool SchannelLeavesCertificatesUnchecked() {
#ifdef _WIN32
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
