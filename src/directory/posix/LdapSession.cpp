// The libldap backend of the directory session: connect, the SASL bind
// with the user's Kerberos ticket, referrals followed and bound as the user,
// the bounded read, the walk over attributes within the value bounds, and
// the DN and diagnostic helpers.

#include "directory/LdapBackend.h"

#include "directory/DcLocator.h"

#include <sasl/sasl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/time.h>

namespace findaro::ldapsession {

int32_t connectHost(TLdapHandle& connection, const std::string& host) {
    // libldap writes with write(): on a connection the server or the network
    // has cut, that raises SIGPIPE, which would end the program where the
    // call should fail with LDAP_SERVER_DOWN. A handler of the program's own
    // is left alone.
    static std::once_flag pipeSignal;
    std::call_once(pipeSignal, [] {
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGPIPE, SIG_IGN);
    });
    connection.reset(ldap_init(host.c_str(), LDAP_PORT));
    if (!connection)
        return kNoHandle;
    struct timeval bound = {kConnectSeconds, 0};
    ldap_set_option(connection.get(), LDAP_OPT_NETWORK_TIMEOUT, &bound);
    return ldap_connect(connection.get());
}

namespace {
// Every prompt gets its default: the ticket needs no answers, and there is
// nobody to ask.
int quietInteraction(LDAP*, unsigned, void*, void* prompts) {
    for (auto* p = static_cast<sasl_interact_t*>(prompts); p->id != SASL_CB_LIST_END; ++p) {
        const char* answer = p->defresult != nullptr ? p->defresult : "";
        p->result = answer;
        p->len = static_cast<unsigned>(std::strlen(answer));
    }
    return LDAP_SUCCESS;
}

int32_t saslBind(LDAP* handle) {
    char* configured = nullptr;
    ldap_get_option(handle, LDAP_OPT_X_SASL_MECH, &configured);
    MemPtr configuredOwner(configured);
    const char* mechanism = (configured != nullptr && *configured != '\0') ? configured : "GSSAPI";
    return ldap_sasl_interactive_bind_s(handle, nullptr, mechanism, nullptr, nullptr,
                                        LDAP_SASL_QUIET, quietInteraction, nullptr);
}

// Should libldap follow a referral by itself on a bound connection (our
// reads switch its chasing off there and follow the references themselves),
// the new connection binds exactly as the first was bound, not anonymously.
int rebindAsUser(LDAP* handle, LDAP_CONST char*, ber_tag_t, ber_int_t, void*) {
    return saslBind(handle);
}

// Hops from the first server: a reference in a referred answer is followed
// again, up to this depth (libldap's own default limit).
constexpr int kReferralHops = 5;

bool isAddress(const std::string& host) {
    unsigned char bytes[16];
    return inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
           inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

struct UrlFree {
    void operator()(LDAPURLDesc* d) const { ldap_free_urldesc(d); }
};
using UrlPtr = std::unique_ptr<LDAPURLDesc, UrlFree>;

struct MemvFree {
    void operator()(char** v) const { ldap_memvfree(reinterpret_cast<void**>(v)); }
};
using MemvPtr = std::unique_ptr<char*, MemvFree>;

} // namespace

int32_t bindAsUser(LDAP* handle) {
    if (handle == nullptr)
        return kNoHandle;
    ldap_set_rebind_proc(handle, rebindAsUser, nullptr);
    // The client starts at LDAPv2, over which no SASL bind is possible.
    int version = LDAP_VERSION3;
    ldap_set_option(handle, LDAP_OPT_PROTOCOL_VERSION, &version);
    // The service principal is named after the host as given; a reverse
    // lookup could name some other host.
    ldap_set_option(handle, LDAP_OPT_X_SASL_NOCANON, LDAP_OPT_ON);
    struct timeval wait = {kBindWaitSeconds, 0};
    ldap_set_option(handle, LDAP_OPT_TIMEOUT, &wait);
    return saslBind(handle);
}

// The referred answers, each with the connection it came over.
struct TReferralWatch::TState {
    LDAP* Handle = nullptr;
    bool Bound = false;
    struct TReferred {
        TLdapHandle Connection;
        TLdapMessage Answer;
    };
    std::vector<TReferred> Referred;
    bool SizeLimited = false;

