#pragma once
// The connection both directory classes are built on, declared without the
// LDAP client's header so that their callers need not see it.

#include "directory/LdapHandle.h"
#include "directory/SearchRequest.h"

#include <cstdint>
#include <string>

// The connection both directory classes are built on: the handle's one owner,
// the last result code, and the connect and bind steps they share.
class TLdapSession {
  public:
    // ldap_init for the host (port 389 unless the text names one), then
    // ldap_connect within 5 s: 0, -1 when no handle could be created (the
    // result code then stays as it was), else the ldap_connect result. The
    // handle is kept after a failed attempt; it closes with the object.
    int32_t Connect(const std::string& hostName);
    // Binds as the logged-on user through SASL, with the user's Kerberos
    // ticket, the whole bind bounded; referrals followed later are bound the
    // same way.
    int32_t Bind();
    // Runs one search on the bound connection, page by page, and stops
    // reading (and abandons the request) once it holds the size limit. The
    // client waits at most SearchWaitSeconds(request.TimeLimit) in all.
    // Sets LastResult to the answer's Result.
    TSearchAnswer Run(const TSearchRequest& request);
    // Whether the last Bind ended because the server did not answer within
    // BindWaitSeconds, rather than with a refusal.
    bool BindTimedOut() const { return bindTimedOut_; }

    // The bound of the whole bind.
    static constexpr int BindWaitSeconds = 10;

    TLdapHandle Connection; // closes itself; Unbind only closes it sooner
    int32_t LastResult = 0;

  protected:
    bool bound_ = false; // whether the last Bind went through
    bool bindTimedOut_ = false;
};
