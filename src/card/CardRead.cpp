#include "card/CardRead.h"

#include "base/AsciiCase.h"
#include "directory/LdapBrowser.h"
#include "directory/LdapConnection.h"
#include "search/FailureStatus.h"
#include "search/Filter.h"
#include "search/SearchRun.h"

#include <algorithm>
#include <exception>
#include <map>

namespace {

// Result codes the card words itself (RFC 4511; libldap's client codes).
constexpr int32_t kNoSuchObject = 32;
constexpr int32_t kServerDown = -1;
constexpr int32_t kTimeout = -5;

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

// The status text for a read that failed with `code` after the bind.
std::string ReadFailedText(int32_t code, const std::string& host, int32_t timeLimit) {
    switch (code) {
    case kNoSuchObject:
        return "this person is no longer in the directory";
    case kServerDown:
        return "lost the connection to " + host + ": check the network, then try again";
    case kTimeout:
        return "the domain controller did not answer within " +
               std::to_string(SearchWaitSeconds(timeLimit)) + " seconds";
    default:
        return "the directory refused the read: " + LdapResultText(code);
    }
}

// Names and titles of `dns` through one search (an OR of their DNs, paged,
// bounded by their count). A DN the search did not return keeps the value of
// its first RDN as its name, so that its link still shows.
std::vector<TLinkedPerson> ReadLinkedPeople(TQMLDAP& ldap, const TOptionsRec& options,
                                            const std::string& personDn,
                                            const std::vector<std::string>& dns) {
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

    // DNs as the server spells them may differ in case from the links.
    std::map<std::string, const TQMLDObject*> found;
    for (const auto& entry : answer.Entries) {
        found.emplace(findaro::LowerAscii(entry->DN), entry.get());
    }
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

TCardRead Read(const TOptionsRec& options, const std::string& dn) {
    TCardRead read;
    if (dn.empty()) {
        read.Error = "no person to read";
        return read;
    }
    const std::string host = FindDirectoryServer(options.DomainName);
    if (host.empty()) {
        read.Error = NoServerStatus(options.DomainName);
        return read;
    }
    TQMLDAP ldap;
    if (ldap.Connect(host) != 0) {
        read.Error = ConnectFailedStatus(host);
        return read;
    }
    if (ldap.Bind() != 0) {
        read.Error = BindFailedStatus(ldap);
        return read;
    }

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
        read.Error = ReadFailedText(answer.Result, host, options.SearchTimeout);
        return read;
    }
    // A base read the user may not see answers with no entry.
    if (answer.Entries.empty()) {
        read.Error = ReadFailedText(kNoSuchObject, host, options.SearchTimeout);
        return read;
    }
    read.Card = PersonCardFrom(*answer.Entries.front());

    std::vector<std::string> linked;
    if (!read.Card.ManagerDN.empty())
        linked.push_back(read.Card.ManagerDN);
    for (const std::string& report : read.Card.DirectReportDNs)
        if (std::find(linked.begin(), linked.end(), report) == linked.end())
            linked.push_back(report);
    std::vector<TLinkedPerson> people = ReadLinkedPeople(ldap, options, dn, linked);
    auto reports = people.begin();
    if (!read.Card.ManagerDN.empty()) {
        read.Manager = people.front();
        ++reports;
    }
    read.Reports.assign(reports, people.end());
    // A manager who is also their own report stays in both places.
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
    return read;
}

} // namespace

TCardRead ReadPersonCard(const TOptionsRec& options, const std::string& dn) {
    try {
        return Read(options, dn);
    } catch (const std::exception& error) {
        // Out of memory and the like: the card says so and stays open.
        TCardRead read;
        read.Error = std::string("the card could not be read: ") + error.what();
        return read;
    }
}
