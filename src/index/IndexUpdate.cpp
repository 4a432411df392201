#include "index/IndexUpdate.h"

#include "base/AsciiCase.h"
#include "directory/DcLocator.h"
#include "directory/LdapBrowser.h"
#include "directory/LdapConnection.h"
#include "index/IndexFile.h"
#include "index/PeopleStore.h"
#include "search/FailureStatus.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

namespace findaro {

namespace {

// The live search's own filter without its terms: the copy holds whom some
// typed text could find, and no one else.
constexpr const char* kPeopleFilter = "(objectClass=user)";
// Root entry and controller object reads are small; the search run's
// browser allows the same.
constexpr int32_t kSmallReadSeconds = 5;

// The domain the workstation is in, or the one the settings name, as the
// locator would ask DNS for it; empty when the workstation knows none.
std::string KnownDomain(const std::string& domainName) {
    std::vector<std::string> domains;
    DomainsToQuery(domainName.empty() ? nullptr : domainName.c_str(), ResolverSearchList(),
                   domains);
    return domains.empty() ? std::string() : domains.front();
}

std::string Bytes(const TQMLDAttributeValue& value) {
    return value.Data && value.Size > 0 ? std::string(value.Data.get(), value.Size - 1)
                                        : std::string();
}

std::string FirstBytes(const TQMLDObject& entry, const char* attribute) {
    const TQMLDAttribute* found = entry.FindAttribute(attribute);
    return found && !found->Values.empty() ? Bytes(*found->Values.front()) : std::string();
}

// A directory integer; 0 for anything that is not one.
int64_t Number(const std::string& text) {
    long long value = 0;
    return std::sscanf(text.c_str(), "%lld", &value) == 1 ? value : 0;
}

// A GUID's 16 bytes as Windows writes them (the first three fields little
// endian), for the status and a stable comparison.
std::string GuidText(const std::string& bytes) {
    if (bytes.size() != 16)
        return {};
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[3],
                  b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

// Bytes as an RFC 4515 filter value: every one escaped, as binary values
// such as objectGUID need.
std::string EscapedBytes(const std::string& bytes) {
    std::string escaped;
    char hex[4];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "\\%02x", b);
        escaped += hex;
    }
    return escaped;
}

std::optional<IndexedPerson> PersonOf(const TQMLDObject& entry) {
    IndexedPerson person;
    person.Guid = FirstBytes(entry, "objectGUID");
    // Without its identity a person could be neither replaced nor removed.
    if (person.Guid.empty())
        return std::nullopt;
    person.UsnChanged = Number(FirstBytes(entry, "uSNChanged"));
    person.UserAccountControl =
        static_cast<uint32_t>(Number(FirstBytes(entry, "userAccountControl")));
    person.Dn = entry.DN;
    for (const auto& attribute : entry.Attributes) {
        const int at = IndexedAttributePosition(attribute->Name);
        if (at < 0)
            continue;
        std::vector<std::string>& values = person.Values[at];
        for (const auto& value : attribute->Values)
            values.push_back(Bytes(*value));
    }
    return person;
}

std::vector<std::string> RequestedAttributes() {
    std::vector<std::string> names = IndexedAttributes();
    for (const char* extra : {"objectGUID", "uSNChanged", "userAccountControl"})
        names.emplace_back(extra);
    return names;
}

std::string ReadFailure(const std::string& what, int32_t code) {
    return "cannot read " + what + ": " + LdapResultText(code) + " (" + std::to_string(code) + ")";
}

using Page = std::vector<std::unique_ptr<TQMLDObject>>;

// Pages from the directory's reader to the copy's writer: at most two
// waiting, so that memory stays within a few pages however fast the
// server is.
class PageQueue {
  public:
    // False once the writer wants no more.
    bool Push(Page page) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return pages_.size() < kWaiting || stopped_; });
        if (stopped_)
            return false;
        pages_.push_back(std::move(page));
        changed_.notify_all();
        return true;
    }
    // The next page, or none once the reader finished and all were taken.
    std::optional<Page> Pop() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !pages_.empty() || finished_; });
        if (pages_.empty())
            return std::nullopt;
        Page page = std::move(pages_.front());
        pages_.pop_front();
        changed_.notify_all();
        return page;
    }
    void Finish() { Set(finished_); }
    void Stop() { Set(stopped_); }

  private:
    static constexpr size_t kWaiting = 2;
    void Set(bool& flag) {
        std::lock_guard<std::mutex> lock(mutex_);
        flag = true;
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Page> pages_;
    bool finished_ = false;
    bool stopped_ = false;
};

