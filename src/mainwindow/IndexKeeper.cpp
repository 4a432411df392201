#include "mainwindow/IndexKeeper.h"

#include "directory/LdapBrowser.h"
#include "index/PeopleQuery.h"
#include "index/PeopleStore.h"
#include "search/ResultsTable.h"
#include "search/TelephoneSpellings.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

namespace {

// The workers still running, those left to finish an update included.
class TRunningWorkers {
  public:
    void Started() {
        std::lock_guard<std::mutex> lock(lock_);
        ++running_;
    }
    void Ended() {
        {
            std::lock_guard<std::mutex> lock(lock_);
            --running_;
        }
        none_.notify_all();
    }
    bool WaitForNone(std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> lock(lock_);
        return none_.wait_for(lock, wait, [this] { return running_ == 0; });
    }

  private:
    std::mutex lock_;
    std::condition_variable none_;
    int running_ = 0;
};

// Never destroyed: a worker left to finish may end after the program's
// statics are gone.
TRunningWorkers& RunningWorkers() {
    static TRunningWorkers* const workers = new TRunningWorkers;
    return *workers;
}

} // namespace

// What the window and the worker share; the worker holds it for as long as
// it runs, which may be longer than the window.
class TIndexKeeperState : public std::enable_shared_from_this<TIndexKeeperState> {
  public:
    using Event = std::function<void(IIndexKeeperHost&)>;

    TIndexKeeperState(QObject& receiver, IIndexKeeperHost& host, const TOptionsRec& options,
                      int64_t intervalSeconds)
        : receiver_(&receiver), host_(&host), options_(options), intervalSeconds_(intervalSeconds) {
    }

    // Any thread. The receiver cannot go while the lock is held, and Qt drops
    // the event if it goes before the event is delivered.
    void Post(Event event) {
        std::lock_guard<std::mutex> lock(lock_);
        if (receiver_ == nullptr)
            return;
        QMetaObject::invokeMethod(
            receiver_,
            [self = shared_from_this(), event = std::move(event)] {
                // Closed in the meantime: Close runs on this thread too.
                if (IIndexKeeperHost* host = self->Host())
                    event(*host);
            },
            Qt::QueuedConnection);
    }

    // Window's thread: nothing more reaches the window, and the worker stops
    // at its next look. True when the worker is between updates, so that it
    // ends at once without asking the directory anything more.
    bool Close() {
        bool idle = false;
        {
            std::lock_guard<std::mutex> lock(lock_);
            receiver_ = nullptr;
            host_ = nullptr;
            stop_ = true;
            idle = !updating_;
        }
        wake_.notify_all();
        return idle;
    }

    // The worker's last step, after it let go of the connection and the store.
    void Ended() {
        {
            std::lock_guard<std::mutex> lock(lock_);
            ended_ = true;
        }
        wake_.notify_all();
    }

    // Whether the worker ended within `wait`.
    bool WaitForEnd(std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> lock(lock_);
        return wake_.wait_for(lock, wait, [this] { return ended_; });
    }

    void SetOptions(const TOptionsRec& options) {
        std::lock_guard<std::mutex> lock(lock_);
        options_ = options;
    }

    void UpdateNow(int64_t clockOffset) {
        {
            std::lock_guard<std::mutex> lock(lock_);
            clockOffset_ = clockOffset;
            updateNow_ = true;
        }
        wake_.notify_all();
    }

    // The worker's thread, for as long as the keeper lives.
    void Run() {
        std::unique_ptr<findaro::PeopleStore> store;
        // The worker's own, from one update to the next: a poll is then one
        // read. Closed with the worker.
        findaro::IndexConnection connection;
        std::mt19937_64 random(std::random_device{}());
        const std::function<bool()> stopped = [this] { return stop_.load(); };
        // The first update waits for the program's start to settle; a
        // window closed meanwhile ends the worker before it asks anything.
        {
            std::unique_lock<std::mutex> lock(lock_);
            wake_.wait_for(lock, std::chrono::seconds(2), [this] { return stop_ || updateNow_; });
        }
        while (!stop_) {
            TOptionsRec options;
            int64_t clockOffset = 0;
            {
                // A keeper closed from here on finds the worker busy and
                // does not wait for it.
                std::lock_guard<std::mutex> lock(lock_);
                if (stop_)
                    break;
                updating_ = true;
                options = options_;
                clockOffset = clockOffset_;
                updateNow_ = false;
            }
            if (!store)
                store = Open(options);
            if (store)
                Update(*store, connection, options, std::time(nullptr) + clockOffset, stopped);
            {
                std::lock_guard<std::mutex> lock(lock_);
                updating_ = false;
            }
            WaitForNextUpdate(options, random);
        }
    }

