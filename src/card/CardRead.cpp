#include "card/CardRead.h"

#include "base/AsciiCase.h"
#include "directory/LdapBrowser.h"
#include "directory/LdapConnection.h"
#include "search/FailureStatus.h"
#include "search/Filter.h"
#include "search/SearchRun.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>

struct TCardConnectionKeeper::TBound {
    std::string Domain; // as the settings name it; empty: the workstation's own
    std::string Host;
    std::chrono::steady_clock::time_point Since; // of the bind
    std::unique_ptr<TQMLDAP> Ldap = std::make_unique<TQMLDAP>();
};

namespace {

constexpr const char* kGone = "this person is no longer in the directory";

constexpr const char* kLinkedAttributes[] = {"displayName", "name", "title"};

// The RDNs of `dn`, split at the commas that are not escaped.
std::vector<std::string> Rdns(const std::string& dn) {
    std::vector<std::string> rdns;
    std::string rdn;
    for (size_t i = 0; i < dn.size(); ++i) {
        if (dn[i] == '\\' && i + 1 < dn.size()) {
            rdn += dn[i];
            rdn += dn[++i];
        } else if (dn[i] == ',') {
            rdns.push_back(std::move(rdn));
            rdn.clear();
        } else
            rdn += dn[i];
    }
    rdns.push_back(std::move(rdn));
    return rdns;
}

std::string JoinRdns(std::vector<std::string>::const_iterator first,
                     std::vector<std::string>::const_iterator last) {
    std::string dn;
    for (auto rdn = first; rdn != last; ++rdn)
        dn += (dn.empty() ? "" : ",") + *rdn;
    return dn;
}

// Where the search for the linked people starts: the deepest entry above
// all of them, else the naming context (the trailing DC= RDNs) of the
// person's own DN, where the directory keeps its people.
std::string LinkedSearchBase(const std::string& personDn, const std::vector<std::string>& dns) {
    std::vector<std::string> common = Rdns(dns.front());
    for (const std::string& dn : dns) {
        const std::vector<std::string> rdns = Rdns(dn);
        size_t same = 0;
        while (same < common.size() && same < rdns.size() &&
               findaro::EqualsAsciiNoCase(common[common.size() - 1 - same],
                                          rdns[rdns.size() - 1 - same]))
            ++same;
        common.erase(common.begin(), common.end() - static_cast<std::ptrdiff_t>(same));
    }
    // One DN alone is its own base: a subtree search includes the base.
    if (!common.empty())
        return JoinRdns(common.begin(), common.end());
    const std::vector<std::string> own = Rdns(personDn);
    auto context = own.end();
    while (context != own.begin() && findaro::StartsWithAsciiNoCase(*(context - 1), "DC="))
        --context;
    return JoinRdns(context, own.end());
}

std::string FirstValue(const TQMLDObject& entry, const char* name) {
    const TQMLDAttribute* attribute = entry.FindAttribute(name);
    return attribute != nullptr ? attribute->ValueText(0) : std::string();
}

// The card's words for a read that failed with `code` after the bind.
std::string ReadFailedText(int32_t code, const std::string& host, int32_t timeLimit) {
    switch (LdapFailureOf(code)) {
    case LdapFailureKind::NoSuchObject:
        return kGone;
    case LdapFailureKind::ConnectionLost:
        return "lost the connection to " + host + ": check the network, then try again";
    case LdapFailureKind::TimedOut:
        return "the domain controller did not answer within " +
               std::to_string(SearchWaitSeconds(timeLimit)) + " seconds";
    case LdapFailureKind::Other:
        break;
    }
    return "the directory refused the read: " + LdapResultText(code);
}

// Names and titles of `dns` through one search (an OR of their DNs, paged,
// bounded by their count). A DN the search did not return keeps the value of
// its first RDN as its name, so that its link still shows.
std::vector<TLinkedPerson> ReadLinkedPeople(TQMLDAP& ldap, const TOptionsRec& options,
                                            const std::string& personDn,
                                            const std::vector<std::string>& dns, int32_t& result) {
    std::vector<TLinkedPerson> people;
    for (const std::string& dn : dns)
        people.push_back({dn, FirstRdnValue(dn), {}});
    if (dns.empty())
        return people;

    TSearchRequest request;
    request.Base = LinkedSearchBase(personDn, dns);
    request.Scope = 2;
    for (const std::string& dn : dns)
        request.Filter += "(distinguishedName=" + EscapeAssertionValue(dn) + ")";
    if (dns.size() > 1)
        request.Filter = "(|" + request.Filter + ")";
    request.Attributes.assign(std::begin(kLinkedAttributes), std::end(kLinkedAttributes));
    request.SizeLimit = static_cast<int32_t>(dns.size());
    request.TimeLimit = options.SearchTimeout;
    request.Referrals = options.SearchReferrals != 0;
    const TSearchAnswer answer = ldap.Run(request);
    result = answer.Result;

    // DNs as the server spells them may differ in case from the links.
    std::map<std::string, const TQMLDObject*> found;
    for (const auto& entry : answer.Entries)
        found.emplace(findaro::LowerAscii(entry->DN), entry.get());
    for (TLinkedPerson& person : people) {
        const auto at = found.find(findaro::LowerAscii(person.DN));
        if (at == found.end())
            continue;
        std::string name = FirstValue(*at->second, "displayName");
        if (name.empty())
            name = FirstValue(*at->second, "name");
        if (!name.empty())
            person.DisplayName = std::move(name);
        person.Title = FirstValue(*at->second, "title");
    }
    return people;
}

using TBound = TCardConnectionKeeper::TBound;

// What a read leaves of its connection.
enum class AfterRead {
    Keep, // fit for the next read
    Lost, // the connection is gone: a read on a new one may well succeed
    Drop, // it may be half-way through an answer: closed, not tried again
};

AfterRead AfterCode(int32_t code) {
    switch (LdapFailureOf(code)) {
    case LdapFailureKind::ConnectionLost:
        return AfterRead::Lost;
    case LdapFailureKind::TimedOut:
        return AfterRead::Drop;
    case LdapFailureKind::NoSuchObject:
    case LdapFailureKind::Other:
        break;
    }
    return AfterRead::Keep;
}

// Locates a controller of `options`' domain, connects and binds as the
// user; null, with the reason in `read`, when that fails.
std::unique_ptr<TBound> Bind(const TOptionsRec& options, TCardRead& read) {
    auto bound = std::make_unique<TBound>();
    bound->Domain = options.DomainName;
    bound->Host = FindDirectoryServer(options.DomainName);
    if (bound->Host.empty()) {
        read.Error = NoServerStatus(options.DomainName);
        return nullptr;
    }
    if (bound->Ldap->Connect(bound->Host) != 0) {
        read.Error = ConnectFailedStatus(bound->Host);
        return nullptr;
    }
    if (bound->Ldap->Bind() != 0) {
        read.Error = BindFailedStatus(*bound->Ldap);
        return nullptr;
    }
    bound->Since = std::chrono::steady_clock::now();
    return bound;
}

// The base read of `dn` and the names of the people it links to, on a bound
// connection, into `read`.
AfterRead ReadWith(TBound& bound, const TOptionsRec& options, const std::string& dn,
                   TCardRead& read) {
    TQMLDAP& ldap = *bound.Ldap;
    TSearchRequest request;
    request.Base = dn;
    request.Scope = 0;
    request.Filter = "(objectClass=*)";
    const std::span<const char* const> attributes = PersonCardAttributes();
    request.Attributes.assign(attributes.begin(), attributes.end());
    request.SizeLimit = 1;
    request.TimeLimit = options.SearchTimeout;
    request.Referrals = options.SearchReferrals != 0;
    TSearchAnswer answer = ldap.Run(request);
    if (answer.Result != 0) {
        read.Error = ReadFailedText(answer.Result, bound.Host, options.SearchTimeout);
        return AfterCode(answer.Result);
    }
    // A base read the user may not see answers with no entry.
    if (answer.Entries.empty()) {
        read.Error = kGone;
        return AfterRead::Keep;
    }
    read.Card = PersonCardFrom(*answer.Entries.front());

    std::vector<std::string> linked;
    if (!read.Card.ManagerDN.empty())
        linked.push_back(read.Card.ManagerDN);
    for (const std::string& report : read.Card.DirectReportDNs)
        if (std::find(linked.begin(), linked.end(), report) == linked.end())
            linked.push_back(report);
    int32_t linkedResult = 0;
    std::vector<TLinkedPerson> people = ReadLinkedPeople(ldap, options, dn, linked, linkedResult);
    auto reports = people.begin();
    if (!read.Card.ManagerDN.empty()) {
        read.Manager = people.front();
        ++reports;
    }
    read.Reports.assign(reports, people.end());
    // A manager who also reports to this person (a loop in the data) is
    // listed in both places.
    if (read.Manager &&
        std::find(read.Card.DirectReportDNs.begin(), read.Card.DirectReportDNs.end(),
                  read.Manager->DN) != read.Card.DirectReportDNs.end())
        read.Reports.push_back(*read.Manager);
    std::stable_sort(read.Reports.begin(), read.Reports.end(),
                     [](const TLinkedPerson& a, const TLinkedPerson& b) {
                         return findaro::LowerAscii(a.DisplayName) <
                                findaro::LowerAscii(b.DisplayName);
                     });
    read.Ok = true;
    // The card is whole without the names; the connection may not be.
    return AfterCode(linkedResult) == AfterRead::Keep ? AfterRead::Keep : AfterRead::Drop;
}

TCardRead Read(const TOptionsRec& options, const std::string& dn) {
    TCardRead read;
    if (dn.empty()) {
        read.Error = "no person to read";
        return read;
    }
    std::unique_ptr<TBound> bound = Bind(options, read);
    if (!bound)
        return read;
    read.Connection = CardConnection::Fresh;
    ReadWith(*bound, options, dn, read);
    return read;
}

// Out of memory and the like: the card says so and stays open.
TCardRead Failed(const std::exception& error) {
    TCardRead read;
    read.Error = std::string("the card could not be read: ") + error.what();
    return read;
}

} // namespace

