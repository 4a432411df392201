#include "mainwindow/LiveSearch.h"

#include "search/Diagnostics.h"

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

// The hand-over between the workers and the window. Workers post; only the
// window's thread takes events out and calls the host. It outlives the
// window for as long as a worker holds it.
class TLiveSearchMailbox : public std::enable_shared_from_this<TLiveSearchMailbox> {
  public:
    using Event = std::function<void(ILiveSearchHost&)>;

    TLiveSearchMailbox(QObject& receiver, ILiveSearchHost& host)
        : receiver_(&receiver), host_(&host) {}

    // Window's thread: a new run; what older ones still post is dropped.
    uint64_t StartRun() {
        std::lock_guard<std::mutex> lock(lock_);
        queue_.clear();
        running_ = true;
        return ++current_;
    }

    // Window's thread: the window goes; nothing more is posted to it.
    void Close() {
        std::lock_guard<std::mutex> lock(lock_);
        receiver_ = nullptr;
        host_ = nullptr;
        queue_.clear();
        running_ = false;
    }

    bool Running() const { return running_; }

    // Any thread. The receiver cannot go while the lock is held, and Qt
    // drops the wake-up if it goes before the wake-up is delivered.
    void Post(uint64_t run, Event event) {
        std::lock_guard<std::mutex> lock(lock_);
        if (receiver_ == nullptr || run != current_)
            return;
        queue_.emplace_back(run, std::move(event));
        if (!wakePending_)
            Wake();
    }

  private:
    // Window's thread. A message box's own event loop may call this again
    // while an event is being handled; the outer call goes on after the box,
    // so that the events keep their order.
    void Deliver() {
        if (delivering_)
            return;
        delivering_ = true;
        // Also when an event throws: what is left still gets delivered.
        struct Rearm {
            TLiveSearchMailbox& mailbox;
            ~Rearm() {
                mailbox.delivering_ = false;
                std::lock_guard<std::mutex> lock(mailbox.lock_);
                mailbox.wakePending_ = false;
                if (!mailbox.queue_.empty() && mailbox.receiver_ != nullptr)
                    mailbox.Wake();
            }
        } rearm{*this};
        Event event;
        while (Next(event))
            event(*host_);
    }

    // With the lock held.
    void Wake() {
        wakePending_ = true;
        QMetaObject::invokeMethod(
            receiver_, [self = shared_from_this()] { self->Deliver(); }, Qt::QueuedConnection);
    }

    bool Next(Event& event) {
        std::lock_guard<std::mutex> lock(lock_);
        while (!queue_.empty()) {
            auto [run, front] = std::move(queue_.front());
            queue_.pop_front();
            if (run == current_ && host_ != nullptr) {
                event = std::move(front);
                return true;
            }
        }
        return false;
    }

    friend class TLiveSearch;
    friend class TQueuedSearchView;

    mutable std::mutex lock_;
    QObject* receiver_;
    ILiveSearchHost* host_;
    uint64_t current_ = 0;
    std::deque<std::pair<uint64_t, Event>> queue_;
    bool wakePending_ = false;
    std::atomic<int> workers_{0};
    bool delivering_ = false; // window's thread only
    bool running_ = false;    // window's thread only
};

namespace {

// The worker's side of the window: every call becomes an event for the
// window's thread, with its arguments copied.
class TQueuedSearchView : public ISearchView, public IResultsTable {
  public:
    TQueuedSearchView(std::shared_ptr<TLiveSearchMailbox> mailbox, uint64_t run)
        : mailbox_(std::move(mailbox)), run_(run) {}

    void Post(TLiveSearchMailbox::Event event) { mailbox_->Post(run_, std::move(event)); }