  private:
    IIndexKeeperHost* Host() {
        std::lock_guard<std::mutex> lock(lock_);
        return host_;
    }

    std::unique_ptr<findaro::PeopleStore> Open(const TOptionsRec& options) {
        try {
            auto store = std::make_unique<findaro::PeopleStore>(findaro::IndexFileFor(options));
            Post([path = store->Path()](IIndexKeeperHost& host) { host.IndexOpened(path); });
            return store;
        } catch (const std::exception& error) {
            Post([reason = std::string(error.what())](IIndexKeeperHost& host) {
                host.IndexFailed(reason);
            });
            return nullptr;
        }
    }

    void Update(findaro::PeopleStore& store, findaro::IndexConnection& connection,
                const TOptionsRec& options, int64_t now, const std::function<bool()>& stopped) {
        findaro::IndexUpdateReport report;
        try {
            report = findaro::UpdateIndex(
                store, options, now, connection,
                [this](const findaro::IndexUpdateProgress& progress) {
                    Post([progress](IIndexKeeperHost& host) { host.IndexProgress(progress); });
                },
                stopped);
        } catch (const std::exception& error) {
            // Only a fault of the program gets here; the worker carries on,
            // on a new connection.
            connection.Close();
            report.Ok = false;
            report.Error = error.what();
        }
        if (!stop_)
            Post([report](IIndexKeeperHost& host) { host.IndexUpdated(report); });
    }

    // Polls carry a random delay of up to a tenth of the interval, so that
    // workstations started together do not ask one controller in step.
    void WaitForNextUpdate(const TOptionsRec& options, std::mt19937_64& random) {
        const int64_t seconds = intervalSeconds_ > 0
                                    ? intervalSeconds_
                                    : std::max<int64_t>(options.IndexRefresh, 1) * 60;
        const int64_t milliseconds = seconds * 1000;
        const auto wait = std::chrono::milliseconds(
            milliseconds + static_cast<int64_t>(random() % (milliseconds / 10 + 1)));
        std::unique_lock<std::mutex> lock(lock_);
        wake_.wait_for(lock, wait, [this] { return stop_ || updateNow_; });
    }

    std::mutex lock_;
    std::condition_variable wake_;
    QObject* receiver_;
    IIndexKeeperHost* host_;
    TOptionsRec options_;
    const int64_t intervalSeconds_;
    int64_t clockOffset_ = 0;
    bool updateNow_ = false;
    bool updating_ = false;
    bool ended_ = false;
    std::atomic<bool> stop_{false};
};

TIndexKeeper::TIndexKeeper(QObject& receiver, IIndexKeeperHost& host, const TOptionsRec& options,
                           int64_t intervalSeconds)
    : state_(std::make_shared<TIndexKeeperState>(receiver, host, options, intervalSeconds)) {
    // Counted before it starts, so that a wait right after this sees it.
    RunningWorkers().Started();
    worker_ = std::thread([state = state_] {
        state->Run();
        state->Ended();
        RunningWorkers().Ended();
    });
}

TIndexKeeper::~TIndexKeeper() {
    // A worker between updates ends at once, and is waited for, so that no
    // thread of ours outlives the window needlessly; one in an update may be
    // waiting on a silent server, and nobody waits for that.
    if (state_->Close() && state_->WaitForEnd(std::chrono::seconds(2)))
        worker_.join();
    else
        worker_.detach();
}

