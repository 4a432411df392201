#include "search/SearchRun.h"

#include "directory/LdapBrowser.h"
#include "directory/LdapConnection.h"
#include "search/Diagnostics.h"
#include "search/FailureStatus.h"
#include "search/TelephoneSpellings.h"
#include "settings/Settings.h"

#include "BuildInfo.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

// The hourglass from the start of a run to every way out of it.
class TBusyCursor {
  public:
    explicit TBusyCursor(ISearchView& view) : view_(view) {
        view_.SetBusyCursor(true);
        on_ = true;
    }
    ~TBusyCursor() {
        try {
            Release();
        } catch (...) {
            // Nothing sensible is left to do with a view that fails here.
        }
    }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

    void Release() {
        if (on_) {
            on_ = false;
            view_.SetBusyCursor(false);
        }
    }

  private:
    ISearchView& view_;
    bool on_ = false;
};

// The root entry was read but names no default naming context
// (LDAP_NO_SUCH_ATTRIBUTE).
constexpr int32_t kNoNamingContext = 16;

// No container configured: the users' container of the server's default
// naming context. The browser's own connection closes with it. Returns 0, or
// the code that says why no container was found: the read's, else the
// browser's bind's, else kNoNamingContext.
int32_t ReadDefaultContainer(const std::string& host, std::string& container) {
    TQMLDAPBrowse browser;
    browser.Connect(host);
    const int32_t bound = browser.Bind();
    std::string context;
    if (const int32_t read = browser.ReadDefaultNamingContext(context); read != 0)
        return read;
    if (!context.empty()) {
        container = UsersContainerOf(context);
        return 0;
    }
    return bound != 0 ? bound : kNoNamingContext;
}

} // namespace

std::string DroppedValuesText(const TDroppedValues& dropped) {
    std::string text = "Values left out :";
    if (dropped.TooLarge != 0)
        text += " " + std::to_string(dropped.TooLarge) + " larger than " +
                std::to_string(MaxValueBytes / 1024) + " KiB (photos " +
                std::to_string(MaxPhotoBytes / 1024) + " KiB)" +
                (dropped.BeyondCount != 0 ? "," : "");
    if (dropped.BeyondCount != 0)
        text += " " + std::to_string(dropped.BeyondCount) + " beyond the first " +
                std::to_string(MaxValuesPerAttribute) + " of one attribute";
    text += " - in";
    for (size_t i = 0; i < dropped.Attributes.size(); ++i)
        text += (i == 0 ? " " : ", ") + dropped.Attributes[i];
    return text;
}

void AddRequestedAttributes(TQMLDAP& connection, const TOptionsRec& options) {
    for (const ResultColumnDef& column : ResultColumnTable())
        if (options.*column.Flag != 0)
            connection.AddAttribute(column.Attribute);
}

TSearchRunReport RunSearch(ISearchView& view, TDiagnosticsLog& log, const std::string& searchText,
                           const TOptionsRec& options) {
    static const std::vector<std::string> none;
    return RunSearch(view, log, searchText, options,
                     &options == &OptionsRec ? SettingsNotes() : none);
}

TBoundConnection::TBoundConnection() = default;
TBoundConnection::~TBoundConnection() = default;
TBoundConnection::TBoundConnection(TBoundConnection&&) noexcept = default;
TBoundConnection& TBoundConnection::operator=(TBoundConnection&&) noexcept = default;

