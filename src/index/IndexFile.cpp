/*
 * Builds the per-user name and path of the people index file and measures it on disk.
 * IndexFileName joins user, domain, scope and the container set into one key, hashes it with
 * StableHash and adds readable NamePart pieces; IndexFilePath puts that name in the cache folder.
 */
#include "index/IndexFile.h"

#include "base/AsciiCase.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace findaro {

namespace {

// FNV-1a: the same on every platform and in every release, unlike std::hash.
uint64_t StableHash(const std::string& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// What may stand in a file name on every platform; the rest is the hash's.
std::string NamePart(const std::string& text) {
    std::string out;
    for (char c : LowerAscii(text))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_')
            out += c;
    // Cut to 40 bytes; two long names that share a start still differ by the hash.
    return out.substr(0, 40);
}

} // namespace

std::string IndexFileName(const std::string& user, const std::string& domain,
                          const std::vector<std::string>& containers, bool searchChildren) {
    std::vector<std::string> set;
    for (const std::string& dn : containers)
        set.push_back(LowerAscii(dn));
    // Sorting before unique drops every duplicate, so {"OU=B","ou=a","ou=b"} and {"ou=a","ou=b"}
    // both give ["ou=a","ou=b"] and so the same file.
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    // A separator that no name holds keeps "ab"+"c" apart from "a"+"bc".
    std::string key = LowerAscii(user) + '\0' + LowerAscii(domain) + '\0' +
                      (searchChildren ? "subtree" : "onelevel");
    for (const std::string& dn : set)
        key += '\0' + dn;
    // Sixteen hex digits of the 64-bit hash plus the terminating null.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(StableHash(key)));
    return "people-" + NamePart(user) + "@" + NamePart(domain) + "-" + hash + ".sqlite";
}

uint64_t IndexFileBytes(const std::string& path) {
    uint64_t total = 0;
    // The write-ahead log belongs to the index too. A part that is missing or unreadable sets
    // `error` and adds 0, so an index never made is 0 bytes.
    for (const std::string& part : {path, path + "-wal"}) {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(
            std::filesystem::path(std::u8string(part.begin(), part.end())), error);
        if (!error)
            total += size;
    }
    return total;
}

std::string IndexFilePath(const std::string& user, const std::string& domain,
                          const std::vector<std::string>& containers, bool searchChildren) {
    return IndexCacheFolder() + "/" + IndexFileName(user, domain, containers, searchChildren);
}

} // namespace findaro
