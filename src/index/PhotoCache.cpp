/*
 * Keeps photos in a private SQLite file, keyed by the ASCII-lowercased DN and stamped with the
 * time each was kept. The constructor opens the file. When Open finds the file unusable, the
 * constructor moves it and its WAL companions aside and opens a new one. Open stamps a new file
 * with the cache's application id and schema, and it refuses a file with another id, or with
 * tables but no id. Keep replaces the row and trims the oldest rows inside one transaction; Find
 * and Bytes read the table directly.
 */
#include "index/PhotoCache.h"

#include "base/AsciiCase.h"
#include "index/IndexFile.h"
#include "index/Sqlite.h"

#include <filesystem>
#include <vector>

namespace findaro {

using sqlite::Exec;
using sqlite::Statement;

namespace {

// "FnPh" in the file's header: what tells this cache from another database.
constexpr int64_t kPhotoCacheId = 0x466e5068;

// Builds the path from the UTF-8 bytes as char8_t, so non-ASCII names are not read in the
// platform's narrow encoding.
std::filesystem::path Native(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

} // namespace

std::string PhotoCachePath() {
    return IndexCacheFolder() + "/photos.sqlite";
}

void PhotoCache::Closer::operator()(sqlite3* db) const {
    sqlite3_close(db);
}

PhotoCache::PhotoCache(std::string path, int64_t maxBytes)
    : path_(std::move(path)), maxBytes_(maxBytes) {
    try {
        Open();
    } catch (const IndexFileError&) {
        // Photos are fetched again on the next view: nothing is lost by
        // starting over, but the file is kept for a look.
        db_.reset();
        std::error_code ignored;
        // The empty suffix moves the database itself. Any earlier .broken copy is removed first so
        // the rename has a free target, and the error code keeps a missing file from throwing.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(Native(path_ + ".broken" + suffix), ignored);
            std::filesystem::rename(Native(path_ + suffix), Native(path_ + ".broken" + suffix),
                                    ignored);
        }
        // This call is not guarded, so a second failure leaves the constructor as IndexFileError.
        Open();
    }
}

PhotoCache::~PhotoCache() = default;

void PhotoCache::Open() {
    MakePrivateFile(path_);
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK)
        sqlite::Check(db_.get(), rc, ("cannot open " + path_).c_str());
    // A card's worker and the window may both use it.
    sqlite3_busy_timeout(raw, 5000);
    Exec(raw, "PRAGMA journal_mode = WAL");
    Statement id(raw, "PRAGMA application_id");
    const int64_t application = id.Step() ? id.Int(0) : 0;
    if (application == 0) {
        // An id of zero means either a file just created or a foreign database without an id; only
        // an empty schema is taken as new.
        Statement tables(raw, "SELECT count(*) FROM sqlite_schema");
        if (tables.Step() && tables.Int(0) != 0)
            throw IndexFileError(path_ + " is another program's database");
        Exec(raw, "CREATE TABLE photos(dn TEXT PRIMARY KEY, kept INTEGER NOT NULL, "
                  "photo BLOB NOT NULL);"
                  "CREATE INDEX photos_by_age ON photos(kept);"
                  "PRAGMA application_id = " +
                      std::to_string(kPhotoCacheId));
    } else if (application != kPhotoCacheId) {
        throw IndexFileError(path_ + " is another program's database");
    }
    // Preparing fails when the table or a column is missing, so a file with the right id but
    // another layout throws here and is moved aside.
    Statement check(raw, "SELECT dn, kept, photo FROM photos LIMIT 0");
}

std::optional<std::string> PhotoCache::Find(std::string_view dn) const {
    Statement s(db_.get(), "SELECT photo FROM photos WHERE dn = ?");
    s.Bind(1, LowerAscii(std::string(dn)));
    if (!s.Step())
        return std::nullopt;
    return s.Bytes(0);
}

void PhotoCache::Keep(std::string_view dn, std::string_view photo, int64_t now) {
    sqlite3* db = db_.get();
    Exec(db, "BEGIN IMMEDIATE");
    try {
        Statement del(db, "DELETE FROM photos WHERE dn = ?");
        del.Bind(1, LowerAscii(std::string(dn)));
        del.Step();
        // The old row is already deleted by this test, so an oversized photo also removes the one
        // kept before it.
        if (static_cast<int64_t>(photo.size()) <= maxBytes_) {
            Statement put(db, "INSERT INTO photos(dn, kept, photo) VALUES(?, ?, ?)");
            put.Bind(1, LowerAscii(std::string(dn)));
            put.Bind(2, now);
            put.BindBlob(3, photo);
            put.Step();
        }
        // The oldest go until the rest fits, the one just kept last of all.
        Statement total(db, "SELECT coalesce(sum(length(photo)), 0) FROM photos");
        int64_t bytes = total.Step() ? total.Int(0) : 0;
        std::vector<std::string> drop;
        {
            // Example: with a limit of 100, rows of 40 and 30 plus a new one of 50 make 120. The
            // 40 goes, leaving 80, and the loop stops.
            Statement oldest(db, "SELECT dn, length(photo) FROM photos ORDER BY kept, rowid");
            while (bytes > maxBytes_ && oldest.Step()) {
                drop.push_back(oldest.Bytes(0));
                bytes -= oldest.Int(1);
            }
        }
        Statement remove(db, "DELETE FROM photos WHERE dn = ?");
        for (const std::string& gone : drop) {
            remove.Bind(1, gone);
            remove.Step();
            remove.Reset();
        }
        Exec(db, "COMMIT");
    } catch (...) {
        // Called directly rather than through Exec, so a failing rollback cannot throw over the
        // exception being rethrown.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

int64_t PhotoCache::Bytes() const {
    Statement s(db_.get(), "SELECT coalesce(sum(length(photo)), 0) FROM photos");
    return s.Step() ? s.Int(0) : 0;
}

} // namespace findaro