    void SetStatus(const std::string& text) override {
        Post([text](ILiveSearchHost& host) { host.SetStatus(text); });
    }
    void SetStatusLater(const std::string& text) override {
        Post([text](ILiveSearchHost& host) { host.SetStatusLater(text); });
    }
    // The worker goes on: the run shows nothing after its box, and a worker
    // waiting for an answer could outlive the window it waits for.
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override {
        Post([text, caption, icon](ILiveSearchHost& host) {
            host.ShowMessage(text, caption, icon);
        });
    }
    // The window's thread is never held by the run, so there is nothing to let through.
    void ProcessEvents() override {}
    void SetBusyCursor(bool busy) override {
        Post([busy](ILiveSearchHost& host) { host.SetBusyCursor(busy); });
    }
    void RepaintWindow() override {
        Post([](ILiveSearchHost& host) { host.RepaintWindow(); });
    }
    IResultsTable& ResultsTable() override { return *this; }

    void ClearRows() override {
        Post([](ILiveSearchHost& host) { host.ResultsTable().ClearRows(); });
    }
    void ClearColumns() override {
        Post([](ILiveSearchHost& host) { host.ResultsTable().ClearColumns(); });
    }
    void AddColumn(const std::string& caption) override {
        Post([caption](ILiveSearchHost& host) { host.ResultsTable().AddColumn(caption); });
    }
    void AddRow(const std::vector<std::string>& cells) override {
        Post([cells](ILiveSearchHost& host) { host.ResultsTable().AddRow(cells); });
    }
    void AddEntryRow(const std::string& dn, const std::vector<std::string>& cells) override {
        Post([dn, cells](ILiveSearchHost& host) { host.ResultsTable().AddEntryRow(dn, cells); });
    }

  private:
    std::shared_ptr<TLiveSearchMailbox> mailbox_;
    uint64_t run_;
};

// The run's log lives on the worker; each change is handed to the window's
// log as it happens, stamped as the worker made it.
void ForwardLogChanges(TDiagnosticsLog& log, TQueuedSearchView& view) {
    auto handed = std::make_shared<size_t>(0);
    log.Changed = [&log, &view, handed] {
        const std::vector<std::string>& lines = log.Lines();
        // A change that adds no line is a clear, also of an empty log.
        if (lines.size() <= *handed) {
            *handed = 0;
            view.Post([](ILiveSearchHost& host) { host.RunLog().ClearDiagnostics(); });
        }
        for (; *handed < lines.size(); ++*handed)
            view.Post([line = lines[*handed]](ILiveSearchHost& host) {
                host.RunLog().AppendStampedLine(line);
            });
    };
}

} // namespace

TLiveSearch::TLiveSearch(QObject& receiver, ILiveSearchHost& host)
    : mailbox_(std::make_shared<TLiveSearchMailbox>(receiver, host)) {}

TLiveSearch::~TLiveSearch() {
    mailbox_->Close();
}

bool TLiveSearch::Running() const {
    return mailbox_->Running();
}

int TLiveSearch::Workers() const {
    return mailbox_->workers_;
}

void TLiveSearch::Start(const std::string& searchText, const TOptionsRec& options,
                        std::vector<std::string> settingsNotes, TConnectionSink keepConnection) {
    const uint64_t run = mailbox_->StartRun();
    ++mailbox_->workers_;
    std::thread([mailbox = mailbox_, run, searchText, options, notes = std::move(settingsNotes),
                 keepConnection = std::move(keepConnection)] {
        TQueuedSearchView view(mailbox, run);
        TDiagnosticsLog log;
        ForwardLogChanges(log, view);
        std::exception_ptr failure;
        TSearchRunReport report;
        try {
            TBoundConnection bound;
            report =
                RunSearch(view, log, searchText, options, notes, keepConnection ? &bound : nullptr);
            if (bound.Ldap)
                keepConnection(std::move(bound));
        } catch (...) {
            failure = std::current_exception();
        }
        view.Post([mailbox, report, failure](ILiveSearchHost& host) {
            mailbox->running_ = false;
            host.LiveSearchEnded(failure ? nullptr : &report);
            if (failure)
                std::rethrow_exception(failure);
        });
        --mailbox->workers_; // after its last post
    }).detach();
}