// What the controller says of itself before a read.
struct ControllerState {
    std::string InvocationId;
    int64_t HighestCommittedUsn = 0;
    std::string NamingContext;
};

// One update, with its connection and the copy's state when it began.
class Update {
  public:
    Update(PeopleStore& store, const TOptionsRec& options, int64_t now, IndexConnection& connection,
           const std::function<void(const IndexUpdateProgress&)>& progress,
           const std::function<bool()>& stop, int32_t pageSize)
        : store_(store), options_(options), now_(now), progress_(progress), stop_(stop),
          pageSize_(pageSize), meta_(store.Meta()), connection_(connection) {}

    // False with the report's Error set when the update did not happen.
    bool Apply();
    IndexUpdateReport& Report() { return report_; }
    // Whether a connection kept from an earlier update served this one.
    bool UsedKeptConnection() const { return usedKept_; }

  private:
    // Called for each entry of a read, on the updating thread.
    using EntryTaker = std::function<void(const TQMLDObject&)>;

    bool Connect();
    bool ReadController(ControllerState& state);
    bool ReadContainer(const std::string& container, const std::string& filter,
                       const std::vector<std::string>& attributes, std::optional<PeopleLoad>& load,
                       const EntryTaker& take);
    // The reconciliation's pass over everyone's identity, after the refresh
    // pass has brought `inCopy` up to date.
    bool Sweep(const std::vector<std::string>& containers, std::optional<PeopleLoad>& load,
               const std::unordered_map<std::string, int64_t>& inCopy,
               std::unordered_set<std::string>& seen, const EntryTaker& takePerson);
    bool Fail(std::string why) {
        report_.Error = std::move(why);
        return false;
    }
    bool Stopped() const { return stop_ && stop_(); }

    PeopleStore& store_;
    const TOptionsRec& options_;
    int64_t now_;
    const std::function<void(const IndexUpdateProgress&)>& progress_;
    const std::function<bool()>& stop_;
    int32_t pageSize_;
    IndexMeta meta_;
    IndexUpdateReport report_;
    IndexUpdateProgress progressSoFar_;
    int64_t highestSeen_ = 0;
    bool firstLoad_ = false;
    IndexConnection& connection_;
    bool usedKept_ = false;
    std::string host_;
};

bool Update::Connect() {
    IndexConnection& kept = connection_;
    // A kept connection serves while it is to the controller whose change
    // numbers the copy holds (another program may have loaded the file
    // from another controller meanwhile).
    if (kept.Kept() &&
        (meta_.Controller.empty() || EqualsAsciiNoCase(kept.Host, meta_.Controller))) {
        usedKept_ = true;
        host_ = kept.Host;
        report_.Controller = host_;
        return true;
    }
    kept.Close();
    report_.Connected = true;
    // A refresh needs the controller whose change numbers the copy holds;
    // the locator may well pick another of the domain's.
    if (!meta_.Controller.empty() && report_.Kind != IndexUpdateKind::FullLoad) {
        auto recorded = std::make_unique<TQMLDAP>();
        if (recorded->Connect(meta_.Controller) == 0) {
            kept.Ldap = std::move(recorded);
            host_ = meta_.Controller;
        }
    }
    if (!kept.Ldap) {
        std::string dcName;
        LocateDirectoryServer(options_.DomainName.empty() ? nullptr : options_.DomainName.c_str(),
                              host_, dcName);
        if (host_.empty())
            return Fail(NoServerStatus(options_.DomainName));
        kept.Ldap = std::make_unique<TQMLDAP>();
        if (kept.Ldap->Connect(host_) != 0)
            return Fail(ConnectFailedStatus(host_));
    }
    kept.Host = host_;
    report_.Controller = host_;
    TQMLDAP& ldap = *kept.Ldap;
    if (const int32_t bound = ldap.Bind(); bound != 0)
        return Fail(ldap.BindTimedOut()
                        ? BindTimedOutStatus(TLdapSession::BindWaitSeconds)
                        : BindFailedStatus(bound, ldap.DiagnosticText(), ldap.ErrorText()));
    // This controller's people only: another's change numbers mean nothing here.
    ldap.SetReferrals(0);
    return true;
}

