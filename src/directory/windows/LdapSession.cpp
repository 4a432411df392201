// The wldap32 backend of the directory session: connect, the negotiate bind
// as the logged-on user, referrals (which the client itself binds with the
// user's credentials), the bounded read, the walk over names and DNs, and
// the DN and diagnostic helpers.
//
// Every call that carries text is the wide form: the 8-bit forms convert
// through the ANSI code page, which garbles the UTF-8 that the rest of the
// program holds (a filter with "Müller" would not match, a DN would come
// back in Latin-1).

#include "directory/LdapBackend.h"

#include "PasswordBindForTests.h"

#include "base/windows/WideText.h"

#include <rpc.h>

#include <algorithm>
#include <vector>

namespace findaro::ldapsession {

TBindOverride BindOverrideForTests = nullptr;

int32_t connectHost(TLdapHandle& connection, const std::string& host) {
    std::wstring wideHost = findaro::WideFromUtf8(host);
    connection.reset(ldap_initW(wideHost.data(), LDAP_PORT));
    if (!connection)
        return kNoHandle;
    l_timeval bound = {kConnectSeconds, 0};
    return static_cast<int32_t>(ldap_connect(connection.get(), &bound));
}

int32_t bindAsUser(LDAP* handle) {
    if (handle == nullptr)
        return kNoHandle;
    // The client starts at LDAPv2, whose referrals come back as failures
    // with the URLs in the error text instead of references it can follow.
    ULONG version = LDAP_VERSION3;
    ldap_set_option(handle, LDAP_OPT_PROTOCOL_VERSION, &version);
    if (BindOverrideForTests)
        return BindOverrideForTests(handle);
    // Negotiate rather than NTLM: Kerberos with the user's ticket wherever
    // the controller can be given one, NTLM only where Kerberos cannot serve,
    // so the bind keeps working in domains that have switched NTLM off.
    return static_cast<int32_t>(ldap_bind_sW(handle, nullptr, nullptr, LDAP_AUTH_NEGOTIATE));
}

// The client follows referrals as the system does (a domain name through the
// locator to one of its controllers) on connections it binds with the
// credentials of the first bind, so nothing needs following here.
struct TReferralWatch::TState {
    LDAP* Handle = nullptr;
    bool Bound = false;
};

TReferralWatch::TReferralWatch(LDAP* handle, bool bound) : state_(std::make_unique<TState>()) {
    state_->Handle = handle;
    state_->Bound = bound && handle != nullptr;
}

TReferralWatch::~TReferralWatch() = default;

int32_t TReferralWatch::Follow(int32_t result, const std::vector<LDAPMessage*>& answer,
                               const TReadRequest&) {
    if (!state_->Bound)
        return result;
    // A reference still in the answer is one the client could not follow:
    // its entries are missing, so the search is not a success.
    for (LDAPMessage* message : answer)
        if (ldap_count_references(state_->Handle, message) > 0)
            return LDAP_SERVER_DOWN;
    return result;
}

// The client's own chase brings the referred entries into the first answer.
void TReferralWatch::ForEachReferredAnswer(const std::function<void(LDAP*, LDAPMessage*)>&) const {}

namespace {
// Attribute names as wldap32's null-terminated list of wide texts.
class TWideNames {
  public:
    explicit TWideNames(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            texts_.push_back(findaro::WideFromUtf8(name));
        for (std::wstring& text : texts_)
            list_.push_back(text.data());
        list_.push_back(nullptr);
    }
    PWCHAR* get() { return list_.data(); }

