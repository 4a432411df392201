#include "directory/LdapSession.h"

#include "directory/LdapBackend.h"

#include "directory/LdapConnection.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

void TLdapUnbind::operator()(ldap* handle) const {
    ldap_unbind(handle);
}

void TLdapMessageFree::operator()(ldapmsg* message) const {
    ldap_msgfree(message);
}

namespace findaro::ldapsession {

namespace {
// A bind that its caller stopped waiting for: the thread that runs it owns
// the handle from then on and closes it when the bind ends after all.
struct TBindJob {
    std::mutex Lock;
    std::condition_variable Ended;
    bool Done = false;
    bool Abandoned = false;
    int32_t Result = 0;
    TLdapHandle Handle;
};
} // namespace

int32_t bindWithin(TLdapHandle& connection, int seconds) {
    if (!connection)
        return kNoHandle;
    // The LDAP wait alone does not bound the bind: the Kerberos exchange
    // with a controller that stopped answering (about 27 s of the Kerberos
    // library's own retries) and any name lookup come before it. So the bind
    // runs on a thread of its own, and the caller stops waiting at the bound.
    auto job = std::make_shared<TBindJob>();
    job->Handle = std::move(connection);
    LDAP* handle = job->Handle.get();
    std::thread([job, handle] {
        const int32_t result = bindAsUser(handle);
        std::lock_guard<std::mutex> lock(job->Lock);
        job->Result = result;
        job->Done = true;
        if (job->Abandoned)
            job->Handle.reset();
        job->Ended.notify_all();
    }).detach();

    std::unique_lock<std::mutex> lock(job->Lock);
    if (!job->Ended.wait_for(lock, std::chrono::seconds(seconds), [&] { return job->Done; })) {
        // The handle stays with the thread; the caller goes on without one.
        job->Abandoned = true;
        return LDAP_TIMEOUT;
    }
    connection = std::move(job->Handle);
    return job->Result;
}

void forEachEntry(LDAP* handle, LDAPMessage* answer,
                  const std::function<bool(LDAPMessage* entry)>& visit) {
    if (handle == nullptr || answer == nullptr)
        return;
    for (LDAPMessage* e = ldap_first_entry(handle, answer); e != nullptr;
         e = ldap_next_entry(handle, e))
        if (!visit(e))
            return;
}

namespace {
// A search reference, [APPLICATION 19] of RFC 4511: libldap names it
// LDAP_RES_SEARCH_REFERENCE, wldap32 LDAP_RES_REFERRAL.
constexpr int32_t kSearchReference = 0x73;
} // namespace

TMessageKind nextMessage(LDAP* handle, int messageId, int waitSeconds, TLdapMessage& message,
                         int32_t& code) {
    switch (awaitMessage(handle, messageId, std::max(waitSeconds, 0), message)) {
    case LDAP_RES_SEARCH_ENTRY:
        return TMessageKind::Entry;
    case kSearchReference:
        return TMessageKind::Reference;
    case LDAP_RES_SEARCH_RESULT:
        return TMessageKind::Done;
    case 0:
        return TMessageKind::TimedOut;
    default:
        code = lastFailure(handle);
        if (code == LDAP_SUCCESS)
            code = LDAP_OTHER;
        return TMessageKind::Failed;
    }
}

void forEachAttribute(LDAP* handle, LDAPMessage* entry,
                      const std::function<void(const char* name, struct berval** values)>& visit,
                      TDroppedValues* dropped) {
    TDroppedValues counted;
    TDroppedValues& drops = dropped != nullptr ? *dropped : counted;
    std::vector<struct berval*> kept;
    forEachClientAttribute(handle, entry,
                           [&](const std::string& name, const std::vector<struct berval*>& values) {
                               kept.clear();
                               for (size_t index = 0; index < values.size(); ++index)
                                   if (drops.Keep(name, index, values[index]->bv_len))
                                       kept.push_back(values[index]);
                               if (kept.empty() && !values.empty())
                                   return;
                               kept.push_back(nullptr);
                               visit(name.c_str(), values.empty() ? nullptr : kept.data());
                           });
}

std::vector<char*> attributeList(const std::vector<std::string>& names) {
    std::vector<char*> list;
    for (const std::string& name : names)
        list.push_back(const_cast<char*>(name.c_str()));
    list.push_back(nullptr);
    return list;
}

std::unique_ptr<TQMLDObject> copyEntry(LDAP* handle, LDAPMessage* message,
                                       TDroppedValues& dropped) {
    auto entry = std::make_unique<TQMLDObject>();
    entry->DN = entryDn(handle, message);
    forEachAttribute(
        handle, message,
        [&](const char* name, struct berval** values) {
            auto attribute = std::make_unique<TQMLDAttribute>();
            attribute->Name = name;
            for (struct berval** v = values; v != nullptr && *v != nullptr; ++v) {
                auto value = std::make_unique<TQMLDAttributeValue>();
                value->SetValue((*v)->bv_val, static_cast<uint32_t>((*v)->bv_len));
                attribute->Values.push_back(std::move(value));
            }
            entry->Attributes.push_back(std::move(attribute));
        },
        &dropped);
    return entry;
}

} // namespace findaro::ldapsession

