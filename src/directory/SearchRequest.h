#pragma once
// One directory search as a value, and what it brought back. The session
// runs it page by page (RFC 2696) and never holds more than the size limit,
// whatever the server does.

#include "directory/LdapEntries.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Active Directory answers no more than this many entries to one request.
inline constexpr int32_t kLargestPage = 1000;

struct TSearchRequest {
    std::string Base;
    int32_t Scope = 2;                   // LDAP_SCOPE_BASE 0, ONELEVEL 1, SUBTREE 2
    std::string Filter;                  // empty: every object
    std::vector<std::string> Attributes; // empty: all user attributes
    int32_t SizeLimit = 0;               // 0 or less: none
    int32_t TimeLimit = 0;               // seconds the server may spend; 0 or less: none
    bool Referrals = false;              // chase references, bound as the user
    int32_t PageSize = kLargestPage;     // capped at kLargestPage and at the size limit
    int32_t WaitSeconds = 0;             // the client's whole wait; 0: SearchWaitSeconds(TimeLimit)
    // For a reader that keeps every entry elsewhere (the people index): each
    // page's entries are handed over as the page ends and never pile up in
    // the answer, the wait bounds each page rather than the whole read, and
    // false ends the read there (the answer says Stopped). Pages need a
    // search without referrals.
    std::function<bool(std::vector<std::unique_ptr<TQMLDObject>>& page)> TakePage;
};

struct TSearchAnswer {
    // The LDAP result code: 0, or LDAP_SIZELIMIT_EXCEEDED (4) when the answer
    // was cut at the size limit (its entries are then all here); any other
    // code is a failure and leaves Entries empty.
    int32_t Result = 0;
    std::vector<std::unique_ptr<TQMLDObject>> Entries;
    // The server had more than was read (its last cookie was not empty, or it
    // sent past the limit).
    bool More = false;
    // Entries that arrived from the server, including any read past the
    // limit before the search was abandoned.
    int32_t Received = 0;
    // What was left out of the entries under the value bounds.
    TDroppedValues Dropped;
    // The request's TakePage ended the read before the server had sent all.
    bool Stopped = false;
};