TCardRead ReadPersonCard(const TOptionsRec& options, const std::string& dn) {
    try {
        return Read(options, dn);
    } catch (const std::exception& error) {
        return Failed(error);
    }
}

TCardConnectionKeeper::TCardConnectionKeeper(std::chrono::seconds maxAge) : maxAge_(maxAge) {}

TCardConnectionKeeper::~TCardConnectionKeeper() = default;

std::unique_ptr<TBound> TCardConnectionKeeper::Take(const std::string& domain,
                                                    uint64_t& generation) {
    std::unique_ptr<TBound> taken;
    {
        std::lock_guard<std::mutex> lock(lock_);
        generation = generation_;
        taken = std::move(kept_);
    }
    // Closed outside the lock: an unbind may wait on the network.
    if (taken && (!findaro::EqualsAsciiNoCase(taken->Domain, domain) ||
                  std::chrono::steady_clock::now() - taken->Since >= maxAge_))
        taken.reset();
    return taken;
}

void TCardConnectionKeeper::Keep(std::unique_ptr<TBound> bound, uint64_t generation) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Dropped while it was read on: for settings that no longer hold.
        if (generation == generation_)
            std::swap(kept_, bound);
    }
}

void TCardConnectionKeeper::Offer(TBoundConnection connection) {
    if (!connection.Ldap)
        return;
    auto offered = std::make_unique<TBound>();
    offered->Domain = std::move(connection.Domain);
    offered->Host = std::move(connection.Host);
    offered->Since = std::chrono::steady_clock::now();
    offered->Ldap = std::move(connection.Ldap);
    {
        std::lock_guard<std::mutex> lock(lock_);
        std::swap(kept_, offered);
    }
    // The one it replaced closes here, outside the lock.
}

