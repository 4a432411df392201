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
    Update(PeopleStore& store, const TOptionsRec& options, int64_t now,
           const std::function<void(const IndexUpdateProgress&)>& progress,
           const std::function<bool()>& stop, int32_t pageSize)
        : store_(store), options_(options), now_(now), progress_(progress), stop_(stop),
          pageSize_(pageSize), meta_(store.Meta()) {}

    // False with the report's Error set when the update did not happen.
    bool Apply();
    IndexUpdateReport& Report() { return report_; }

  private:
    bool Connect();
    bool ReadController(ControllerState& state);
    bool ReadContainer(const std::string& container, const std::string& filter,
                       std::optional<PeopleLoad>& load,
                       std::unordered_set<std::string>& seen,
                       const std::unordered_map<std::string, int64_t>& before);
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
    std::unique_ptr<TQMLDAP> ldap_;
    std::string host_;
};

bool Update::Connect() {
    // A refresh needs the controller whose change numbers the copy holds;
    // the locator may well pick another of the domain's.
    if (!meta_.Controller.empty() && report_.Kind != IndexUpdateKind::FullLoad) {
        auto recorded = std::make_unique<TQMLDAP>();
        if (recorded->Connect(meta_.Controller) == 0) {
            ldap_ = std::move(recorded);
            host_ = meta_.Controller;
        }
    }
    if (!ldap_) {
        std::string dcName;
        LocateDirectoryServer(options_.DomainName.empty() ? nullptr : options_.DomainName.c_str(),
                              host_, dcName);
        if (host_.empty())
            return Fail(NoServerStatus(options_.DomainName));
        ldap_ = std::make_unique<TQMLDAP>();
        if (ldap_->Connect(host_) != 0)
            return Fail(ConnectFailedStatus(host_));
    }
    report_.Controller = host_;
    if (const int32_t bound = ldap_->Bind(); bound != 0)
        return Fail(ldap_->BindTimedOut()
                        ? BindTimedOutStatus(TLdapSession::BindWaitSeconds)
                        : BindFailedStatus(bound, ldap_->DiagnosticText(), ldap_->ErrorText()));
    // This controller's people only: another's change numbers mean nothing here.
    ldap_->SetReferrals(0);
    return true;
}

bool Update::ReadController(ControllerState& state) {
    TSearchRequest root;
    root.Scope = 0;
    root.Attributes = {"dsServiceName", "highestCommittedUSN", "defaultNamingContext"};
    root.WaitSeconds = kSmallReadSeconds;
    TSearchAnswer rootAnswer = ldap_->Run(root);
    if (rootAnswer.Result != 0 || rootAnswer.Entries.empty())
        return Fail(ReadFailure("the controller's root entry", rootAnswer.Result));
    const TQMLDObject& rootEntry = *rootAnswer.Entries.front();
    const std::string service = FirstBytes(rootEntry, "dsServiceName");
    state.HighestCommittedUsn = Number(FirstBytes(rootEntry, "highestCommittedUSN"));
    state.NamingContext = FirstBytes(rootEntry, "defaultNamingContext");
    if (service.empty())
        return Fail("the controller's root entry names no dsServiceName");

    TSearchRequest self;
    self.Base = service;
    self.Scope = 0;
    self.Attributes = {"invocationId"};
    self.WaitSeconds = kSmallReadSeconds;
    TSearchAnswer selfAnswer = ldap_->Run(self);
    if (selfAnswer.Result != 0 || selfAnswer.Entries.empty())
        return Fail(ReadFailure(service, selfAnswer.Result));
    state.InvocationId = GuidText(FirstBytes(*selfAnswer.Entries.front(), "invocationId"));
    if (state.InvocationId.empty())
        return Fail("the controller's " + service + " has no invocationId");
    return true;
}

bool Update::ReadContainer(const std::string& container, const std::string& filter,
                           std::optional<PeopleLoad>& load, std::unordered_set<std::string>& seen,
                           const std::unordered_map<std::string, int64_t>& before) {
    TSearchRequest request;
    request.Base = container;
    request.Scope = options_.SearchChildren != 0 ? 2 : 1;
    request.Filter = filter;
    request.Attributes = RequestedAttributes();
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
    std::thread reader([&] {
        try {
            answer = ldap_->Run(request);
        } catch (...) {
            readFailure = std::current_exception();
        }
        queue.Finish();
    });
    bool stopped = false;
    std::exception_ptr writeFailure;
    try {
        while (std::optional<Page> page = queue.Pop()) {
            for (const auto& entry : *page) {
                std::optional<IndexedPerson> person = PersonOf(*entry);
                if (!person)
                    continue;
                highestSeen_ = std::max(highestSeen_, person->UsnChanged);
                // Containers may overlap: each person is counted once.
                if (!seen.insert(person->Guid).second)
                    continue;
                const auto known = before.find(person->Guid);
                if (known != before.end() && known->second == person->UsnChanged)
                    continue;
                load->Put(*person);
                ++report_.Changed;
            }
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
    std::string filter = kPeopleFilter;
    if (refresh)
        filter = "(&" + filter + "(uSNChanged>=" + std::to_string(meta_.HighestUsn + 1) + "))";

    // A full load starts from nothing; the others compare with the copy.
    std::unordered_map<std::string, int64_t> before;
    if (!full)
        before = store_.ChangeNumbers();
    std::unordered_set<std::string> seen;
    // A first load has no earlier copy to protect: its pages show as they come.
    firstLoad_ = full && empty;
    std::optional<PeopleLoad> load(store_.BeginLoad());
    if (full)
        load->RemoveAll();
    for (const std::string& container : containers) {
        if (Stopped())
            return Fail("stopped");
        if (!ReadContainer(container, filter, load, seen, before))
            return false;
    }
    if (report_.Kind == IndexUpdateKind::Reconciliation)
        for (const auto& [guid, usn] : before)
            if (!seen.contains(guid)) {
                load->Remove(guid);
                ++report_.Removed;
            }

    IndexMeta meta = meta_;
    meta.Controller = host_;
    meta.InvocationId = state.InvocationId;
    // Changes made while the read ran may have passed a page already read:
    // the next refresh starts from where the controller stood before it. A
    // controller that does not say so is held to what was seen.
    const int64_t highest =
        state.HighestCommittedUsn > 0 ? state.HighestCommittedUsn : highestSeen_;
    meta.HighestUsn = refresh ? std::max(meta_.HighestUsn, highest) : highest;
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

IndexUpdateReport UpdateIndex(PeopleStore& store, const TOptionsRec& options, int64_t now,
                              const std::function<void(const IndexUpdateProgress&)>& progress,
                              const std::function<bool()>& stop, int32_t pageSize) {
    Update update(store, options, now, progress, stop, pageSize);
    IndexUpdateReport& report = update.Report();
    try {
        report.Ok = update.Apply();
    } catch (const std::exception& e) {
        report.Ok = false;
        report.Error = e.what();
    }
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
