#pragma once
// A lighter connection for looking around: the root entry and the objects
// one level below a DN, handed back as two parallel lists of texts.

#include "directory/LdapEntries.h"
#include "directory/LdapSession.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TQMLDAPBrowse : public TLdapSession {
  public:
    TQMLDAPBrowse();
    ~TQMLDAPBrowse(); // closes the connection when Connect created a handle
    TQMLDAPBrowse(const TQMLDAPBrowse&) = delete;
    TQMLDAPBrowse& operator=(const TQMLDAPBrowse&) = delete;

    int32_t SetBaseDN(const std::string& dn);
    int32_t ListChildren(std::vector<std::string>& names, std::vector<std::string>& dns);
    int32_t ReadRootDSE(std::vector<std::string>& names, std::vector<std::string>& values);
    // The root entry's defaultNamingContext, the DN of the server's domain,
    // in `context`; left empty when the entry names none. Returns the read's
    // result code.
    int32_t ReadDefaultNamingContext(std::string& context);
    // Off: the reads list this server's objects only, without chasing the
    // references to other partitions.
    int32_t SetReferrals(bool chase);

    bool Partial = false;
    int32_t EntryCount = 0;
    std::string BaseDN;

  private:
    bool Read(const std::string& base, int scope, std::vector<std::string> attributes,
              std::vector<std::unique_ptr<TQMLDObject>>& entries);

    bool chaseReferrals_ = true; // the client's default
};

// The LDAP client's text for a result code.
std::string LdapResultText(int32_t code);

// The value of the first RDN of `dn`, unescaped ("Smith, John" of
// "CN=Smith\\, John,OU=Sales,..."); the whole text when it is no DN.
std::string FirstRdnValue(const std::string& dn);