void TCardConnectionKeeper::CloseExpired() {
    std::unique_ptr<TBound> expired;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (kept_ && std::chrono::steady_clock::now() - kept_->Since >= maxAge_)
            expired = std::move(kept_);
    }
}

void TCardConnectionKeeper::Drop() {
    std::unique_ptr<TBound> dropped;
    std::lock_guard<std::mutex> lock(lock_);
    ++generation_;
    dropped = std::move(kept_);
}

TCardRead TCardConnectionKeeper::Read(const TOptionsRec& options, const std::string& dn) {
    try {
        TCardRead read;
        if (dn.empty()) {
            read.Error = "no person to read";
            return read;
        }
        uint64_t generation = 0;
        std::unique_ptr<TBound> bound = Take(options.DomainName, generation);
        if (bound) {
            read.Connection = CardConnection::Kept;
            const AfterRead after = ReadWith(*bound, options, dn, read);
            if (after != AfterRead::Lost) {
                if (after == AfterRead::Keep)
                    Keep(std::move(bound), generation);
                return read;
            }
            // The server closed it, or the network changed under it: once
            // more on a new one.
            bound.reset();
            read = TCardRead{};
            read.Connection = CardConnection::Replaced;
        } else {
            read.Connection = CardConnection::Fresh;
        }
        bound = Bind(options, read);
        if (bound && ReadWith(*bound, options, dn, read) == AfterRead::Keep)
            Keep(std::move(bound), generation);
        return read;
    } catch (const std::exception& error) {
        return Failed(error);
    }
}