bool Update::ReadController(ControllerState& state) {
    TSearchRequest root;
    root.Scope = 0;
    root.Attributes = {"dsServiceName", "highestCommittedUSN", "defaultNamingContext"};
    root.WaitSeconds = kSmallReadSeconds;
    TQMLDAP& ldap = *connection_.Ldap;
    ++report_.Reads;
    TSearchAnswer rootAnswer = ldap.Run(root);
    if (rootAnswer.Result != 0 || rootAnswer.Entries.empty())
        return Fail(ReadFailure("the controller's root entry", rootAnswer.Result));
    const TQMLDObject& rootEntry = *rootAnswer.Entries.front();
    const std::string service = FirstBytes(rootEntry, "dsServiceName");
    state.HighestCommittedUsn = Number(FirstBytes(rootEntry, "highestCommittedUSN"));
    state.NamingContext = FirstBytes(rootEntry, "defaultNamingContext");
    if (service.empty())
        return Fail("the controller's root entry names no dsServiceName");
    if (!connection_.InvocationId.empty() && connection_.ServiceName == service) {
        state.InvocationId = connection_.InvocationId;
        return true;
    }

    TSearchRequest self;
    self.Base = service;
    self.Scope = 0;
    self.Attributes = {"invocationId"};
    self.WaitSeconds = kSmallReadSeconds;
    ++report_.Reads;
    TSearchAnswer selfAnswer = ldap.Run(self);
    if (selfAnswer.Result != 0 || selfAnswer.Entries.empty())
        return Fail(ReadFailure(service, selfAnswer.Result));
    state.InvocationId = GuidText(FirstBytes(*selfAnswer.Entries.front(), "invocationId"));
    if (state.InvocationId.empty())
        return Fail("the controller's " + service + " has no invocationId");
    connection_.ServiceName = service;
    connection_.InvocationId = state.InvocationId;
    return true;
}

bool Update::ReadContainer(const std::string& container, const std::string& filter,
                           const std::vector<std::string>& attributes,
                           std::optional<PeopleLoad>& load, const EntryTaker& take) {
    TSearchRequest request;
    request.Base = container;
    request.Scope = options_.SearchChildren != 0 ? 2 : 1;
    request.Filter = filter;
    request.Attributes = attributes;
    // MaxResults is the list's bound; the copy holds everyone.
    request.SizeLimit = 0;
    request.TimeLimit = options_.SearchTimeout;
    request.PageSize = pageSize_;

    // The read runs beside this thread, so that the copy is written while
    // the next pages cross the wire; the connection is the reader's alone
    // until it ends.
    PageQueue queue;
    request.TakePage = [&queue](Page& page) { return queue.Push(std::move(page)); };
    TSearchAnswer answer;
    std::exception_ptr readFailure;
    TQMLDAP& ldap = *connection_.Ldap;
    ++report_.Reads;
    std::thread reader([&] {
        try {
            answer = ldap.Run(request);
        } catch (...) {
            readFailure = std::current_exception();
        }
        queue.Finish();
    });
    bool stopped = false;
    std::exception_ptr writeFailure;
    try {
        while (std::optional<Page> page = queue.Pop()) {
            for (const auto& entry : *page)
                take(*entry);
            report_.EntriesRead += static_cast<int64_t>(page->size());
            // With no copy to keep whole, each page is there to answer from
            // at once; the copy counts as loaded only when the record says so.
            if (firstLoad_) {
                load->Commit();
                load.reset();
                load.emplace(store_.BeginLoad());
            }
            progressSoFar_.PeopleRead += static_cast<int64_t>(page->size());
            if (progress_)
                progress_(progressSoFar_);
            if (Stopped()) {
                stopped = true;
                break;
            }
        }
    } catch (...) {
        writeFailure = std::current_exception();
    }
    // A reader waiting to hand over a page gives up; one waiting for the
    // server ends within the page's wait.
    queue.Stop();
    reader.join();
    for (const std::exception_ptr& failure : {writeFailure, readFailure})
        if (failure)
            std::rethrow_exception(failure);
    if (stopped)
        return Fail("stopped");
    if (answer.Result != 0)
        return Fail(ReadFailure(container, answer.Result));
    return true;
}

