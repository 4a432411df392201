#pragma once
// The card's directory read on a worker thread, so that the card paints at
// once and stays alive while a silent server keeps the read waiting. The
// answer reaches the card as a queued event on its own thread.

#include "card/CardRead.h"
#include "settings/Settings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QObject;
class TCardReadMailbox;

// What reads a person: ReadPersonCard in the program.
using TCardReader = std::function<TCardRead(const TOptionsRec&, const std::string& dn)>;

// One read at a time for one card. A new Start supersedes the running read:
// its answer is dropped. The worker is never waited for; once this object
// is gone nothing more is delivered.
class TCardReads {
  public:
    using Delivery = std::function<void(TCardRead)>;

    // `receiver` lives on the thread that gets the answers; `delivered` is
    // called there, for as long as this object lives.
    TCardReads(QObject& receiver, TCardReader reader, Delivery delivered);
    ~TCardReads();
    TCardReads(const TCardReads&) = delete;
    TCardReads& operator=(const TCardReads&) = delete;

    void Start(const TOptionsRec& options, const std::string& dn);
    // Drops the running read's answer, if any.
    void Cancel();
    // Between a Start and the delivery of its answer.
    bool Running() const;

  private:
    std::shared_ptr<TCardReadMailbox> mailbox_;
    TCardReader reader_;
};
