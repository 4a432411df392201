#include "index/PeopleStore.h"

#include "index/FoldedText.h"
#include "index/IndexFile.h"
#include "index/PeopleSchema.h"
#include "index/Sqlite.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sqlite3.h>
#include <stdexcept>
#include <utility>

namespace findaro {

using namespace peopleschema;
using sqlite::Exec;
using sqlite::Statement;

namespace {

// "FNDX": marks the file as this program's index.
constexpr int64_t kApplicationId = 0x464E4458;
// Raised whenever the tables change; a file of another layout is started anew.
constexpr int64_t kSchemaVersion = 2;

// A card opens from the copy by the person's DN. Made by the writer on a file
// of an earlier release too, so that such a file need not be loaded anew.
constexpr const char* kPeopleByDn = "CREATE INDEX IF NOT EXISTS people_by_dn ON people(dn);";

std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

std::string Joined(const std::vector<std::string>& values, const char* separator) {
    std::string out;
    for (const std::string& value : values) {
        if (!out.empty())
            out += separator;
        out += value;
    }
    return out;
}

// What the file must record to be read as it is: the kept attributes, which
// follow the result columns and may change between releases.
std::string Layout() {
    return Joined(IndexedAttributes(), ",") + ";" + Joined(WordFields(), ",");
}

void CreateTables(sqlite3* db) {
    std::string people = "CREATE TABLE people(id INTEGER PRIMARY KEY, guid BLOB NOT NULL UNIQUE, "
                         "usn INTEGER NOT NULL, uac INTEGER NOT NULL, dn BLOB NOT NULL, "
                         "sort_key TEXT NOT NULL, exact_keys TEXT NOT NULL";
    for (const std::string& attribute : IndexedAttributes())
        people += ", " + Quoted(attribute) + " BLOB";
    people += ");";
    std::string fields;
    for (const std::string& field : WordFields())
        fields += Quoted(field) + ", ";
    Exec(db, "BEGIN;" + people +
                 "CREATE INDEX people_by_sort_key ON people(sort_key);"
                 "CREATE TABLE meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"
                 // Whole words, without case or accents; the prefix tables
                 // answer the first keystrokes without walking every word.
                 "CREATE VIRTUAL TABLE people_words USING fts5(" +
                 fields +
                 "tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2 3');"
                 // The same fields folded, for a word typed from its middle.
                 "CREATE VIRTUAL TABLE people_inside USING fts5(" +
                 fields +
                 "tokenize = 'trigram');"
                 "CREATE VIRTUAL TABLE people_phone USING fts5(digits, tokenize = 'trigram');"
                 // Who has a name field equal to a whole text, found without
                 // reading everyone whose words match it.
                 "CREATE TABLE people_exact(value_key INTEGER NOT NULL, person INTEGER NOT NULL, "
                 "PRIMARY KEY(value_key, person)) WITHOUT ROWID;"
                 "CREATE INDEX people_exact_by_person ON people_exact(person);" +
                 kPeopleByDn + "INSERT INTO meta VALUES('layout', '" +
                 Layout() + "');" + "PRAGMA application_id = " + std::to_string(kApplicationId) +
                 ";" + "PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";" + "COMMIT;");
}

int64_t PragmaValue(sqlite3* db, const char* pragma) {
    Statement s(db, std::string("PRAGMA ") + pragma);
    return s.Step() ? s.Int(0) : 0;
}

} // namespace

void PeopleStore::Closer::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

PeopleStore::PeopleStore(std::string path, Use use) : path_(std::move(path)), use_(use) {
    if (use_ == Use::Read) {
        Open();
        return;
    }
    try {
        Open();
    } catch (const IndexFileError&) {
        db_.reset();
        MoveAside();
        Open();
    }
}

PeopleStore::~PeopleStore() = default;

void PeopleStore::Open() {
    const bool writer = use_ == Use::Write;
    if (writer)
        MakePrivateFile(path_);
    sqlite3* raw = nullptr;
    // A reader opens read-write all the same: WAL readers share its index file.
    const int rc = sqlite3_open_v2(
        path_.c_str(), &raw, SQLITE_OPEN_READWRITE | (writer ? SQLITE_OPEN_CREATE : 0), nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK)
        sqlite::Check(db_.get(), rc, ("cannot open " + path_).c_str());
    sqlite3_extended_result_codes(raw, 1);
    // A load on the worker holds the write lock for a while; the window only
    // reads and never waits in WAL mode.
    sqlite3_busy_timeout(raw, 5000);

    // The first read of the file: a file that is no database fails here.
    Exec(raw, "PRAGMA journal_mode = WAL");
    // WAL needs a sync only at checkpoints; a lost last load is loaded again.
    Exec(raw, "PRAGMA synchronous = NORMAL");
    // Ranking walks every match of a short prefix, and a first load builds
    // the full-text tables: with the default 2 MB page cache most of that
    // goes to the file. Grown only as used.
    Exec(raw, "PRAGMA cache_size = -32768");
    const int64_t application = PragmaValue(raw, "application_id");
    const int64_t version = PragmaValue(raw, "user_version");
    if (application == 0 && version == 0) {
        Statement tables(raw, "SELECT count(*) FROM sqlite_schema");
        if (tables.Step() && tables.Int(0) != 0)
            throw IndexFileError(path_ + " is another program's database");
        if (!writer)
            throw IndexFileError(path_ + " holds no index yet");
        CreateTables(raw);
        return;
    }
    if (application != kApplicationId)
        throw IndexFileError(path_ + " is another program's database");
    Statement layout(raw, "SELECT value FROM meta WHERE key = 'layout'");
    if (version != kSchemaVersion || !layout.Step() || layout.Bytes(0) != Layout())
        throw IndexFileError(path_ + " is an index of another layout");
    // Best effort: without it a card's lookup walks the table, and a copy
    // that reads well is not started anew for that.
    if (writer)
        sqlite3_exec(raw, kPeopleByDn, nullptr, nullptr, nullptr);
}

void PeopleStore::MoveAside() {
    // The write-ahead log and its index go with the file: left behind, they
    // would be read into the new one.
    const std::string aside = path_ + ".broken";
    // Paths are UTF-8; std::filesystem takes them as such on every system.
    auto native = [](const std::string& utf8) {
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
    };
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code ignored;
        std::filesystem::remove(native(aside + suffix), ignored);
        std::filesystem::rename(native(path_ + suffix), native(aside + suffix), ignored);
    }
    movedAsideTo_ = aside;
}

int64_t PeopleStore::Count() const {
    Statement s(db_.get(), "SELECT count(*) FROM people");
    return s.Step() ? s.Int(0) : 0;
}

IndexMeta PeopleStore::Meta() const {
    IndexMeta meta;
    Statement s(db_.get(), "SELECT key, value FROM meta");
    while (s.Step()) {
        const std::string key = s.Bytes(0);
        if (key == "controller")
            meta.Controller = s.Bytes(1);
        else if (key == "invocation_id")
            meta.InvocationId = s.Bytes(1);
        else if (key == "highest_usn")
            meta.HighestUsn = s.Int(1);
        else if (key == "last_full_load")
            meta.LastFullLoad = s.Int(1);
        else if (key == "last_reconciliation")
            meta.LastReconciliation = s.Int(1);
        else if (key == "last_update")
            meta.LastUpdate = s.Int(1);
    }
    return meta;
}

namespace {

// The person whose `column` (guid or dn: each names one person) holds `value`.
std::optional<IndexedPerson> FindOne(sqlite3* db, const char* column, const std::string& value) {
    Statement s(db, "SELECT " + PersonColumns("people") + " FROM people WHERE " + column + " = ?");
    s.BindBlob(1, value);
    if (!s.Step())
        return std::nullopt;
    return PersonFromRow(s, 0);
}

} // namespace

std::optional<IndexedPerson> PeopleStore::Find(const std::string& guid) const {
    return FindOne(db_.get(), "guid", guid);
}

std::optional<IndexedPerson> PeopleStore::FindByDn(const std::string& dn) const {
    return FindOne(db_.get(), "dn", dn);
}

std::unordered_map<std::string, int64_t> PeopleStore::ChangeNumbers() const {
    std::unordered_map<std::string, int64_t> numbers;
    Statement s(db_.get(), "SELECT guid, usn FROM people");
    while (s.Step())
        numbers.emplace(s.Bytes(0), s.Int(1));
    return numbers;
}

PeopleLoad PeopleStore::BeginLoad() {
    return PeopleLoad(db_.get());
}

struct PeopleLoad::Statements {
    explicit Statements(sqlite3* db)
        : FindId(db, "SELECT id FROM people WHERE guid = ?"),
          DeletePerson(db, "DELETE FROM people WHERE id = ?"),
          DeleteWords(db, "DELETE FROM people_words WHERE rowid = ?"),
          DeleteInside(db, "DELETE FROM people_inside WHERE rowid = ?"),
          DeletePhone(db, "DELETE FROM people_phone WHERE rowid = ?"),
          DeleteExact(db, "DELETE FROM people_exact WHERE person = ?"),

