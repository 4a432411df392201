#pragma once
// The people index's database: one SQLite file (WAL, so that readers never
// wait for a load) with the people, their full-text tables and what the
// refresh needs to know about the last load. Changes come only through a
// PeopleLoad, one transaction: a load that does not commit leaves the copy
// as it was.

#include "index/IndexedPerson.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

struct sqlite3;

namespace findaro {

// Times are seconds since 1970 (UTC); 0 when it never happened.
struct IndexMeta {
    std::string Controller;   // the domain controller the copy came from
    std::string InvocationId; // that controller's database identity then
    int64_t HighestUsn = 0;   // the highest uSNChanged seen
    int64_t LastFullLoad = 0;
    int64_t LastReconciliation = 0;
    int64_t LastUpdate = 0; // the last update of any kind that went through

    bool operator==(const IndexMeta&) const = default;
};

class PeopleLoad;

class PeopleStore {
  public:
    // Write: opens the index at `path`, creating it (mode 0600) when it is
    // missing. A file that is not an index of this program's, or cannot be
    // read, is moved aside to `path` + ".broken" and a new index started in
    // its place. Throws IndexFileError when not even that works.
    // Read: opens an index that its writer has made, for queries beside it;
    // anything amiss throws IndexFileError and leaves the file to the writer.
    enum class Use { Write, Read };
    explicit PeopleStore(std::string path, Use use = Use::Write);
    ~PeopleStore();
    PeopleStore(const PeopleStore&) = delete;
    PeopleStore& operator=(const PeopleStore&) = delete;

    const std::string& Path() const { return path_; }
    // Where opening moved a broken file to, or empty.
    const std::string& MovedAsideTo() const { return movedAsideTo_; }

    int64_t Count() const;
    IndexMeta Meta() const;
    std::optional<IndexedPerson> Find(const std::string& guid) const;
    // The person at `dn`, spelled as the directory spells it.
    std::optional<IndexedPerson> FindByDn(const std::string& dn) const;
    // Every person's uSNChanged by objectGUID: what an update compares the
    // directory's answer with.
    std::unordered_map<std::string, int64_t> ChangeNumbers() const;

    // One load at a time; the store must outlive it.
    PeopleLoad BeginLoad();

    // For the query, on the same thread as the store.
    sqlite3* Database() const { return db_.get(); }

  private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    void Open();
    void MoveAside();

    std::string path_;
    Use use_;
    std::string movedAsideTo_;
    std::unique_ptr<sqlite3, Closer> db_;
};

class PeopleLoad {
  public:
    PeopleLoad(PeopleLoad&& other) noexcept;
    PeopleLoad& operator=(PeopleLoad&&) = delete;
    // Rolls back what the load did unless it was committed.
    ~PeopleLoad();

    // Adds the person, or replaces the one with the same objectGUID.
    void Put(const IndexedPerson& person);
    // Nothing happens for an objectGUID the index does not hold.
    void Remove(const std::string& guid);
    // Empties the copy, for a full load that starts over.
    void RemoveAll();
    // Gives the people ids in display-name order again when those put since
    // the last ordering (or all of them) are more than a hundredth of the
    // copy, so that a query reads the first names in order and stops; true
    // when it did. Costs about as much as writing the copy anew: called once
    // at the end of an update, never per page. A copy of fewer than `fewest`
    // people is left as it is: sorting every match of a query there takes
    // less than a frame, and the ordering would only lengthen its loads.
    static constexpr int64_t kFewestOrdered = 50000;
    bool OrderIfDue(int64_t fewest = kFewestOrdered);
    void SetMeta(const IndexMeta& meta);
    void Commit();

  private:
    friend class PeopleStore;
    explicit PeopleLoad(sqlite3* db);

    struct Statements; // prepared once for the whole load
    void Finish();
    void RequireOpen() const; // std::logic_error once committed
    int64_t NextId();
    void Renumber();

    sqlite3* db_;
    bool open_ = false;
    std::unique_ptr<Statements> statements_;
    // The id the next person put gets: above every id and above the ordered
    // ones, also when the last of those was removed. 0 until first needed.
    int64_t nextId_ = 0;
};

} // namespace findaro
