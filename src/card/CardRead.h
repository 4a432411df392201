#pragma once
// The card's read of one person from the directory: one base read of the
// entry and one search for the names of its manager and direct reports (an
// OR of their DNs, paged), bound as the user exactly as the live search
// binds. No Qt: the card window runs it on a worker.
#include "card/PersonCard.h"
#include "settings/Settings.h"

#include <optional>
#include <string>
#include <vector>

// A person the card links to: enough to show the link and open their card.
struct TLinkedPerson {
    std::string DN;
    std::string DisplayName; // displayName, else name, else the DN's first value
    std::string Title;
    bool operator==(const TLinkedPerson&) const = default;
};

struct TCardRead {
    bool Ok = false;
    std::string Error; // why not, in the words the card shows
    TPersonCard Card;
    std::optional<TLinkedPerson> Manager;
    std::vector<TLinkedPerson> Reports; // by display name
};

// Reads the person at `dn` for the card, with `options`' domain, referrals
// and time limit. Never throws for a directory failure: the answer says it.
TCardRead ReadPersonCard(const TOptionsRec& options, const std::string& dn);
