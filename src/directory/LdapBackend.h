#pragma once
// The seam between the session and its platform backend (linux/ or
// windows/): owners for everything the LDAP client hands out, the calls each
// backend makes over its client, and the shared steps built on them
// (LdapSession.cpp): connect and bind, the steps of a paged search and the
// copy of an entry. Internal to the directory classes.

#include "directory/LdapEntries.h"
#include "directory/LdapSession.h"

// The platform's LDAP client header (the backend folder's LdapApi.h).
#include "LdapApi.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace findaro::ldapsession {

struct MemFree {
    void operator()(char* p) const { ldap_memfree(p); }
};
struct BerFree {
    // 0: the buffer belongs to the result message, not to the element.
    void operator()(BerElement* b) const { ber_free(b, 0); }
};
struct ValuesFree {
    void operator()(struct berval** v) const { ldap_value_free_len(v); }
};

using MemPtr = std::unique_ptr<char, MemFree>;
using BerPtr = std::unique_ptr<BerElement, BerFree>;
using ValuesPtr = std::unique_ptr<struct berval*, ValuesFree>;

// Result code used when an operation finds no connection handle to work on.
inline constexpr int32_t kNoHandle = -1;

// The connection attempt's bound, also used for every later reconnect.
inline constexpr int kConnectSeconds = 5;

// A server that accepts the connection and never answers must not hold the
// caller for ever; a Kerberos bind takes a few round trips well inside this.
inline constexpr int kBindWaitSeconds = TLdapSession::BindWaitSeconds;

// Connect as both classes do: releases any earlier handle, creates one for
// host (port 389 unless the text names one) and opens the connection within
// kConnectSeconds. The handle stays in `connection` even when the attempt
// fails; its owner releases it. Returns kNoHandle when no handle could be
// created, else the ldap_connect result.
int32_t connectHost(TLdapHandle& connection, const std::string& host);

// Binds as the logged-on user (the backend's single sign-on: a Kerberos
// ticket); no password held by the program is involved. Referrals followed
// later bind their connections the same way.
int32_t bindAsUser(LDAP* handle);

// One read's parameters, as boundedRead takes them; a search that follows a
// reference repeats them against the referred server.
struct TReadRequest {
    const char* Base = nullptr;
    int Scope = 0;
    const char* Filter = nullptr;
    char** Attributes = nullptr;
    int WaitSeconds = 0;
};

// Follows the references of one search on a connection bound as the user,
// as Windows' client does: a reference whose host is a domain name goes to a
// controller of that domain found through the locator and is bound with
// that controller's host name (the service principal a domain has; none is
// named after the domain itself); a reference to a host name is bound with
// that name. A referred server that refused the user's bind, or a reference
// none of whose servers could be reached, is the search's failure. On an
// anonymous connection references are followed anonymously, as the first.
class TReferralWatch {
  public:
    TReferralWatch(LDAP* handle, bool bound);
    ~TReferralWatch();
    TReferralWatch(const TReferralWatch&) = delete;
    TReferralWatch& operator=(const TReferralWatch&) = delete;

    // After the read of `request` ended with `result`, its references and
    // its final message in `answer` (each message of its own, in the order
    // they came): follows what the backend leaves to us and returns the
    // search's result: the code of the first referred bind that was refused,
    // LDAP_SERVER_DOWN when a reference named no server that could be
    // reached, else `result` (a referral that was followed counts as a
    // success).
    int32_t Follow(int32_t result, const std::vector<LDAPMessage*>& answer,
                   const TReadRequest& request);

    // The answers of the referred servers, each with its connection, in the
    // order they were read.
    void ForEachReferredAnswer(const std::function<void(LDAP*, LDAPMessage*)>& visit) const;

    struct TState; // the backend's

  private:
    std::unique_ptr<TState> state_;
};

