#pragma once
// One-off access to a profile file through TProfile, for tests that look at
// a file a save wrote or prepare one key by hand. A file that is missing or
// cannot be read reads as empty.

#include "base/AtomicFile.h"
#include "settings/ProfileFile.h"

#include <cstdint>
#include <string>
#include <vector>

inline TProfile ProfileOfFile(const std::string& path) {
    std::string content;
    if (findaro::ReadWholeFile(path, content) != findaro::FileRead::Ok)
        content.clear();
    return TProfile(content);
}

inline std::string ReadProfileString(const std::string& path, const std::string& section,
                                     const std::string& key, const std::string& def) {
    return ProfileOfFile(path).ReadString(section, key, def);
}

// Decimal, or hexadecimal after "0x", "0X" or "$"; anything else, or a value
// outside 32 bits, gives `def`.
inline int32_t ReadProfileInt(const std::string& path, const std::string& section,
                              const std::string& key, int32_t def) {
    return ProfileOfFile(path).ReadInt(section, key, def);
}

inline std::vector<std::string> ReadProfileKeys(const std::string& path,
                                                const std::string& section) {
    return ProfileOfFile(path).Keys(section);
}

// Reads the file, writes the key as TProfile::Write does and replaces the
// file as a whole, locked against a concurrent save. Returns false when the
// key is refused or the file cannot be read or written; the file is then
// unchanged.
inline bool WriteProfileString(const std::string& path, const std::string& section,
                               const std::string& key, const std::string& value) {
    return findaro::UpdateFile(path, [&](std::string& content) {
        TProfile profile(content);
        if (!profile.Write(section, key, value))
            return false;
        content = profile.Text();
        return true;
    });
}