          InsertPerson(db, InsertPersonSql()), InsertWords(db, InsertFieldsSql("people_words")),
          InsertInside(db, InsertFieldsSql("people_inside")),
          InsertPhone(db, "INSERT INTO people_phone(rowid, digits) VALUES(?, ?)"),
          SetMeta(db, "INSERT OR REPLACE INTO meta VALUES(?, ?)") {}

    static std::string InsertPersonSql() {
        std::string sql = "INSERT INTO people(id, guid, usn, uac, dn, sort_key, exact_keys";
        std::string marks = "?, ?, ?, ?, ?, ?, ?";
        for (const std::string& attribute : IndexedAttributes()) {
            sql += ", " + Quoted(attribute);
            marks += ", ?";
        }
        return sql + ") VALUES(" + marks + ")";
    }
    static std::string InsertFieldsSql(const std::string& table) {
        std::string sql = "INSERT INTO " + table + "(rowid";
        std::string marks = "?";
        for (const std::string& field : WordFields()) {
            sql += ", " + Quoted(field);
            marks += ", ?";
        }
        return sql + ") VALUES(" + marks + ")";
    }

    Statement FindId, DeletePerson, DeleteWords, DeleteInside, DeletePhone, DeleteExact;
    Statement InsertPerson, InsertWords, InsertInside, InsertPhone, SetMeta;
};

PeopleLoad::PeopleLoad(sqlite3* db) : db_(db) {
    // Taken now, so that a second writer waits here, not half-way through.
    Exec(db_, "BEGIN IMMEDIATE");
    open_ = true;
    try {
        statements_ = std::make_unique<Statements>(db_);
    } catch (...) {
        Finish();
        throw;
    }
}

PeopleLoad::PeopleLoad(PeopleLoad&& other) noexcept
    : db_(other.db_), open_(std::exchange(other.open_, false)),
      statements_(std::move(other.statements_)), nextId_(other.nextId_) {}

PeopleLoad::~PeopleLoad() {
    Finish();
}

void PeopleLoad::Finish() {
    // The statements go first: a rollback with a statement still running
    // could leave the transaction open.
    statements_.reset();
    if (open_)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    open_ = false;
}

void PeopleLoad::RequireOpen() const {
    if (!open_)
        throw std::logic_error("the load of the people index is over");
}

void PeopleLoad::Remove(const std::string& guid) {
    RequireOpen();
    Statements& s = *statements_;
    s.FindId.BindBlob(1, guid);
    const bool found = s.FindId.Step();
    const int64_t id = found ? s.FindId.Int(0) : 0;
    s.FindId.Reset();
    if (!found)
        return;
    for (Statement* del :
         {&s.DeletePerson, &s.DeleteWords, &s.DeleteInside, &s.DeletePhone, &s.DeleteExact}) {
        del->Bind(1, id);
        del->Step();
        del->Reset();
    }
}

void PeopleLoad::Put(const IndexedPerson& person) {
    Remove(person.Guid);
    Statements& s = *statements_;
    const auto& fields = WordFields();

    auto first = [&person](const char* attribute) {
        const auto& values = person.ValuesOf(attribute);
        return values.empty() ? std::string() : values.front();
    };
    std::string sortName = first("displayName");
    if (sortName.empty())
        sortName = first("name");
    if (sortName.empty())
        sortName = first("sAMAccountName");
    // "\n<field>:<folded value>\n" for each value of each name field: the
    // query finds a typed text equal to a whole value with one instr().
    std::string exactKeys = "\n";
    for (size_t k = 0; k < fields.size(); ++k)
        for (const std::string& value : person.ValuesOf(fields[k]))
            exactKeys += std::to_string(k) + ":" + FoldText(value) + "\n";

    // Above the ordered ids: a changed sort key must not land among them.
    const int64_t id = NextId();
    Statement& insert = s.InsertPerson;
    insert.Bind(1, id);
    insert.BindBlob(2, person.Guid);
    insert.Bind(3, person.UsnChanged);
    insert.Bind(4, static_cast<int64_t>(person.UserAccountControl));
    insert.BindBlob(5, person.Dn);
    insert.Bind(6, FoldText(sortName));
    insert.Bind(7, exactKeys);
    for (size_t i = 0; i < IndexedAttributes().size(); ++i)
        insert.BindBlob(
            8 + static_cast<int>(i),
            EncodeValues(i < person.Values.size() ? person.Values[i] : std::vector<std::string>()));
    insert.Step();
    insert.Reset();
    ++nextId_;

    s.InsertWords.Bind(1, id);
    s.InsertInside.Bind(1, id);
    for (size_t k = 0; k < fields.size(); ++k) {
        const auto& values = person.ValuesOf(fields[k]);
        std::vector<std::string> folded;
        for (const std::string& value : values)
            folded.push_back(FoldText(value));
        // Values side by side: a typed word never holds a blank, so it never
        // runs from one value into the next.
        s.InsertWords.Bind(2 + static_cast<int>(k), Joined(values, " "));
        s.InsertInside.Bind(2 + static_cast<int>(k), Joined(folded, " "));
    }
    s.InsertWords.Step();
    s.InsertWords.Reset();
    s.InsertInside.Step();
    s.InsertInside.Reset();

    // Every number's digits, and those of the forms it is dialled in
    // ("+49 (0)30 ..." is dialled without its 0), so that a number typed as
    // dialled finds the one the directory writes otherwise.
    std::vector<std::string> digits;
    for (const std::string& number : person.ValuesOf(kPhoneField)) {
        std::vector<std::string> forms = NumberDigitForms(number, DigitFormsFor::Storing);
        if (forms.empty()) // not a number alone ("7101 ext. 2"): its digits as they stand
            forms.push_back(PhoneDigits(number));
        for (std::string& form : forms)
            digits.push_back(std::move(form));
    }
    s.InsertPhone.Bind(1, id);
    s.InsertPhone.Bind(2, Joined(digits, " "));
    s.InsertPhone.Step();
    s.InsertPhone.Reset();
}

void PeopleLoad::RemoveAll() {
    RequireOpen();
    Exec(db_, "DELETE FROM people; DELETE FROM people_words; DELETE FROM people_inside;"
              "DELETE FROM people_phone; DELETE FROM people_exact; DELETE FROM meta WHERE key = '" +
                  std::string(kOrderedUpToKey) + "';");
    nextId_ = 1;
}

int64_t PeopleLoad::NextId() {
    if (nextId_ == 0) {
        Statement s(db_, "SELECT max(coalesce((SELECT max(id) FROM people), 0), ?) + 1");
        s.Bind(1, OrderedUpTo(db_));
        nextId_ = s.Step() ? s.Int(0) : 1;
    }
    return nextId_;
}

bool PeopleLoad::OrderIfDue(int64_t fewest) {
    RequireOpen();
    const int64_t ordered = OrderedUpTo(db_);
    int64_t total = 0, unordered = 0;
    {
        Statement all(db_, "SELECT count(*) FROM people");
        Statement added(db_, "SELECT count(*) FROM people WHERE id > ?");
        added.Bind(1, ordered);
        total = all.Step() ? all.Int(0) : 0;
        unordered = added.Step() ? added.Int(0) : 0;
    }
    if (total < fewest || unordered == 0 || (ordered > 0 && unordered * 100 <= total))
        return false;
    Renumber();
    return true;
}

void PeopleLoad::Renumber() {
    // The load's statements hold the tables open; they are made again.
    statements_.reset();
    Exec(db_, "DROP TABLE IF EXISTS temp.renumbered;"
              "CREATE TEMP TABLE renumbered(new INTEGER PRIMARY KEY, old INTEGER NOT NULL);"
              "INSERT INTO temp.renumbered(old) SELECT id FROM people ORDER BY sort_key, id;");
    // Each table is written anew in the new order, rows appended in id order
    // (cheaper for the full-text tables than moving ids one by one). The rows
    // wait in a temporary table meanwhile, so that the new table takes the
    // pages the old one gave back instead of growing the file. Its own
    // definition and indexes are read back, so whatever they hold stays.
    const std::pair<const char*, const char*> tables[] = {{"people", "id"},
                                                          {"people_words", "rowid"},
                                                          {"people_inside", "rowid"},
                                                          {"people_phone", "rowid"}};
    for (const auto& [table, key] : tables) {
        std::string create, columns, values;
        std::vector<std::string> indexes;
        {
            Statement definition(db_, "SELECT sql FROM sqlite_schema WHERE name = ?");
            definition.Bind(1, std::string_view(table));
            if (!definition.Step())
                throw IndexFileError(std::string("the people index lacks its table ") + table);
            create = definition.Bytes(0);
            Statement indexed(db_, "SELECT sql FROM sqlite_schema WHERE type = 'index' AND "
                                   "tbl_name = ? AND sql IS NOT NULL");
            indexed.Bind(1, std::string_view(table));
            while (indexed.Step())
                indexes.push_back(indexed.Bytes(0));
            Statement info(db_, std::string("PRAGMA table_info(") + table + ")");
            while (info.Step())
                if (info.Bytes(1) != key) {
                    columns += ", " + Quoted(info.Bytes(1));
                    values += ", t." + Quoted(info.Bytes(1));
                }
        }
        Exec(db_, std::string("DROP TABLE IF EXISTS temp.ordered_rows;"
                              "CREATE TEMP TABLE ordered_rows AS SELECT r.new AS ordered_id") +
                      values + " FROM temp.renumbered r JOIN main." + table + " t ON t." + key +
                      " = r.old ORDER BY r.new;" + "DROP TABLE main." + table + ";" + create + ";");
        Exec(db_, std::string("INSERT INTO main.") + table + "(" + key + columns +
                      ") SELECT ordered_id" + columns +
                      " FROM temp.ordered_rows ORDER BY rowid; DROP TABLE temp.ordered_rows;");
        for (const std::string& index : indexes)
            Exec(db_, index);
    }
    // The exact values are kept for the ordered people alone (those put
    // since are few and tested one by one): made anew from their exact
    // keys, in key order, with the index by person built once at the end.
    Exec(db_, "DROP INDEX people_exact_by_person; DELETE FROM people_exact;");
    {
        std::vector<std::pair<int64_t, int64_t>> exact;
        Statement people(db_, "SELECT id, exact_keys FROM people");
        while (people.Step()) {
            const int64_t id = people.Int(0);
            const std::string keys = people.Bytes(1);
            // "\n<field>:<folded value>\n…"; a folded value holds no line break.
            for (size_t at = 1, end; at < keys.size(); at = end + 1) {
                end = keys.find('\n', at);
                if (end == std::string::npos)
                    end = keys.size();
                const size_t colon = keys.find(':', at);
                if (colon == std::string::npos || colon > end || colon == at)
                    continue;
                size_t field = 0;
                for (size_t i = at; i < colon && field != SIZE_MAX; ++i)
                    field = keys[i] >= '0' && keys[i] <= '9' && colon - at < 4
                                ? field * 10 + static_cast<size_t>(keys[i] - '0')
                                : SIZE_MAX;
                if (field != SIZE_MAX)
                    exact.emplace_back(
                        ExactValueKey(field, keys.substr(colon + 1, end - colon - 1)), id);
            }
        }
        std::sort(exact.begin(), exact.end());
        Statement insert(db_, "INSERT OR IGNORE INTO people_exact(value_key, person) VALUES(?, ?)");
        for (const auto& [key, id] : exact) {
            insert.Bind(1, key);
            insert.Bind(2, id);
            insert.Step();
            insert.Reset();
        }
    }
    Exec(db_, "CREATE INDEX people_exact_by_person ON people_exact(person);");
    {
        Statement total(db_, "SELECT count(*) FROM temp.renumbered");
        nextId_ = (total.Step() ? total.Int(0) : 0) + 1;
    }
    Exec(db_, "DROP TABLE temp.renumbered");
    statements_ = std::make_unique<Statements>(db_);
    Statement& meta = statements_->SetMeta;
    meta.Bind(1, std::string_view(kOrderedUpToKey));
    meta.Bind(2, nextId_ - 1);
    meta.Step();
    meta.Reset();
}

void PeopleLoad::SetMeta(const IndexMeta& meta) {
    RequireOpen();
    Statement& s = statements_->SetMeta;
    auto put = [&s](const char* key, auto value) {
        s.Bind(1, std::string_view(key));
        s.Bind(2, value);
        s.Step();
        s.Reset();
    };
    put("controller", std::string_view(meta.Controller));
    put("invocation_id", std::string_view(meta.InvocationId));
    put("highest_usn", meta.HighestUsn);
    put("last_full_load", meta.LastFullLoad);
    put("last_reconciliation", meta.LastReconciliation);
    put("last_update", meta.LastUpdate);
}

void PeopleLoad::Commit() {
    RequireOpen();
    statements_.reset();
    Exec(db_, "COMMIT");
    open_ = false;
    // A first load passes through the write-ahead log whole (about 1 kB a
    // person); copy it into the file now and give the space back, rather
    // than keep a second copy beside it for the rest of the run. Best
    // effort: a reader still on the old copy defers it to the next load.
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

} // namespace findaro