// One search whose answer `answer` owns, read whole (a referred server's
// part of a search): the server-side limits are the handle's own options,
// the client waits at most `waitSeconds` and abandons the request then
// (LDAP_TIMEOUT). A null filter matches every object. Returns the result
// code; an answer cut at a size limit keeps its entries.
int32_t boundedRead(LDAP* handle, const char* base, int scope, const char* filter,
                    char** attributes, int waitSeconds, TLdapMessage& answer);

// Visits the entries of `answer` in the server's order.
void forEachEntry(LDAP* handle, LDAPMessage* answer,
                  const std::function<bool(LDAPMessage* entry)>& visit); // false stops

// bindAsUser, ended after `seconds` whatever it waits for (LDAP_TIMEOUT);
// `connection` is then empty, its handle closed once the bind returns.
int32_t bindWithin(TLdapHandle& connection, int seconds);

// The steps of a paged search (TLdapSession::Run walks them).
//
// Sends one page of `request`: its limits go to the handle (the referral
// option stays as the caller and TReferralWatch set it), and the
// paged-results control asks for `pageSize` entries after `cookie`. The
// control is not critical, so a server that cannot page answers in full (and
// is then cut at the size limit on our side). A `pageSize` of 0 sends no
// control. Sets `messageId`; returns the client's code.
int32_t sendPage(LDAP* handle, const TSearchRequest& request, int32_t pageSize,
                 const std::string& cookie, int& messageId);

enum class TMessageKind { Entry, Reference, Done, TimedOut, Failed };
// Waits at most `waitSeconds` for the next message of `messageId`, which
// `message` then owns; `code` is the client's code when it Failed.
TMessageKind nextMessage(LDAP* handle, int messageId, int waitSeconds, TLdapMessage& message,
                         int32_t& code);

// Backend, under nextMessage: the client's own wait for the next message of
// `messageId`, which `message` then owns. Returns the client's answer: the
// message's type, 0 when none came in time, anything else a failure.
int32_t awaitMessage(LDAP* handle, int messageId, int waitSeconds, TLdapMessage& message);
// Backend: the client's code for the last failure on `handle` (LDAP_SUCCESS
// when it keeps none).
int32_t lastFailure(LDAP* handle);

// The result code of a search's final message, and the cookie of its
// paged-results control (empty: the server has no more).
int32_t pageOutcome(LDAP* handle, LDAPMessage* done, std::string& cookie);

// Tells the server to stop sending, and the client to drop what still comes.
void abandonSearch(LDAP* handle, int messageId);

// A copy of one entry with its attributes and values, within the value
// bounds (what they leave out is counted in `dropped`).
std::unique_ptr<TQMLDObject> copyEntry(LDAP* handle, LDAPMessage* entry, TDroppedValues& dropped);

// Visits each attribute of `entry` in the server's order with its values,
// which are null when the client returned none. Values beyond the bounds of
// LdapEntries.h are left out before anything is copied, and counted in
// `dropped` when given; an attribute that kept none of its values is not
// visited.
void forEachAttribute(LDAP* handle, LDAPMessage* entry,
                      const std::function<void(const char* name, struct berval** values)>& visit,
                      TDroppedValues* dropped = nullptr);

// Backend, under forEachAttribute: each attribute of `entry` in the server's
// order with every value the client holds for it, as pointers into the
// client's memory (none copied on our side), empty when it returned none.
void forEachClientAttribute(
    LDAP* handle, LDAPMessage* entry,
    const std::function<void(const std::string& name, const std::vector<struct berval*>& values)>&
        visit);

// The attribute names as the client's null-terminated list of texts, pointing
// into `names`; null stands for every user attribute.
std::vector<char*> attributeList(const std::vector<std::string>& names);

// The entry's DN as the client gives it, or empty.
std::string entryDn(LDAP* handle, LDAPMessage* entry);

// The unescaped value of the DN's first RDN ("Smith, John" for
// "CN=Smith\\, John,OU=Sales,..."), or the DN itself when it does not parse.
std::string firstRdnValue(const std::string& dn);

// The server's (or the authentication layer's) own words on the last
// failure on `handle`; empty when there are none.
std::string diagnosticText(LDAP* handle);

} // namespace findaro::ldapsession
