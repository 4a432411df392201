/*
 * Wraps SQLite's exec and prepared statements so that every failing result code throws
 * IndexFileError with SQLite's message. A statement is prepared and bound by 1-based position. It
 * is stepped until Step returns false and finalized by the destructor; Reset lets it be bound and
 * run again.
 */
#pragma once
// Owners of SQLite's handles and the few calls the index makes, each failure
// thrown as an IndexFileError with SQLite's own reason.

#include "index/IndexFileError.h"

#include <cstdint>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace findaro::sqlite {

// ROW and DONE count as success because Step passes them through here. The reason comes from the
// handle when there is one, and otherwise from the code alone.
inline void Check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw IndexFileError(std::string(what) + ": " +
                             (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

// sqlite3_exec runs every statement in `sql`, which the schema creation relies on.
inline void Exec(sqlite3* db, const std::string& sql) {
    Check(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), "the people index");
}

class Statement {
  public:
    // Only the first statement of `sql` is compiled, and the handle is borrowed, not owned.
    Statement(sqlite3* db, const std::string& sql) : db_(db) {
        Check(db,
              sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr),
              "the people index");
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt_); }

    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string such as a lowercased DN
    // may be destroyed right after.
    void Bind(int at, std::string_view text) {
        Check(db_,
              sqlite3_bind_text(stmt_, at, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT),
              "the people index");
    }
    void BindBlob(int at, std::string_view bytes) {
        Check(db_,
              sqlite3_bind_blob(stmt_, at, bytes.data(), static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT),
              "the people index");
    }
    void Bind(int at, int64_t value) {
        Check(db_, sqlite3_bind_int64(stmt_, at, value), "the people index");
    }
    // True while there is a row to read.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        Check(db_, rc, "the people index");
        return rc == SQLITE_ROW;
    }
    void Reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    // A NULL column and a zero-length blob both give a null pointer, so both read as an empty
    // string.
    std::string Bytes(int column) const {
        const void* data = sqlite3_column_blob(stmt_, column);
        const int size = sqlite3_column_bytes(stmt_, column);
        return data ? std::string(static_cast<const char*>(data), size) : std::string();
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace findaro::sqlite