    // Follows every reference of `answer`, read over `handle`: 0, or the code
    // that fails the search.
    int32_t FollowAll(LDAP* handle, int32_t result, const std::vector<LDAPMessage*>& answer,
                      const TReadRequest& request, int hopsLeft);
    // Follows one reference, a list of URLs naming the same objects: the
    // first URL whose server takes the user's bind and answers is read.
    int32_t FollowOne(char** urls, bool continuation, const TReadRequest& request, int hopsLeft);
};

TReferralWatch::TReferralWatch(LDAP* handle, bool bound) : state_(std::make_unique<TState>()) {
    state_->Handle = handle;
    state_->Bound = bound && handle != nullptr;
    // On a bound connection the references are ours to follow: libldap would
    // bind them with the host as the reference names it, and a domain's name
    // is no service principal of any of its controllers.
    if (state_->Bound)
        ldap_set_option(handle, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
}

TReferralWatch::~TReferralWatch() {
    if (state_->Bound)
        ldap_set_option(state_->Handle, LDAP_OPT_REFERRALS, LDAP_OPT_ON);
}

int32_t TReferralWatch::Follow(int32_t result, const std::vector<LDAPMessage*>& answer,
                               const TReadRequest& request) {
    TState& state = *state_;
    if (!state.Bound || answer.empty())
        return result;
    if (result != LDAP_SUCCESS && result != LDAP_REFERRAL && result != LDAP_SIZELIMIT_EXCEEDED)
        return result;
    if (const int32_t failed =
            state.FollowAll(state.Handle, result, answer, request, kReferralHops);
        failed != 0)
        return failed;
    if (result == LDAP_REFERRAL)
        result = LDAP_SUCCESS;
    if (result == LDAP_SUCCESS && state.SizeLimited)
        result = LDAP_SIZELIMIT_EXCEEDED;
    return result;
}

void TReferralWatch::ForEachReferredAnswer(
    const std::function<void(LDAP*, LDAPMessage*)>& visit) const {
    for (const TState::TReferred& referred : state_->Referred)
        visit(referred.Connection.get(), referred.Answer.get());
}

int32_t TReferralWatch::TState::FollowAll(LDAP* handle, int32_t result,
                                          const std::vector<LDAPMessage*>& answer,
                                          const TReadRequest& request, int hopsLeft) {
    std::vector<MemvPtr> references; // continuation references
    for (LDAPMessage* message : answer)
        for (LDAPMessage* r = ldap_first_reference(handle, message); r != nullptr;
             r = ldap_next_reference(handle, r)) {
            char** urls = nullptr;
            if (ldap_parse_reference(handle, r, &urls, nullptr, 0) == LDAP_SUCCESS &&
                urls != nullptr)
                references.emplace_back(urls);
        }
    // The base itself lies elsewhere: the search's result names where.
    MemvPtr referral;
    if (result == LDAP_REFERRAL) {
        char** urls = nullptr;
        for (LDAPMessage* message : answer)
            for (LDAPMessage* m = ldap_first_message(handle, message); m != nullptr && !urls;
                 m = ldap_next_message(handle, m))
                if (ldap_msgtype(m) == LDAP_RES_SEARCH_RESULT)
                    ldap_parse_result(handle, m, nullptr, nullptr, nullptr, &urls, nullptr, 0);
        if (urls == nullptr)
            return LDAP_REFERRAL; // a referral that names no server
        referral.reset(urls);
    }
    if ((!references.empty() || referral) && hopsLeft <= 0)
        return LDAP_REFERRAL_LIMIT_EXCEEDED;
    if (referral)
        if (const int32_t failed = FollowOne(referral.get(), false, request, hopsLeft - 1);
            failed != 0)
            return failed;
    for (const MemvPtr& urls : references)
        if (const int32_t failed = FollowOne(urls.get(), true, request, hopsLeft - 1); failed != 0)
            return failed;
    return 0;
}

int32_t TReferralWatch::TState::FollowOne(char** urls, bool continuation,
                                          const TReadRequest& request, int hopsLeft) {
    int32_t refused = 0;
    for (char** u = urls; *u != nullptr; ++u) {
        LDAPURLDesc* raw = nullptr;
        if (ldap_url_parse(*u, &raw) != LDAP_URL_SUCCESS)
            continue;
        UrlPtr url(raw);
        const std::string host = url->lud_host != nullptr ? url->lud_host : "";
        if (host.empty())
            continue;
        // A domain's name goes to one of its controllers, named by its own
        // host name; anything else is a server of that name.
        std::string server = host;
        std::string dcName;
        if (!isAddress(host) && LocateDomainController(host.c_str(), dcflags::ReturnDnsName,
                                                       dcName) == winerror::Success)
            server = RemoveBackslashPairs(dcName);
        if (url->lud_port != 0 && url->lud_port != LDAP_PORT)
            server += ":" + std::to_string(url->lud_port);

        TReferred referred;
        if (connectHost(referred.Connection, server) != LDAP_SUCCESS)
            continue;
        // The limits of the first connection hold for the referred ones.
        for (int option : {LDAP_OPT_SIZELIMIT, LDAP_OPT_TIMELIMIT}) {
            int value = 0;
            ldap_get_option(Handle, option, &value);
            ldap_set_option(referred.Connection.get(), option, &value);
        }
        if (const int32_t bound = bindWithin(referred.Connection, kBindWaitSeconds);
            bound != LDAP_SUCCESS) {
            if (refused == 0 && bound != LDAP_SERVER_DOWN && bound != LDAP_TIMEOUT)
                refused = bound;
            continue;
        }
        ldap_set_option(referred.Connection.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF);

        // The reference names the base; a continuation of a one-level search
        // names the object itself (RFC 4511, 4.5.3).
        TReadRequest again = request;
        const std::string base = url->lud_dn != nullptr ? url->lud_dn : "";
        if (!base.empty())
            again.Base = base.c_str();
        if (url->lud_scope != LDAP_SCOPE_DEFAULT)
            again.Scope = url->lud_scope;
        else if (continuation && request.Scope == LDAP_SCOPE_ONELEVEL)
            again.Scope = LDAP_SCOPE_BASE;
        if (url->lud_filter != nullptr && *url->lud_filter != '\0')
            again.Filter = url->lud_filter;
        LDAP* handle = referred.Connection.get();
        int32_t read = boundedRead(handle, again.Base, again.Scope, again.Filter, again.Attributes,
                                   again.WaitSeconds, referred.Answer);
        if (read == LDAP_SERVER_DOWN || read == LDAP_TIMEOUT || read == LDAP_CONNECT_ERROR)
            continue;
        if (read == LDAP_SIZELIMIT_EXCEEDED)
            SizeLimited = true;
        else if (read != LDAP_SUCCESS && read != LDAP_REFERRAL)
            return read;
        // Its own references, one hop further, after its entries.
        Referred.push_back(std::move(referred));
        LDAP* keptHandle = Referred.back().Connection.get();
        LDAPMessage* keptAnswer = Referred.back().Answer.get();
        return FollowAll(keptHandle, read, {keptAnswer}, again, hopsLeft);
    }
    return refused != 0 ? refused : LDAP_SERVER_DOWN;
}

int32_t boundedRead(LDAP* handle, const char* base, int scope, const char* filter,
                    char** attributes, int waitSeconds, TLdapMessage& answer) {
    answer.reset();
    if (handle == nullptr)
        return kNoHandle;
    struct timeval wait = {waitSeconds, 0};
    LDAPMessage* raw = nullptr;
    const int rc = ldap_search_st(handle, base, scope, filter, attributes, 0, &wait, &raw);
    answer.reset(raw);
    return rc;
}

int32_t sendPage(LDAP* handle, const TSearchRequest& request, int32_t pageSize,
                 const std::string& cookie, int& messageId) {
    if (handle == nullptr)
        return kNoHandle;
    int sizeLimit = request.SizeLimit > 0 ? request.SizeLimit : 0;
    int timeLimit = request.TimeLimit > 0 ? request.TimeLimit : 0;
    ldap_set_option(handle, LDAP_OPT_SIZELIMIT, &sizeLimit);
    ldap_set_option(handle, LDAP_OPT_TIMELIMIT, &timeLimit);

    struct berval previous = {static_cast<ber_len_t>(cookie.size()),
                              const_cast<char*>(cookie.data())};
    LDAPControl* page = nullptr;
    int rc = LDAP_SUCCESS;
    if (pageSize > 0)
        rc = ldap_create_page_control(handle, static_cast<ber_int_t>(pageSize),
                                      cookie.empty() ? nullptr : &previous, 0, &page);
    if (rc != LDAP_SUCCESS)
        return rc;
    LDAPControl* controls[] = {page, nullptr};
    std::vector<char*> names = attributeList(request.Attributes);
    // -1 and no time: the limits just set on the handle.
    rc = ldap_search_ext(handle, request.Base.c_str(), request.Scope,
                         request.Filter.empty() ? nullptr : request.Filter.c_str(),
                         request.Attributes.empty() ? nullptr : names.data(), 0, controls, nullptr,
                         nullptr, -1, &messageId);
    ldap_control_free(page);
    return rc;
}

int32_t awaitMessage(LDAP* handle, int messageId, int waitSeconds, TLdapMessage& message) {
    struct timeval wait = {waitSeconds, 0};
    LDAPMessage* raw = nullptr;
    const int type = ldap_result(handle, messageId, LDAP_MSG_ONE, &wait, &raw);
    message.reset(raw);
    return type;
}

int32_t lastFailure(LDAP* handle) {
    int code = LDAP_OTHER;
    ldap_get_option(handle, LDAP_OPT_RESULT_CODE, &code);
    return code;
}

int32_t pageOutcome(LDAP* handle, LDAPMessage* done, std::string& cookie) {
    cookie.clear();
    int code = LDAP_SUCCESS;
    LDAPControl** controls = nullptr;
    const int rc = ldap_parse_result(handle, done, &code, nullptr, nullptr, nullptr, &controls, 0);
    if (rc != LDAP_SUCCESS)
        return rc;
    if (LDAPControl* page = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, controls, nullptr)) {
        ber_int_t estimate = 0;
        struct berval next = {0, nullptr};
        if (ldap_parse_pageresponse_control(handle, page, &estimate, &next) == LDAP_SUCCESS &&
            next.bv_val != nullptr) {
            cookie.assign(next.bv_val, next.bv_len);
            ber_memfree(next.bv_val);
        }
    }
    ldap_controls_free(controls);
    return code;
}

void abandonSearch(LDAP* handle, int messageId) {
    ldap_abandon_ext(handle, messageId, nullptr, nullptr);
}

void forEachClientAttribute(
    LDAP* handle, LDAPMessage* entry,
    const std::function<void(const std::string& name, const std::vector<struct berval*>& values)>&
        visit) {
    // Names and values are read in place, pointing into the answer, so that a
    // value beyond its bound is never copied (ldap_get_values_len would copy
    // every value whole first).
    BerElement* rawBer = nullptr;
    struct berval dn = {0, nullptr}; // read past, not used
    const int started = ldap_get_dn_ber(handle, entry, &rawBer, &dn);
    BerPtr ber(rawBer);
    if (started != LDAP_SUCCESS || !ber)
        return;
    struct berval name = {0, nullptr};
    BerVarray values = nullptr;
    std::vector<struct berval*> all;
    while (ldap_get_attribute_ber(handle, entry, rawBer, &name, &values) == LDAP_SUCCESS &&
           name.bv_val != nullptr) {
        std::unique_ptr<struct berval, decltype(&ber_memfree)> list(values, ber_memfree);
        values = nullptr;
        all.clear();
        for (struct berval* v = list.get(); v != nullptr && v->bv_val != nullptr; ++v)
            all.push_back(v);
        visit(std::string(name.bv_val, name.bv_len), all);
    }
}

std::string entryDn(LDAP* handle, LDAPMessage* entry) {
    MemPtr dn{ldap_get_dn(handle, entry)};
    return dn ? std::string(dn.get()) : std::string();
}

namespace {
struct DnFree {
    void operator()(LDAPDN dn) const { ldap_dnfree(dn); }
};
using DnPtr = std::unique_ptr<LDAPAVA**, DnFree>;
} // namespace

std::string firstRdnValue(const std::string& dn) {
    LDAPDN parsed = nullptr;
    if (ldap_str2dn(dn.c_str(), &parsed, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS)
        return dn;
    DnPtr owner(parsed);
    if (parsed == nullptr || parsed[0] == nullptr || parsed[0][0] == nullptr)
        return dn;
    const struct berval& value = parsed[0][0]->la_value;
    return std::string(value.bv_val, value.bv_len);
}

std::string diagnosticText(LDAP* handle) {
    if (handle == nullptr)
        return {};
    char* raw = nullptr;
    ldap_get_option(handle, LDAP_OPT_DIAGNOSTIC_MESSAGE, &raw);
    MemPtr text(raw);
    return text ? std::string(text.get()) : std::string();
}

} // namespace findaro::ldapsession