  private:
    std::vector<std::wstring> texts_;
    std::vector<PWCHAR> list_;
};
} // namespace

int32_t boundedRead(LDAP* handle, const char* base, int scope, const char* filter,
                    char** attributes, int waitSeconds, TLdapMessage& answer) {
    answer.reset();
    if (handle == nullptr)
        return kNoHandle;
    // wldap32 wants a filter; the one that matches every object stands for none.
    std::wstring wideBase = findaro::WideFromUtf8(base != nullptr ? base : "");
    std::wstring wideFilter = findaro::WideFromUtf8(filter != nullptr ? filter : "(objectClass=*)");
    std::vector<std::string> names;
    for (char** a = attributes; a != nullptr && *a != nullptr; ++a)
        names.push_back(*a);
    TWideNames list(names);
    l_timeval wait = {waitSeconds, 0};
    LDAPMessage* raw = nullptr;
    const ULONG rc =
        ldap_search_stW(handle, wideBase.data(), static_cast<ULONG>(scope), wideFilter.data(),
                        attributes != nullptr ? list.get() : nullptr, 0, &wait, &raw);
    answer.reset(raw);
    return static_cast<int32_t>(rc);
}

namespace {
// wldap32 wants a filter; the one that matches every object stands for none.
std::wstring WideFilter(const std::string& filter) {
    return findaro::WideFromUtf8(filter.empty() ? "(objectClass=*)" : filter);
}
} // namespace

int32_t sendPage(LDAP* handle, const TSearchRequest& request, int32_t pageSize,
                 const std::string& cookie, int& messageId) {
    if (handle == nullptr)
        return kNoHandle;
    berval previous{static_cast<ULONG>(cookie.size()), const_cast<PCHAR>(cookie.data())};
    PLDAPControlW page = nullptr;
    ULONG rc = LDAP_SUCCESS;
    if (pageSize > 0)
        rc = ldap_create_page_controlW(handle, static_cast<ULONG>(pageSize),
                                       cookie.empty() ? nullptr : &previous, FALSE, &page);
    if (rc != LDAP_SUCCESS)
        return static_cast<int32_t>(rc);
    PLDAPControlW controls[] = {page, nullptr};
    std::wstring base = findaro::WideFromUtf8(request.Base);
    std::wstring filter = WideFilter(request.Filter);
    TWideNames list(request.Attributes);
    ULONG id = 0;
    rc = ldap_search_extW(handle, base.data(), static_cast<ULONG>(request.Scope), filter.data(),
                          request.Attributes.empty() ? nullptr : list.get(), 0, controls, nullptr,
                          static_cast<ULONG>(std::max(request.TimeLimit, 0)),
                          static_cast<ULONG>(std::max(request.SizeLimit, 0)), &id);
    if (page != nullptr)
        ldap_control_freeW(page);
    messageId = static_cast<int>(id);
    return static_cast<int32_t>(rc);
}

int32_t awaitMessage(LDAP* handle, int messageId, int waitSeconds, TLdapMessage& message) {
    l_timeval wait = {waitSeconds, 0};
    LDAPMessage* raw = nullptr;
    const ULONG type =
        ldap_result(handle, static_cast<ULONG>(messageId), LDAP_MSG_ONE, &wait, &raw);
    message.reset(raw);
    return static_cast<int32_t>(type);
}

int32_t lastFailure(LDAP*) {
    return static_cast<int32_t>(LdapGetLastError());
}

int32_t pageOutcome(LDAP* handle, LDAPMessage* done, std::string& cookie) {
    cookie.clear();
    ULONG code = LDAP_SUCCESS;
    PLDAPControlW* controls = nullptr;
    const ULONG rc =
        ldap_parse_resultW(handle, done, &code, nullptr, nullptr, nullptr, &controls, FALSE);
    if (rc != LDAP_SUCCESS)
        return static_cast<int32_t>(rc);
    if (controls != nullptr) {
        ULONG estimate = 0;
        berval* next = nullptr;
        if (ldap_parse_page_controlW(handle, controls, &estimate, &next) == LDAP_SUCCESS &&
            next != nullptr) {
            if (next->bv_val != nullptr)
                cookie.assign(next->bv_val, next->bv_len);
            ber_bvfree(next);
        }
        ldap_controls_freeW(controls);
    }
    return static_cast<int32_t>(code);
}

void abandonSearch(LDAP* handle, int messageId) {
    ldap_abandon(handle, static_cast<ULONG>(messageId));
}

namespace {
struct WideMemFree {
    void operator()(PWCHAR p) const { ldap_memfreeW(p); }
};
using WideMemPtr = std::unique_ptr<WCHAR, WideMemFree>;
} // namespace

void forEachClientAttribute(
    LDAP* handle, LDAPMessage* entry,
    const std::function<void(const std::string& name, const std::vector<struct berval*>& values)>&
        visit) {
    // wldap32 has no in-place read: its copies are bounded by the caller,
    // before the program makes any of its own.
    std::vector<struct berval*> all;
    BerElement* rawBer = nullptr;
    WideMemPtr name{ldap_first_attributeW(handle, entry, &rawBer)};
    BerPtr ber(rawBer);
    for (; name; name.reset(ldap_next_attributeW(handle, entry, rawBer))) {
        ValuesPtr values{ldap_get_values_lenW(handle, entry, name.get())};
        all.clear();
        for (struct berval** v = values.get(); v != nullptr && *v != nullptr; ++v)
            all.push_back(*v);
        visit(findaro::Utf8FromWide(name.get()), all);
    }
}

std::string entryDn(LDAP* handle, LDAPMessage* entry) {
    WideMemPtr dn{ldap_get_dnW(handle, entry)};
    return dn ? findaro::Utf8FromWide(dn.get()) : std::string();
}

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

// wldap32 has no DN parser that unescapes, so the first RDN's value is read
// here by the rules of RFC 4514: backslash pairs and hex escapes, up to the
// first unescaped ',', ';' or '+'.
std::string firstRdnValue(const std::string& dn) {
    const size_t equals = dn.find('=');
    if (equals == std::string::npos || equals == 0)
        return dn;
    for (size_t i = 0; i < equals; ++i)
        if (dn[i] == ',' || dn[i] == '+' || dn[i] == '\\')
            return dn;
    std::string value;
    for (size_t i = equals + 1; i < dn.size(); ++i) {
        const char c = dn[i];
        if (c == ',' || c == ';' || c == '+')
            break;
        if (c != '\\') {
            value.push_back(c);
            continue;
        }
        if (i + 1 >= dn.size())
            return dn; // a dangling escape: not a DN
        const int high = HexDigit(dn[i + 1]);
        const int low = i + 2 < dn.size() ? HexDigit(dn[i + 2]) : -1;
        if (high >= 0 && low >= 0) {
            value.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            value.push_back(dn[i + 1]);
            ++i;
        }
    }
    return value;
}

std::string diagnosticText(LDAP* handle) {
    if (handle == nullptr)
        return {};
    PWCHAR raw = nullptr;
    if (ldap_get_optionW(handle, LDAP_OPT_SERVER_ERROR, &raw) != LDAP_SUCCESS || raw == nullptr)
        return {};
    WideMemPtr owner(raw);
    return findaro::Utf8FromWide(raw);
}

} // namespace findaro::ldapsession
