#pragma once
// The people index kept fresh beside the window: a worker thread owns the
// writing store, updates it at once and then every IndexRefresh minutes, and
// tells the window on the window's own thread. The window reads the same
// file through a store of its own.

#include "card/CardRead.h"
#include "index/IndexUpdate.h"
#include "settings/Settings.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class IResultsTable;
class QObject;
class TIndexKeeperState;
namespace findaro {
class PeopleStore;
}

// What the window hears of the index, on its own thread.
class IIndexKeeperHost {
  public:
    virtual ~IIndexKeeperHost() = default;
    // The store is open at `path` with its tables in place: a reader may open it.
    virtual void IndexOpened(const std::string& path) = 0;
    virtual void IndexProgress(const findaro::IndexUpdateProgress& progress) = 0;
    // An update ended; a failed one is tried again at the next interval.
    virtual void IndexUpdated(const findaro::IndexUpdateReport& report) = 0;
    // The index file could not be opened; tried again at the next interval.
    virtual void IndexFailed(const std::string& reason) = 0;
};

class TIndexKeeper {
  public:
    // The worker keeps the file IndexFileFor(options) names for its whole
    // life: another file means another keeper. `intervalSeconds` above 0
    // replaces IndexRefresh (tests only).
    TIndexKeeper(QObject& receiver, IIndexKeeperHost& host, const TOptionsRec& options,
                 int64_t intervalSeconds = 0);
    // Stops the worker, and waits (briefly) only for one between updates: an
    // update waiting on a silent server ends on its own, rolled back, and
    // tells nobody.
    ~TIndexKeeper();
    TIndexKeeper(const TIndexKeeper&) = delete;
    TIndexKeeper& operator=(const TIndexKeeper&) = delete;

    // Settings that keep the file (the interval, the fields), from the next update on.
    void SetOptions(const TOptionsRec& options);

    // Tests only: an update now, with the worker's clock `clockOffset`
    // seconds ahead from now on (a day ahead brings the reconciliation).
    void UpdateNowForTests(int64_t clockOffset);

    // Waits up to `wait` until no worker runs, also those of keepers already
    // gone that were left to finish an update; false when one still runs.
    // For a test program's end: a thread still running then stalls the
    // leak check.
    static bool WaitForWorkersToEnd(std::chrono::milliseconds wait);

  private:
    std::shared_ptr<TIndexKeeperState> state_;
    std::thread worker_;
};

// The window's own connection to the copy the keeper writes; in WAL mode it
// never waits for the worker.
class TCopyReader {
  public:
    // Throws std::runtime_error (an IndexFileError) with the reason.
    explicit TCopyReader(const std::string& path);
    ~TCopyReader();
    TCopyReader(const TCopyReader&) = delete;
    TCopyReader& operator=(const TCopyReader&) = delete;

    const std::string& Path() const;
    // When the copy was last loaded or reconciled (seconds since 1970), or
    // 0 while it holds no one.
    int64_t LoadedAt() const;

    struct Found {
        int32_t Rows = 0;
        bool More = false; // MaxResults cut the list
    };
    // Empties `table` and adds a row for each person of the copy who
    // matches `typed` under `options` (ticked fields, search type,
    // MaxResults, HideDisabled), in the copy's order of relevance. Throws
    // std::runtime_error when the file cannot be read.
    Found Fill(IResultsTable& table, const std::string& typed, const TOptionsRec& options) const;

    // A person's card as the copy holds it, with the manager's name and
    // title when the copy holds the manager too.
    struct Card {
        TPersonCard Person;
        std::optional<TLinkedPerson> Manager;
    };
    // The card of the person at `dn`, or nothing when the copy does not
    // hold them. Throws std::runtime_error when the file cannot be read.
    std::optional<Card> FindCard(const std::string& dn) const;

  private:
    // Shared, so that a build without the index never needs its destructor.
    std::shared_ptr<const findaro::PeopleStore> store_;
    // The user's telephone locale, read once: typing must not read it again.
    std::string countryCode_;
};

// The interval the tests set in FINDARO_TEST_INDEX_REFRESH_SECONDS, or 0.
int64_t IndexRefreshSecondsForTests();
