#pragma once
// The card's read of one person from the directory: one base read of the
// entry and one search for the names of its manager and direct reports (an
// OR of their DNs, paged), bound as the user exactly as the live search
// binds. No Qt: the card window runs it on a worker.
#include "card/PersonCard.h"
#include "search/SearchRun.h"
#include "settings/Settings.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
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

// How a read reached the directory: through a connection of its own, the one
// kept from the card before, or a new one after the kept one had failed.
enum class CardConnection { None, Fresh, Kept, Replaced };

struct TCardRead {
    bool Ok = false;
    std::string Error; // why not, in the words the card shows
    TPersonCard Card;
    std::optional<TLinkedPerson> Manager;
    std::vector<TLinkedPerson> Reports; // by display name
    CardConnection Connection = CardConnection::None;
};

// Reads the person at `dn` for the card, with `options`' domain, referrals
// and time limit. Never throws for a directory failure: the answer says it.
TCardRead ReadPersonCard(const TOptionsRec& options, const std::string& dn);

// The bound connection of the last card read, kept for the next, so that a
// later card costs the base read and the names search only, not the
// controller's location and a Kerberos bind. It has one owner at a time:
// this keeper while idle, the read that took it while it reads. Reads may
// run at once on several threads; one that finds the connection taken makes
// its own. A kept connection to another domain, or older than `maxAge`, is
// dropped; one that fails is replaced once within the same read.
class TCardConnectionKeeper {
  public:
    static constexpr std::chrono::seconds DefaultMaxAge{300};
    explicit TCardConnectionKeeper(std::chrono::seconds maxAge = DefaultMaxAge);
    ~TCardConnectionKeeper();
    TCardConnectionKeeper(const TCardConnectionKeeper&) = delete;
    TCardConnectionKeeper& operator=(const TCardConnectionKeeper&) = delete;

    // ReadPersonCard through the kept connection, when there is one fit.
    TCardRead Read(const TOptionsRec& options, const std::string& dn);
    // The next read connects afresh (the domain's settings changed).
    void Drop();
    // Keeps a connection that a search left bound, in place of any kept
    // before: the card opened after a search reads on the search's own.
    void Offer(TBoundConnection connection);
    // Closes the kept connection once it is past `maxAge`, so that an idle
    // program holds no connection to the controller.
    void CloseExpired();

    struct TBound; // a located, connected and bound connection

  private:
    // The kept connection when it is fit for `domain`, and the generation
    // that a Keep after the read must match.
    std::unique_ptr<TBound> Take(const std::string& domain, uint64_t& generation);
    void Keep(std::unique_ptr<TBound> bound, uint64_t generation);

    const std::chrono::seconds maxAge_;
    std::mutex lock_;
    std::unique_ptr<TBound> kept_; // guarded by lock_
    uint64_t generation_ = 0;      // guarded by lock_; raised by Drop
};
