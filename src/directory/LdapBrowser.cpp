#include "directory/LdapBrowser.h"

#include "directory/LdapBackend.h"

#include "base/AsciiCase.h"

using findaro::EqualsAsciiNoCase;
using namespace findaro::ldapsession;

namespace {
constexpr int kReadSeconds = 5;

bool firstValue(const TQMLDAttribute* attribute, std::string& text) {
    if (attribute == nullptr || attribute->Values.empty() || !attribute->Values[0]->Data)
        return false;
    const TQMLDAttributeValue& value = *attribute->Values[0];
    text.assign(value.Data.get(), value.Size - 1);
    return true;
}
} // namespace

TQMLDAPBrowse::TQMLDAPBrowse() = default;

TQMLDAPBrowse::~TQMLDAPBrowse() = default;

int32_t TQMLDAPBrowse::SetBaseDN(const std::string& dn) {
    BaseDN = dn;
    return 0;
}

// The read both operations share, bounded by kReadSeconds: settles
// LastResult, Partial and EntryCount, and leaves the entries in `entries`.
// False when the read failed; a size-limited answer counts as read.
bool TQMLDAPBrowse::Read(const std::string& base, int scope, std::vector<std::string> attributes,
                         std::vector<std::unique_ptr<TQMLDObject>>& entries) {
    Partial = false;
    TSearchRequest request;
    request.Base = base;
    request.Scope = scope;
    request.Attributes = std::move(attributes);
    request.Referrals = chaseReferrals_;
    request.WaitSeconds = kReadSeconds;
    TSearchAnswer answer = Run(request);
    if (LastResult == LDAP_SIZELIMIT_EXCEEDED)
        Partial = true;
    else if (LastResult != LDAP_SUCCESS)
        return false;
    EntryCount = static_cast<int32_t>(answer.Entries.size());
    entries = std::move(answer.Entries);
    return true;
}

int32_t TQMLDAPBrowse::ListChildren(std::vector<std::string>& names,
                                    std::vector<std::string>& dns) {
    std::vector<std::unique_ptr<TQMLDObject>> entries;
    if (!Read(BaseDN, LDAP_SCOPE_ONELEVEL, {"name", "distinguishedname"}, entries))
        return LastResult;
    // Exactly one name and one DN per object, so the lists stay parallel
    // whatever the server sends: a missing "name" falls back to the first RDN,
    // a missing "distinguishedName" to the entry's own DN.
    for (const auto& e : entries) {
        std::string name, dn;
        const bool haveName = firstValue(e->FindAttribute("name"), name);
        if (!firstValue(e->FindAttribute("distinguishedName"), dn))
            dn = e->DN;
        if (!haveName)
            name = firstRdnValue(dn);
        names.push_back(std::move(name));
        dns.push_back(std::move(dn));
    }
    return 0;
}

int32_t TQMLDAPBrowse::ReadRootDSE(std::vector<std::string>& names,
                                   std::vector<std::string>& values) {
    // The root entry is the empty DN; a null base would let libldap put its
    // configured default base (BASE in ldap.conf) in its place.
    std::vector<std::unique_ptr<TQMLDObject>> entries;
    if (!Read("", LDAP_SCOPE_BASE, {}, entries))
        return LastResult;
    for (const auto& e : entries)
        for (const auto& attribute : e->Attributes) {
            std::string value;
            if (!firstValue(attribute.get(), value))
                continue;
            names.push_back(attribute->Name);
            values.push_back(std::move(value));
        }
    return 0;
}

int32_t TQMLDAPBrowse::ReadDefaultNamingContext(std::string& context) {
    context.clear();
    std::vector<std::string> names, values;
    const int32_t read = ReadRootDSE(names, values);
    for (size_t i = 0; i < names.size() && i < values.size(); ++i)
        if (EqualsAsciiNoCase(names[i], "defaultNamingContext")) {
            context = values[i];
            break;
        }
    return read;
}

int32_t TQMLDAPBrowse::SetReferrals(bool chase) {
    if (!Connection)
        return kNoHandle;
    chaseReferrals_ = chase;
    // A switch, not a pointer to a number (see TQMLDAP::SetReferrals).
    return ldap_set_option(Connection.get(), LDAP_OPT_REFERRALS,
                           chase ? LDAP_OPT_ON : LDAP_OPT_OFF);
}

std::string LdapResultText(int32_t code) {
    const char* text = ldap_err2string(code);
    return text != nullptr ? text : std::string();
}

std::string FirstRdnValue(const std::string& dn) {
    return firstRdnValue(dn);
}