TSearchRunReport RunSearch(ISearchView& view, TDiagnosticsLog& log, const std::string& searchText,
                           const TOptionsRec& options,
                           const std::vector<std::string>& settingsNotes, TBoundConnection* keep) {
    TSearchRunReport report;
    bool errorFlag = false;
    TBusyCursor busy(view);
    view.RepaintWindow();
    log.ClearDiagnostics();
    // Values of the file that were brought into range, so that each search
    // says which settings were not used as written.
    for (const std::string& note : settingsNotes)
        log.LogDiagnostic(note);

    // Closes its connection on every way out.
    auto ldap = std::make_unique<TQMLDAP>();

    view.SetStatus("Connecting to Directory");
    log.LogDiagnostic("Connecting to Directory");
    const std::string host = FindDirectoryServer(options.DomainName);
    if (host.empty()) {
        // The status line says why while the box waits, and after it.
        view.SetStatus(NoServerStatus(options.DomainName));
        // The box waits for the user; it must not show the hourglass meanwhile.
        busy.Release();
        view.ShowMessage("No LDAP Server for this domain could be found", ProductName,
                         MessageIcon::Error);
        report.Outcome = SearchOutcome::NoServer;
        return report;
    }
    log.LogDiagnostic("Selected LDAP Server : " + host);

    int32_t result = ldap->Connect(host);
    if (result != 0) {
        log.LogDiagnostic("Error Connecting to Directory", result);
        view.SetStatus(ConnectFailedStatus(host));
        report.Outcome = SearchOutcome::ConnectFailed;
        return report;
    }

    log.LogDiagnostic("Binding to Directory");
    result = ldap->Bind();
    if (result != 0) {
        log.LogDiagnostic("Error Binding to Directory", result);
        view.SetStatus(BindFailedStatus(*ldap));
        report.Outcome = SearchOutcome::BindFailed;
        return report;
    }

    log.LogDiagnostic("Adding Attributes");
    AddRequestedAttributes(*ldap, options);

    log.LogDiagnostic("Building Filter");
    const std::string filter = BuildSearchFilter(options, searchText, LocalTelephoneCountryCode());
    log.LogDiagnostic("Filter : " + filter);
    ldap->SetFilter(filter);

    view.ResultsTable().ClearRows();

    log.LogDiagnostic("Setting size limit of : " + std::to_string(options.MaxResults));
    ldap->SetSizeLimit(options.MaxResults);

    // Without a container nothing is searched; an empty table then must not
    // pass for a search that found nobody.
    bool noContainer = false;
    std::vector<std::string> defaultContainer; // searched in place of an empty list
    if (options.SearchDN.empty()) {
        if (const int32_t code = ReadDefaultContainer(host, report.DefaultContainer); code != 0) {
            log.LogDiagnostic("Error Reading Default Container", code);
            noContainer = true;
        } else {
            defaultContainer.push_back(report.DefaultContainer);
        }
    }
    const std::vector<std::string>& containers =
        defaultContainer.empty() ? options.SearchDN : defaultContainer;

    view.ProcessEvents();

    // The count is read afresh on every pass, as the list is the live setting.
    for (size_t i = 0; i < containers.size(); ++i) {
        view.SetStatus("Clear previous search");
        ldap->ClearResults();

        const std::string dn = containers[i];
        ldap->SetBaseDN(dn);
        ldap->SetSearchChildren(options.SearchChildren);
        ldap->SetReferrals(options.SearchReferrals);
        ldap->SetTimeLimit(options.SearchTimeout);

        view.SetStatus("Searching : " + dn);
        log.LogDiagnostic("Starting Search in : " + dn);
        result = ldap->Search();
        if (result != 0) {
            log.LogDiagnostic("Error Performing Search : " + std::to_string(result) + " " +
                              ldap->ErrorText());
            errorFlag = true;
            continue;
        }
        log.LogDiagnostic("Finished Search in : " + dn);
        if (ldap->Dropped.Any())
            log.LogDiagnostic(DroppedValuesText(ldap->Dropped));
        view.SetStatus("Displaying Results");
        AddResultRows(view.ResultsTable(), *ldap, options);
        report.Rows += ldap->EntryCount;
        report.More = report.More || ldap->More;
    }

    // A failed container may have left the connection cut or mid-answer:
    // only a clean one is worth keeping.
    if (keep != nullptr && !errorFlag) {
        ldap->ClearResults();
        keep->Domain = options.DomainName;
        keep->Host = host;
        keep->Ldap = std::move(ldap);
    } else {
        ldap->Unbind();
    }
    view.SetStatus("");
    ldap.reset();
    busy.Release();

    if (noContainer) {
        view.SetStatusLater(
            "The default container could not be read - Check the diagnostics screen for details");
        report.Outcome = SearchOutcome::NoContainer;
    } else if (errorFlag) {
        view.SetStatusLater(
            "One or more errors occured - Check the diagnostics screen for details");
        report.Outcome = SearchOutcome::CompletedWithErrors;
    }
    return report;
}
