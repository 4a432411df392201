#pragma once
// Photos of people whose card was opened, kept beside the people index so
// that a card opened again (offline too) shows its photo at once. One small
// database of its own, private to the user, at most a set number of bytes:
// the photos kept longest ago go first.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace findaro {

inline constexpr int64_t kPhotoCacheBytes = 50 * 1024 * 1024;

// The photo cache's file in the program's cache folder (IndexCacheFolder).
// Throws IndexFileError.
std::string PhotoCachePath();

class PhotoCache {
  public:
    // Opens the cache at `path`, creating it private to the user; a file that
    // is no cache of this program's is moved aside to `path` + ".broken" for
    // a new one. Throws IndexFileError when not even that works.
    explicit PhotoCache(std::string path, int64_t maxBytes = kPhotoCacheBytes);
    ~PhotoCache();
    PhotoCache(const PhotoCache&) = delete;
    PhotoCache& operator=(const PhotoCache&) = delete;

    // The photo kept for the person at `dn` (ASCII case aside); an empty one
    // when the directory had none when it was kept; nothing when unknown.
    std::optional<std::string> Find(std::string_view dn) const;
    // Keeps `photo` for `dn` as of `now` (seconds since 1970), replacing an
    // older one, then drops the photos kept longest ago until the whole is
    // within the limit. A photo larger than the limit alone is not kept.
    void Keep(std::string_view dn, std::string_view photo, int64_t now);
    // The bytes of the photos kept.
    int64_t Bytes() const;

  private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    void Open();
    std::string path_;
    int64_t maxBytes_;
    std::unique_ptr<sqlite3, Closer> db_;
};

} // namespace findaro
