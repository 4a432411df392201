#include "card/CardReads.h"

#include <QMetaObject>
#include <QObject>

#include <exception>
#include <mutex>
#include <thread>
#include <utility>

// The hand-over between the workers and the card. Workers post; only the
// card's thread delivers. It outlives the card for as long as a worker
// holds it.
class TCardReadMailbox : public std::enable_shared_from_this<TCardReadMailbox> {
  public:
    TCardReadMailbox(QObject& receiver, TCardReads::Delivery delivered)
        : receiver_(&receiver), delivered_(std::move(delivered)) {}

    // Card's thread.
    uint64_t StartRead() {
        std::lock_guard<std::mutex> lock(lock_);
        running_ = true;
        return ++current_;
    }
    void Cancel() {
        std::lock_guard<std::mutex> lock(lock_);
        ++current_;
        running_ = false;
    }
    void Close() {
        std::lock_guard<std::mutex> lock(lock_);
        receiver_ = nullptr;
        running_ = false;
    }
    bool Running() const {
        std::lock_guard<std::mutex> lock(lock_);
        return running_;
    }

    // Any thread. The receiver cannot go while the lock is held, and Qt
    // drops the queued call if it goes before the call is delivered.
    void Post(uint64_t read, TCardRead answer) {
        std::lock_guard<std::mutex> lock(lock_);
        if (receiver_ == nullptr || read != current_)
            return;
        QMetaObject::invokeMethod(
            receiver_,
            [self = shared_from_this(), read, answer = std::move(answer)]() mutable {
                self->Deliver(read, std::move(answer));
            },
            Qt::QueuedConnection);
    }

  private:
    // Card's thread: a read superseded or cancelled after its post is
    // still dropped here.
    void Deliver(uint64_t read, TCardRead answer) {
        {
            std::lock_guard<std::mutex> lock(lock_);
            if (receiver_ == nullptr || read != current_)
                return;
            running_ = false;
        }
        delivered_(std::move(answer));
    }

    mutable std::mutex lock_;
    QObject* receiver_;
    TCardReads::Delivery delivered_; // card's thread only
    uint64_t current_ = 0;
    bool running_ = false;
};

TCardReads::TCardReads(QObject& receiver, TCardReader reader, Delivery delivered)
    : mailbox_(std::make_shared<TCardReadMailbox>(receiver, std::move(delivered))),
      reader_(std::move(reader)) {}

TCardReads::~TCardReads() {
    mailbox_->Close();
}

bool TCardReads::Running() const {
    return mailbox_->Running();
}

void TCardReads::Cancel() {
    mailbox_->Cancel();
}

void TCardReads::Start(const TOptionsRec& options, const std::string& dn) {
    const uint64_t read = mailbox_->StartRead();
    std::thread([mailbox = mailbox_, reader = reader_, read, options, dn] {
        TCardRead answer;
        try {
            answer = reader(options, dn);
        } catch (const std::exception& error) {
            answer = {};
            answer.Error = error.what();
        } catch (...) {
            answer = {};
            answer.Error = "the read failed";
        }
        mailbox->Post(read, std::move(answer));
    }).detach();
}