bool Update::Apply() {
    const bool empty = meta_.LastFullLoad == 0 || store_.Count() == 0;
    // What this update is as far as the copy alone tells; the controller
    // may still make a full load of it.
    if (empty)
        report_.Kind = IndexUpdateKind::FullLoad;
    else if (now_ - meta_.LastReconciliation >= kReconcileEvery)
        report_.Kind = IndexUpdateKind::Reconciliation;
    else
        report_.Kind = IndexUpdateKind::Refresh;
    if (Stopped())
        return Fail("stopped");
    ControllerState state;
    if (!Connect() || !ReadController(state))
        return false;
    if (!EqualsAsciiNoCase(host_, meta_.Controller) || state.InvocationId != meta_.InvocationId)
        report_.Kind = IndexUpdateKind::FullLoad;
    progressSoFar_.Kind = report_.Kind;

    std::vector<std::string> containers = options_.SearchDN;
    if (containers.empty()) {
        if (state.NamingContext.empty())
            return Fail("no container is set and the controller names no default one");
        containers.push_back(UsersContainerOf(state.NamingContext));
    }

    const bool refresh = report_.Kind == IndexUpdateKind::Refresh;
    const bool full = report_.Kind == IndexUpdateKind::FullLoad;
    const bool reconcile = report_.Kind == IndexUpdateKind::Reconciliation;
    // Nothing committed on the controller since the copy's highest change
    // number: no person can have changed, and the poll is that one read.
    const bool changes =
        full || state.HighestCommittedUsn <= 0 || state.HighestCommittedUsn > meta_.HighestUsn;
    std::string filter = kPeopleFilter;
    if (!full)
        filter = "(&" + filter + "(uSNChanged>=" + std::to_string(meta_.HighestUsn + 1) + "))";

    // A full load starts from nothing; the others compare with the copy,
    // whose change numbers follow what this update puts. A poll that reads
    // nobody needs none of them.
    std::unordered_map<std::string, int64_t> inCopy;
    if (!full && (changes || reconcile))
        inCopy = store_.ChangeNumbers();
    std::unordered_set<std::string> seen;
    // A first load has no earlier copy to protect: its pages show as they come.
    firstLoad_ = full && empty;
    std::optional<PeopleLoad> load(store_.BeginLoad());
    if (full)
        load->RemoveAll();
    // Containers may overlap: each person is counted once a read.
    const auto takePerson = [&](const TQMLDObject& entry) {
        std::optional<IndexedPerson> person = PersonOf(entry);
        if (!person)
            return;
        highestSeen_ = std::max(highestSeen_, person->UsnChanged);
        if (!seen.insert(person->Guid).second)
            return;
        const auto known = inCopy.find(person->Guid);
        if (known != inCopy.end() && known->second == person->UsnChanged)
            return;
        load->Put(*person);
        inCopy[person->Guid] = person->UsnChanged;
        ++report_.Changed;
    };
    if (changes)
        for (const std::string& container : containers) {
            if (Stopped())
                return Fail("stopped");
            if (!ReadContainer(container, filter, RequestedAttributes(), load, takePerson))
                return false;
        }
    if (reconcile && !Sweep(containers, load, inCopy, seen, takePerson))
        return false;

    IndexMeta meta = meta_;
    meta.Controller = host_;
    meta.InvocationId = state.InvocationId;
    // Changes made while the read ran may have passed a page already read:
    // the next refresh starts from where the controller stood before it. A
    // controller that does not say so is held to what was seen.
    const int64_t highest =
        state.HighestCommittedUsn > 0 ? state.HighestCommittedUsn : highestSeen_;
    meta.HighestUsn = full ? highest : std::max(meta_.HighestUsn, highest);
    meta.LastUpdate = now_;
    if (!refresh) {
        meta.LastFullLoad = now_;
        meta.LastReconciliation = now_;
    }
    load->OrderIfDue();
    load->SetMeta(meta);
    load->Commit();
    return true;
}