bool TIndexKeeper::WaitForWorkersToEnd(std::chrono::milliseconds wait) {
    return RunningWorkers().WaitForNone(wait);
}

void TIndexKeeper::SetOptions(const TOptionsRec& options) {
    state_->SetOptions(options);
}

void TIndexKeeper::UpdateNowForTests(int64_t clockOffset) {
    state_->UpdateNow(clockOffset);
}

TCopyReader::TCopyReader(const std::string& path)
    : store_(std::make_shared<const findaro::PeopleStore>(path, findaro::PeopleStore::Use::Read)),
      countryCode_(LocalTelephoneCountryCode()) {}

TCopyReader::~TCopyReader() = default;

const std::string& TCopyReader::Path() const {
    return store_->Path();
}

int64_t TCopyReader::LoadedAt() const {
    if (store_->Count() == 0)
        return 0;
    const findaro::IndexMeta meta = store_->Meta();
    // A first load cut off left people but no copy to speak of.
    if (meta.LastFullLoad == 0)
        return 0;
    return std::max<int64_t>({meta.LastFullLoad, meta.LastReconciliation, 1});
}

TCopyReader::Found TCopyReader::Fill(IResultsTable& table, const std::string& typed,
                                     const TOptionsRec& options) const {
    const findaro::PeopleQuery query(
        *store_, findaro::PeopleQueryOptionsFrom(options, options.HideDisabled != 0, countryCode_));
    const findaro::PeopleQueryResult found = query.Run(typed);
    table.ClearRows();
    for (const findaro::IndexedPerson& person : found.People)
        AddResultRow(table, options, person.Dn, [&person](const char* attribute) {
            const std::vector<std::string>& values = person.ValuesOf(attribute);
            return values.empty() ? std::string() : values.front();
        });
    return {static_cast<int32_t>(found.People.size()), found.More};
}

namespace {

// The person as the directory's entry would give them, for the card.
TQMLDObject EntryOf(const findaro::IndexedPerson& person) {
    TQMLDObject entry;
    entry.DN = person.Dn;
    const std::vector<std::string>& attributes = findaro::IndexedAttributes();
    for (size_t i = 0; i < attributes.size() && i < person.Values.size(); ++i) {
        if (person.Values[i].empty())
            continue;
        auto attribute = std::make_unique<TQMLDAttribute>();
        attribute->Name = attributes[i];
        for (const std::string& value : person.Values[i]) {
            auto held = std::make_unique<TQMLDAttributeValue>();
            held->SetValue(value.data(), static_cast<uint32_t>(value.size()));
            attribute->Values.push_back(std::move(held));
        }
        entry.Attributes.push_back(std::move(attribute));
    }
    return entry;
}

std::string FirstOf(const findaro::IndexedPerson& person, const char* attribute) {
    const std::vector<std::string>& values = person.ValuesOf(attribute);
    return values.empty() ? std::string() : values.front();
}

} // namespace

std::optional<TCopyReader::Card> TCopyReader::FindCard(const std::string& dn) const {
    if (dn.empty())
        return std::nullopt;
    const std::optional<findaro::IndexedPerson> person = store_->FindByDn(dn);
    if (!person)
        return std::nullopt;
    Card card{PersonCardFrom(EntryOf(*person)), std::nullopt};
    if (!card.Person.ManagerDN.empty()) {
        // Named as the card's read names a link.
        TLinkedPerson manager{card.Person.ManagerDN, FirstRdnValue(card.Person.ManagerDN), {}};
        if (const auto found = store_->FindByDn(card.Person.ManagerDN)) {
            std::string name = FirstOf(*found, "displayName");
            if (name.empty())
                name = FirstOf(*found, "name");
            if (!name.empty())
                manager.DisplayName = std::move(name);
            manager.Title = FirstOf(*found, "title");
        }
        card.Manager = std::move(manager);
    }
    return card;
}

int64_t IndexRefreshSecondsForTests() {
    const char* value = std::getenv("FINDARO_TEST_INDEX_REFRESH_SECONDS");
    return value ? std::max<int64_t>(std::atoll(value), 0) : 0;
}