TSearchAnswer TLdapSession::Run(const TSearchRequest& request) {
    using namespace findaro::ldapsession;
    using Clock = std::chrono::steady_clock;
    TSearchAnswer answer;
    LDAP* ld = Connection.get();
    if (ld == nullptr) {
        answer.Result = LastResult = kNoHandle;
        return answer;
    }
    const int32_t limit = request.SizeLimit > 0 ? request.SizeLimit : 0;
    // A page holds one entry more than the limit leaves room for: that one,
    // if it comes, says there was more (a full page's cookie does not, with
    // Samba) and ends the read.
    const int32_t largest = std::clamp(request.PageSize, 1, kLargestPage);
    const auto pageFor = [&](size_t held) {
        return limit > 0 ? std::min(largest, limit - static_cast<int32_t>(held) + 1) : largest;
    };
    // A search that follows references is sent whole: where the client
    // follows them itself (wldap32, an anonymous libldap connection) it
    // repeats the request as first sent, and a referred server would get a
    // paging state that is not its own. Our own stop still bounds what is
    // read. One entry needs no pages either.
    const bool paged = !request.Referrals && request.Scope != LDAP_SCOPE_BASE;
    int32_t pageSize = paged ? pageFor(0) : 0;
    const int32_t wait =
        request.WaitSeconds > 0 ? request.WaitSeconds : SearchWaitSeconds(request.TimeLimit);
    auto deadline = Clock::now() + std::chrono::seconds(wait);
    std::optional<TReferralWatch> referrals;
    if (request.Referrals)
        referrals.emplace(ld, bound_);

    const auto fail = [&](int32_t code) {
        answer.Entries.clear();
        answer.More = false;
        answer.Dropped = {};
        answer.Result = LastResult = code;
        return std::move(answer);
    };
    // The references and the final message, for the references we follow.
    std::vector<TLdapMessage> kept;
    std::string cookie;
    int32_t result = LDAP_SUCCESS;
    size_t handedOver = 0; // entries already given to TakePage
    const auto held = [&] { return answer.Entries.size() + handedOver; };
    // Gives what the answer holds to TakePage; false when it wants no more.
    const auto handOver = [&] {
        if (!request.TakePage)
            return true;
        handedOver += answer.Entries.size();
        const bool more = request.TakePage(answer.Entries);
        answer.Entries.clear();
        answer.Stopped = answer.Stopped || !more;
        return more;
    };
    for (;;) {
        int messageId = 0;
        if (const int32_t rc = sendPage(ld, request, pageSize, cookie, messageId); rc != 0)
            return fail(rc);
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - Clock::now());
            TLdapMessage message;
            int32_t code = 0;
            const TMessageKind kind =
                left.count() > 0
                    ? nextMessage(ld, messageId, static_cast<int>(left.count()), message, code)
                    : TMessageKind::TimedOut;
            if (kind == TMessageKind::TimedOut) {
                abandonSearch(ld, messageId);
                return fail(LDAP_TIMEOUT);
            }
            if (kind == TMessageKind::Failed)
                return fail(code);
            if (kind == TMessageKind::Reference) {
                if (referrals)
                    kept.push_back(std::move(message));
                continue;
            }
            if (kind == TMessageKind::Entry) {
                ++answer.Received;
                if (limit > 0 && static_cast<int32_t>(held()) >= limit) {
                    // One past the limit: the server has more (or ignores
                    // both the size limit and paging); nothing more is read.
                    abandonSearch(ld, messageId);
                    answer.More = true;
                    answer.Result = LastResult = LDAP_SIZELIMIT_EXCEEDED;
                    handOver();
                    return answer;
                }
                answer.Entries.push_back(copyEntry(ld, message.get(), answer.Dropped));
                continue;
            }
            // Done: this page's result.
            result = pageOutcome(ld, message.get(), cookie);
            if (referrals)
                kept.push_back(std::move(message));
            break;
        }
        if (result == LDAP_SIZELIMIT_EXCEEDED || result == LDAP_PARTIAL_RESULTS) {
            answer.More = true;
            handOver();
            break;
        }
        // A referral (the base lies elsewhere) is the references' to settle.
        if (result != LDAP_SUCCESS && !(referrals && result == LDAP_REFERRAL))
            return fail(result);
        if (request.TakePage) {
            // Stopped between pages: the server forgets the paging state
            // with the connection.
            if (!handOver())
                break;
            deadline = Clock::now() + std::chrono::seconds(wait);
        }
        if (cookie.empty() || !paged)
            break;
        pageSize = pageFor(held());
    }

    if (referrals) {
        // The same read again on each referred server, within what is left
        // of the wait; a referred server that refused the user's bind, or a
        // reference none of whose servers could be reached, fails the search.
        std::vector<char*> names = attributeList(request.Attributes);
        const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - Clock::now());
        const TReadRequest again{request.Base.c_str(), request.Scope,
                                 request.Filter.empty() ? nullptr : request.Filter.c_str(),
                                 request.Attributes.empty() ? nullptr : names.data(),
                                 static_cast<int>(std::max<int64_t>(left.count(), 1))};
        std::vector<LDAPMessage*> messages;
        for (const TLdapMessage& m : kept)
            messages.push_back(m.get());
        result = referrals->Follow(result, messages, again);
        if (result != LDAP_SUCCESS && result != LDAP_SIZELIMIT_EXCEEDED &&
            result != LDAP_PARTIAL_RESULTS)
            return fail(result);
        referrals->ForEachReferredAnswer([&](LDAP* from, LDAPMessage* referred) {
            forEachEntry(from, referred, [&](LDAPMessage* e) {
                ++answer.Received;
                if (limit > 0 && static_cast<int32_t>(held()) >= limit) {
                    answer.More = true;
                    result = LDAP_SIZELIMIT_EXCEEDED;
                    return false;
                }
                answer.Entries.push_back(copyEntry(from, e, answer.Dropped));
                return true;
            });
        });
        if (result == LDAP_SIZELIMIT_EXCEEDED || result == LDAP_PARTIAL_RESULTS)
            answer.More = true;
        // Read whole, so handed over as one page.
        if (!answer.Entries.empty())
            handOver();
    }
    answer.Result = LastResult = result;
    return answer;
}

int32_t TLdapSession::Connect(const std::string& hostName) {
    using namespace findaro::ldapsession;
    const int32_t result = connectHost(Connection, hostName);
    if (Connection) // no handle, no connection attempt to record
        LastResult = result;
    return result;
}

int32_t TLdapSession::Bind() {
    using namespace findaro::ldapsession;
    LastResult = bindWithin(Connection, kBindWaitSeconds);
    bound_ = LastResult == 0;
    bindTimedOut_ = LastResult == LDAP_TIMEOUT;
    return LastResult;
}
