/*
 * Answers the two people-index commands of findaro-search from the local copy instead of a live
 * search. SearchPeopleIndex opens the store for the settings' file, brings it up to date, runs the
 * people query on the search text and prints the rows through the same column building and table
 * formatting that the live search uses. PrintPeopleIndexStatus only reads the copy's metadata,
 * size and count. Both write their reports to `messages` and turn a switched-off index or an
 * IndexFileError into the no-answer exit code.
 */
#include "cli/IndexCommands.h"

#include "cli/TerminalView.h"
#include "index/IndexFile.h"
#include "index/IndexUpdate.h"
#include "index/PeopleQuery.h"
#include "index/PeopleStore.h"
#include "search/ResultsTable.h"
#include "search/TelephoneSpellings.h"

#include <ctime>
#include <filesystem>
#include <system_error>

using namespace findaro;

namespace {

// The message that both commands give when LocalIndex is 0.
void SwitchedOff(std::ostream& messages) {
    messages << "findaro-search: the people index is switched off (LocalIndex=0 in the settings)\n";
}

// Formats seconds since the epoch as UTC, 0 giving 1970-01-01 00:00:00 UTC; the 23 characters of
// that form fit the 32-byte buffer.
std::string UtcTime(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

// Uses the largest unit that still reads as at least 2: 119 gives 119 seconds, 120 gives 2
// minutes, 7199 gives 119 minutes, 7200 gives 2 hours and 172800 gives 2 days. A negative age
// means the stored update time lies after `now`.
std::string Age(int64_t seconds) {
    const auto unit = [](int64_t n, const char* name) {
        // Only a count of exactly 1 drops the plural s, so 0 reads as 0 seconds.
        return std::to_string(n) + " " + name + (n == 1 ? "" : "s");
    };
    if (seconds < 0)
        return "in the future (check the clock)";
    if (seconds < 120)
        return unit(seconds, "second");
    if (seconds < 2 * 3600)
        return unit(seconds / 60, "minute");
    if (seconds < 2 * 86400)
        return unit(seconds / 3600, "hour");
    return unit(seconds / 86400, "day");
}

// Refresh and any value without a case of its own leave the switch and read as refresh.
const char* KindName(IndexUpdateKind kind) {
    switch (kind) {
    case IndexUpdateKind::FullLoad:
        return "full load";
    case IndexUpdateKind::Reconciliation:
        return "reconciliation";
    case IndexUpdateKind::Refresh:
        break;
    }
    return "refresh";
}

} // namespace

int SearchPeopleIndex(const TOptionsRec& options, const std::string& text, bool tsv, int64_t now,
                      std::ostream& out, std::ostream& messages) {
    // Checked before the store is opened, so a switched-off index touches no file.
    if (options.LocalIndex == 0) {
        SwitchedOff(messages);
        return kExitIndexNoAnswer;
    }
    try {
        PeopleStore store(IndexFileFor(options));
        // The store reports a file it could not read and moved aside; the run goes on with what
        // the store holds after that.
        if (!store.MovedAsideTo().empty())
            messages << "findaro-search: the index file could not be read and was moved to "
                     << store.MovedAsideTo() << "\n";
        // The report's Kind says which of the full load, reconciliation and refresh ran, and the
        // progress line names it.
        const IndexUpdateReport report = UpdateIndex(store, options, now);
        if (report.Ok) {
            messages << "findaro-search: people index: " << KindName(report.Kind) << " from "
                     << report.Controller << ", " << report.Changed << " added or changed, "
                     << report.Removed << " removed, " << report.Count << " people\n";
        } else {
            const int64_t updated = store.Meta().LastUpdate;
            // A zero LastUpdate means no update ever completed, so there is nothing to answer
            // from; otherwise the old copy answers and the exit is kExitIndexStale.
            if (updated == 0) {
                messages << "findaro-search: the people index could not be loaded: " << report.Error
                         << "\n";
                return kExitIndexNoAnswer;
            }
            messages << "findaro-search: the people index could not be brought up to date: "
                     << report.Error << "; answering from the copy of " << UtcTime(updated) << "\n";
        }

        // The view is built on `messages`, as in the live search; the table it gathers is printed
        // to `out` below.
        TTerminalView view(messages);
        BuildResultColumns(view, options);
        const PeopleQueryResult found =
            PeopleQuery(store, PeopleQueryOptionsFrom(options, options.HideDisabled != 0,
                                                      LocalTelephoneCountryCode()))
                .Run(text);
        // One row per person, in the query's order, with the same cells as the results list.
        for (const IndexedPerson& person : found.People)
            view.AddRow(ResultRowCells(person, options));
        out << (tsv ? FormatTsv(view.Columns(), view.Rows())
                    : FormatAligned(view.Columns(), view.Rows()))
            << std::flush;
        // The note goes to `messages`, so `out` holds nothing but the table.
        if (found.More)
            messages << "findaro-search: first " << found.People.size()
                     << " shown: type more to narrow\n";
        // A failed update that still answered from the old copy exits 3.
        return report.Ok ? kExitIndexAnswered : kExitIndexStale;
    } catch (const IndexFileError& e) {
        messages << "findaro-search: " << e.what() << "\n";
        return kExitIndexNoAnswer;
    }
}

int PrintPeopleIndexStatus(const TOptionsRec& options, int64_t now, std::ostream& out,
                           std::ostream& messages) {
    if (options.LocalIndex == 0) {
        SwitchedOff(messages);
        return kExitIndexNoAnswer;
    }
    try {
        const std::string path = IndexFileFor(options);
        // Asking must not leave an empty copy behind.
        std::error_code error;
        // The error form of exists() returns false on error, so a path that cannot be examined
        // counts as no copy.
        if (!std::filesystem::exists(path, error)) {
            messages << "findaro-search: there is no copy of the people index yet (" << path
                     << "); findaro-search --index loads one\n";
            return kExitIndexNoAnswer;
        }
        PeopleStore store(path);
        const IndexMeta meta = store.Meta();
        out << "File: " << path << "\n";
        out << "Controller: " << (meta.Controller.empty() ? "none yet" : meta.Controller) << "\n";
        // Age and reconciliation are printed only beside a known update time; a copy never updated
        // shows never alone.
        if (meta.LastUpdate != 0) {
            out << "Updated: " << UtcTime(meta.LastUpdate) << "\n";
            out << "Age: " << Age(now - meta.LastUpdate) << "\n";
            out << "Reconciled: " << UtcTime(meta.LastReconciliation) << "\n";
        } else {
            out << "Updated: never\n";
        }
        out << "Size: " << IndexFileBytes(path) << " bytes\n";
        out << "People: " << store.Count() << "\n" << std::flush;
        return kExitIndexAnswered;
    } catch (const IndexFileError& e) {
        messages << "findaro-search: " << e.what() << "\n";
        return kExitIndexNoAnswer;
    }
}
