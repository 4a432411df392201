#pragma once
// Keeping the people index up to date from the directory: a full load of
// the configured containers (paged), a refresh of what changed since the
// last one (uSNChanged on the same controller), and a reconciliation by
// objectGUID that drops people who are gone. Bound as the user, exactly as
// the live search binds. Each update is one transaction of the store, so a
// failed or stopped one leaves the copy as it was.
#include "directory/SearchRequest.h"
#include "settings/Settings.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TQMLDAP;

namespace findaro {

class PeopleStore;

// The index file for these settings: the user, the domain as the
// workstation knows it without asking the network (so that the copy opens
// off the network too), the containers and the scope. Throws IndexFileError.
std::string IndexFileFor(const TOptionsRec& options);

enum class IndexUpdateKind {
    FullLoad,       // the copy was empty, or came from another controller or database
    Refresh,        // uSNChanged above the highest seen
    Reconciliation, // a full read that also removes who is gone
};

struct IndexUpdateProgress {
    IndexUpdateKind Kind = IndexUpdateKind::FullLoad;
    int64_t PeopleRead = 0; // so far in this update
};

struct IndexUpdateReport {
    IndexUpdateKind Kind = IndexUpdateKind::Refresh;
    bool Ok = false;
    std::string Error;      // why not, for the diagnostics log and the status line
    std::string Controller; // the host asked
    int64_t Changed = 0;    // people added or changed
    int64_t Removed = 0;
    int64_t Count = 0; // people in the copy afterwards
    // What it cost the controller: whether this update connected and bound
    // (else a kept connection served it), the reads it sent (the root
    // entry, the controller's object and each search count one each), and
    // the entries of people that came back.
    bool Connected = false;
    int32_t Reads = 0;
    int64_t EntriesRead = 0;
    // The attributes the reconciliation's sweep of everyone got back, by
    // name, sorted; empty for the other updates.
    std::vector<std::string> SweepAttributes;
};

// A connection to a controller, bound as the user, kept by the one thread
// that runs the updates from one to the next, so that a poll is one read of
// the root entry rather than a connect, a bind and three reads. An update
// that finds it broken drops it and connects afresh.
struct IndexConnection {
    IndexConnection();
    ~IndexConnection();
    IndexConnection(const IndexConnection&) = delete;
    IndexConnection& operator=(const IndexConnection&) = delete;

    bool Kept() const { return Ldap != nullptr; }
    void Close();

    std::unique_ptr<TQMLDAP> Ldap; // bound, referrals off
    std::string Host;
    // The controller's database identity as read over this connection, once:
    // a controller restored from a backup restarts, which ends the connection.
    std::string ServiceName;
    std::string InvocationId;
};

// Seconds between reconciliations.
inline constexpr int64_t kReconcileEvery = 24 * 60 * 60;

// One update of `store` for `options` at `now` (seconds since 1970, UTC):
// a full load when the copy is empty or its controller or that controller's
// invocationId changed, a reconciliation when the last one is kReconcileEvery
// or more ago, else a refresh. A refresh reads people only when the
// controller's highestCommittedUSN passed the copy's; a reconciliation is a
// refresh and a sweep of everyone's objectGUID and uSNChanged alone, which
// removes whom it no longer sees and reads whole whom the copy lacks or
// holds out of date. `progress` is called on this thread as pages
// arrive; `stop` is asked between pages, and true abandons the update (rolled
// back, reported as not Ok). Never throws for a directory or file failure:
// the report says it. A refresh goes to the controller the copy came from
// while it answers, so that its change numbers still apply; the locator's
// choice otherwise. `pageSize` is the entries asked for at a time (at most
// kLargestPage).
IndexUpdateReport UpdateIndex(PeopleStore& store, const TOptionsRec& options, int64_t now,
                              const std::function<void(const IndexUpdateProgress&)>& progress = {},
                              const std::function<bool()>& stop = {},
                              int32_t pageSize = kLargestPage);

// The same over `connection`: a kept one serves while it is to the
// controller the copy came from; one that fails is dropped and the update
// connects afresh, once. Afterwards `connection` holds the update's bound
// connection when it went through, and nothing when it failed.
IndexUpdateReport UpdateIndex(PeopleStore& store, const TOptionsRec& options, int64_t now,
                              IndexConnection& connection,
                              const std::function<void(const IndexUpdateProgress&)>& progress = {},
                              const std::function<bool()>& stop = {},
                              int32_t pageSize = kLargestPage);

} // namespace findaro