bool Update::Sweep(const std::vector<std::string>& containers, std::optional<PeopleLoad>& load,
                   const std::unordered_map<std::string, int64_t>& inCopy,
                   std::unordered_set<std::string>& seen, const EntryTaker& takePerson) {
    // Everyone's identity and change number only: a day's sweep of the
    // whole directory costs the controller two small values a person.
    std::unordered_map<std::string, int64_t> swept;
    std::set<std::string> attributes;
    const auto takeIdentity = [&](const TQMLDObject& entry) {
        for (const auto& attribute : entry.Attributes)
            attributes.insert(attribute->Name);
        const std::string guid = FirstBytes(entry, "objectGUID");
        if (!guid.empty())
            swept.emplace(guid, Number(FirstBytes(entry, "uSNChanged")));
    };
    for (const std::string& container : containers) {
        if (Stopped())
            return Fail("stopped");
        if (!ReadContainer(container, kPeopleFilter, {"objectGUID", "uSNChanged"}, load,
                           takeIdentity))
            return false;
    }
    report_.SweepAttributes.assign(attributes.begin(), attributes.end());

    // Gone from the containers, or out of the user's sight.
    for (const auto& [guid, usn] : inCopy)
        if (!swept.contains(guid)) {
            load->Remove(guid);
            ++report_.Removed;
        }
    // Seen now but not as the copy holds them (changed since the refresh
    // pass, or come into the user's sight without a change of their own):
    // read whole, by identity, a few at a time.
    std::vector<std::string> missed;
    for (const auto& [guid, usn] : swept) {
        const auto known = inCopy.find(guid);
        if (known == inCopy.end() || known->second != usn)
            missed.push_back(guid);
    }
    constexpr size_t kGuidsARead = 100;
    seen.clear();
    for (size_t from = 0; from < missed.size(); from += kGuidsARead) {
        std::string filter = "(&" + std::string(kPeopleFilter) + "(|";
        for (size_t i = from; i < std::min(missed.size(), from + kGuidsARead); ++i)
            filter += "(objectGUID=" + EscapedBytes(missed[i]) + ")";
        filter += "))";
        for (const std::string& container : containers) {
            if (Stopped())
                return Fail("stopped");
            if (!ReadContainer(container, filter, RequestedAttributes(), load, takePerson))
                return false;
        }
    }
    return true;
}

} // namespace

std::string IndexFileFor(const TOptionsRec& options) {
    const std::string domain = KnownDomain(options.DomainName);
    if (domain.empty())
        throw IndexFileError("the workstation's domain is not known: set DomainName");
    // The default container named as the search run will name it, so that
    // the file stays the same once a search has found it.
    std::vector<std::string> containers = options.SearchDN;
    if (containers.empty())
        containers.push_back(UsersContainerOf(NamingContextOf(domain)));
    return IndexFilePath(LogonUserName(), domain, containers, options.SearchChildren != 0);
}

namespace {

// One attempt; `usedKept` says whether a kept connection served it.
IndexUpdateReport TryUpdate(PeopleStore& store, const TOptionsRec& options, int64_t now,
                            IndexConnection& connection,
                            const std::function<void(const IndexUpdateProgress&)>& progress,
                            const std::function<bool()>& stop, int32_t pageSize, bool& usedKept) {
    Update update(store, options, now, connection, progress, stop, pageSize);
    IndexUpdateReport& report = update.Report();
    try {
        report.Ok = update.Apply();
    } catch (const std::exception& e) {
        report.Ok = false;
        report.Error = e.what();
    }
    usedKept = update.UsedKeptConnection();
    return std::move(report);
}

} // namespace

IndexConnection::IndexConnection() = default;

IndexConnection::~IndexConnection() {
    Close();
}

void IndexConnection::Close() {
    Ldap.reset();
    Host.clear();
    ServiceName.clear();
    InvocationId.clear();
}

IndexUpdateReport UpdateIndex(PeopleStore& store, const TOptionsRec& options, int64_t now,
                              const std::function<void(const IndexUpdateProgress&)>& progress,
                              const std::function<bool()>& stop, int32_t pageSize) {
    IndexConnection connection;
    return UpdateIndex(store, options, now, connection, progress, stop, pageSize);
}

IndexUpdateReport UpdateIndex(PeopleStore& store, const TOptionsRec& options, int64_t now,
                              IndexConnection& connection,
                              const std::function<void(const IndexUpdateProgress&)>& progress,
                              const std::function<bool()>& stop, int32_t pageSize) {
    bool usedKept = false;
    IndexUpdateReport report =
        TryUpdate(store, options, now, connection, progress, stop, pageSize, usedKept);
    // A kept connection may have been closed by the server meanwhile (idle,
    // or its ticket expired): once more on a new one, and only that one's
    // failure is worth a word.
    if (!report.Ok && usedKept && !(stop && stop())) {
        connection.Close();
        const int32_t reads = report.Reads;
        const int64_t entries = report.EntriesRead;
        report = TryUpdate(store, options, now, connection, progress, stop, pageSize, usedKept);
        report.Reads += reads;
        report.EntriesRead += entries;
    }
    // What failed is not worth keeping.
    if (!report.Ok)
        connection.Close();
    try {
        report.Count = store.Count();
    } catch (const std::exception& e) {
        if (report.Ok)
            report.Error = e.what();
        report.Ok = false;
    }
    return report;
}

} // namespace findaro
