#pragma once
// The search run: locate a controller, bind, search every container and fill
// the results table. It talks to its window only through ISearchView.

#include "search/ResultsTable.h"

#include <memory>
#include <string>
#include <vector>

class TQMLDAP;
class TDiagnosticsLog;
struct TDroppedValues;

enum class MessageIcon { Error, Warning, Information };

class ISearchView {
  public:
    virtual ~ISearchView() = default;
    // Sets the status line and repaints it at once.
    virtual void SetStatus(const std::string& text) = 0;
    // Sets the status line without repainting (it shows at the next paint).
    virtual void SetStatusLater(const std::string& text) = 0;
    virtual void ShowMessage(const std::string& text, const std::string& caption,
                             MessageIcon icon) = 0;
    // Lets the waiting window events through once.
    virtual void ProcessEvents() = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    virtual void RepaintWindow() = 0;
    virtual IResultsTable& ResultsTable() = 0;
};

// Host name of a domain controller of `domainName`'s domain (empty: the
// workstation's own), or empty when none was found.
std::string FindDirectoryServer(const std::string& domainName);

// The diagnostics line for what a container's search left out under the
// value bounds.
std::string DroppedValuesText(const TDroppedValues& dropped);

// One AddAttribute for each Display* flag of `options` that is on, in column order.
void AddRequestedAttributes(TQMLDAP& connection, const TOptionsRec& options);

// How a run ended: searched (with or without failed containers), or stopped
// before searching (NoContainer: none configured and the default container
// could not be read).
enum class SearchOutcome {
    Completed,
    CompletedWithErrors,
    NoServer,
    ConnectFailed,
    BindFailed,
    NoContainer
};

// How a run ended, and what it found that belongs in the settings.
struct TSearchRunReport {
    SearchOutcome Outcome = SearchOutcome::Completed;
    // The users' container of the default naming context, searched because
    // no container was configured; empty otherwise. The program keeps it in
    // OptionsRec.SearchDN, so that the next run searches it without reading
    // the root entry again.
    std::string DefaultContainer;
    // Rows added to the table, and whether a container held more people
    // than the size limit let through.
    int32_t Rows = 0;
    bool More = false;
};

// A connection that a search run leaves bound for a later read on the same
// controller, so that the read pays neither the controller's location nor
// a Kerberos bind.
struct TBoundConnection {
    TBoundConnection();
    ~TBoundConnection();
    TBoundConnection(TBoundConnection&&) noexcept;
    TBoundConnection& operator=(TBoundConnection&&) noexcept;

    std::string Domain; // as the settings name it; empty: the workstation's own
    std::string Host;
    std::unique_ptr<TQMLDAP> Ldap; // null: none was left
};

// Locates a controller of DomainName's domain, binds as the user, searches
// every container of options.SearchDN with the filter for `searchText`
// (UTF-8) and appends the rows to the view's table; the log is emptied first.
// With no container configured, it searches the users' container of the
// default naming context and reports it. The busy cursor is on for the whole
// run, except while the no-server box waits for the user. The program passes
// OptionsRec, whose notes from the settings file each run logs again.
TSearchRunReport RunSearch(ISearchView& view, TDiagnosticsLog& log, const std::string& searchText,
                           const TOptionsRec& options);
// The same with the notes to log given: a run on a worker gets a copy of
// OptionsRec and the notes taken with it. With `keep`, a run whose every
// container was searched leaves its connection bound there, its results
// cleared, instead of unbinding.
TSearchRunReport RunSearch(ISearchView& view, TDiagnosticsLog& log, const std::string& searchText,
                           const TOptionsRec& options,
                           const std::vector<std::string>& settingsNotes,
                           TBoundConnection* keep = nullptr);
