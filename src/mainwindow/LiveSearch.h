#pragma once
// The live search on a worker thread, so that the window stays alive while a
// silent server keeps a search waiting. The worker's view calls and log lines
// reach the window as queued events on its own thread, in the order the run
// makes them.

#include "search/SearchRun.h"
#include "settings/Settings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;
class TDiagnosticsLog;
class TLiveSearchMailbox;

// What receives a live search on the window's thread: the view calls, the
// log lines, and its end.
class ILiveSearchHost : public ISearchView {
  public:
    virtual TDiagnosticsLog& RunLog() = 0;
    // `report` is null when the run failed with an exception, which is
    // raised again on the window's thread right after.
    virtual void LiveSearchEnded(const TSearchRunReport* report) = 0;
};

// One live search at a time for one window. A new Start supersedes the
// running one: its remaining calls are dropped and its rows never shown,
// while its worker finishes or times out on its own and closes its
// connection. The worker is never waited for, so that neither a new search
// nor the end of the program hangs on a silent server.
class TLiveSearch {
  public:
    // `receiver` lives on the thread that gets the calls; `host` is called
    // there, for as long as this object lives.
    TLiveSearch(QObject& receiver, ILiveSearchHost& host);
    ~TLiveSearch();
    TLiveSearch(const TLiveSearch&) = delete;
    TLiveSearch& operator=(const TLiveSearch&) = delete;

    // `settingsNotes`: what the run logs about the settings file, taken here
    // because the worker must not read the program's globals. With
    // `keepConnection`, a run that searched cleanly hands it its bound
    // connection, on the worker, before its end reaches the host.
    using TConnectionSink = std::function<void(TBoundConnection)>;
    void Start(const std::string& searchText, const TOptionsRec& options,
               std::vector<std::string> settingsNotes, TConnectionSink keepConnection = {});
    // Between a Start and the host's LiveSearchEnded for it.
    bool Running() const;
    // Workers still running, superseded ones included; what they posted is
    // queued by the time they are counted out.
    int Workers() const;

  private:
    std::shared_ptr<TLiveSearchMailbox> mailbox_;
};
