// findaro-search: the desktop program's search from a terminal, with the same
// settings file and the same search run.

#include "base/ExecutablePath.h"
#include "cli/IndexCommands.h"
#include "cli/TerminalView.h"
#include "search/Diagnostics.h"
#include "search/ResultsTable.h"
#include "search/SearchRun.h"
#include "settings/Settings.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Exit codes of the live search; 0 and 1 equal kExitIndexAnswered and kExitIndexNoAnswer, and 3
// belongs to --index alone.
constexpr int kExitSearched = 0;
constexpr int kExitNotSearched = 1;
constexpr int kExitContainerFailed = 2;
// The usage status of the sysexits.h convention.
constexpr int kExitUsage = 64;

// Printed on standard output by --help; its exit table covers both the codes above and the index
// codes.
const char kUsage[] =
    R"(Usage: findaro-search [OPTION]... [--] [TEXT]...

Searches the directory as the desktop program does when Enter is pressed in
its search field, and prints the shown columns as a header line followed by
one line per person found. The search text is TEXT, the arguments joined by
single blanks; no TEXT searches with an empty text.

The settings (compared attributes, match type, shown columns, containers,
limits, domain) are those of findaro.INI beside this program, the same file
the desktop program uses (found whatever the case of its name, as
Findaro.ini for example). The file is only read, never written; a missing
file means the default settings. The bind uses the Kerberos ticket of the calling
user (see klist).

Options:
  --ini FILE      read the settings from FILE instead; FILE must exist
  --tsv           cells parted by tabs instead of aligned columns
  --diagnostics   copy the diagnostics log to standard error as it grows
  --index         answer from the people index, as the desktop program's
                  list does while the user types: first bring the copy up
                  to date (a first load when there is none, else the
                  changes since the last update), then print the matches
                  in the list's order; with no domain controller reachable
                  the copy answers as it is, and standard error says why
  --index-status  print the people index's file, controller, age, size and
                  number of people, without asking the directory
  --help          show this text and exit
  --              end of options; everything after it is search text

The people index is the desktop program's own copy for the same settings,
in $XDG_CACHE_HOME/findaro (else ~/.cache/findaro). With LocalIndex=0 in
the settings both index options say it is switched off, exit with 1 and
write no file.

Standard output holds only the table. Progress texts, messages and the
diagnostics log go to standard error. Control characters in directory values
are printed as blanks.

Exit status:
  0   every container was searched (an empty table included)
  1   the run ended before searching: the settings file cannot be read (or
      is larger than 16 MiB), no directory server for the domain, no
      connection, the bind was refused, or no container is set and the
      default one could not be read; nothing is printed on standard output
  2   the search of at least one container failed; the rows of the others are
      printed
  3   (--index) the copy could not be brought up to date; its rows are
      printed as they were
  64  wrong command line, or the settings file given with --ini does not exist
      or is not a regular file

With --index, 1 also means no answer: the index is switched off, or there
is no copy yet and the directory could not be reached. With --index-status,
1 means the index is switched off or there is no copy yet.
)";

// Mirrors the log as it grows; the run empties it first, so the count restarts.
void MirrorDiagnostics(TDiagnosticsLog& log) {
    // The counter lives in the closure, so each call prints only the lines added since the last
    // one; `log` is held by reference and must outlive the hook.
    log.Changed = [&log, printed = size_t{0}]() mutable {
        if (log.Lines().size() < printed)
            printed = 0;
        for (; printed < log.Lines().size(); ++printed) {
            // The tab after the time stamp is the log's own column break.
            const std::string& line = log.Lines()[printed];
            // Without a tab, find gives npos and npos + 1 wraps to 0, so the stamp part is empty
            // and the whole line goes through PrintableText.
            const size_t tab = line.find('\t');
            // Only the text after the stamp is made printable, so control characters from
            // directory values reach standard error as blanks.
            std::cerr << line.substr(0, tab + 1) << PrintableText(line.substr(tab + 1)) << '\n';
        }
        std::cerr << std::flush;
    };
}

// Reads the command line and the settings, then runs exactly one of the index status, the index
// search or the live search, and returns the exit code.
int Main(int argc, char** argv) {
    std::string iniPath;
    bool tsv = false;
    bool diagnostics = false;
    bool index = false;
    bool indexStatus = false;
    std::vector<std::string> words;

    // False after --; from there on every argument is search text, even one spelled like an
    // option.
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--help") {
            std::cout << kUsage;
            return kExitSearched;
        } else if (options && arg == "--tsv") {
            tsv = true;
        } else if (options && arg == "--diagnostics") {
            diagnostics = true;
        } else if (options && arg == "--index") {
            index = true;
        } else if (options && arg == "--index-status") {
            indexStatus = true;
        } else if (options && arg == "--ini") {
            // The file name is the next argument whatever it looks like, so --ini --tsv reads the
            // settings from a file named --tsv; a repeated --ini keeps the last.
            if (++i >= argc) {
                std::cerr << "findaro-search: --ini needs a file name\n";
                return kExitUsage;
            }
            iniPath = argv[i];
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::cerr << "findaro-search: unknown option " << arg
                      << " (see --help; put -- before a search text that starts with -)\n";
            return kExitUsage;
        } else {
            words.push_back(arg);
        }
    }

    // Checked after the whole line is read, so the order of the flags makes no difference.
    if (index && indexStatus) {
        std::cerr << "findaro-search: --index and --index-status exclude each other\n";
        return kExitUsage;
    }
    if (indexStatus && !words.empty()) {
        std::cerr << "findaro-search: --index-status takes no search text\n";
        return kExitUsage;
    }

    // Only a file named with --ini must exist; the default path is passed on as it is, and a
    // missing default file means the default settings.
    if (!iniPath.empty()) {
        // By its status alone: opening a FIFO to look at it would wait for a writer.
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(iniPath, error);
        if (!std::filesystem::is_regular_file(status)) {
            std::cerr << "findaro-search: settings file " << iniPath
                      << (std::filesystem::exists(status) ? " is not a regular file\n"
                                                          : " does not exist\n");
            return kExitUsage;
        }
    } else {
        iniPath = findaro::ExecutableFolder() + "/findaro.INI";
    }
    // LoadSettings fills the global OptionsRec that every command below reads.
    OptionsRec = LoadSettings(iniPath);
    // Searching with the defaults instead would look like a result of the file.
    if (const std::string error = SettingsReadError(); !error.empty()) {
        std::cerr << "findaro-search: " << error << '\n';
        return kExitNotSearched;
    }

    // Words are joined by one blank each, so three words a, b, c give a b c and no words give the
    // empty text; blanks inside a quoted argument stay as typed.
    std::string searchText;
    for (size_t i = 0; i < words.size(); ++i)
        searchText += (i > 0 ? " " : "") + words[i];

    // One clock reading for the whole run, so the age and the update times agree.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (indexStatus)
        return PrintPeopleIndexStatus(OptionsRec, now, std::cout, std::cerr);
    if (index)
        return SearchPeopleIndex(OptionsRec, searchText, tsv, now, std::cout, std::cerr);

    // The view takes standard error for its progress texts; the rows it gathers are formatted to
    // standard output only after the run.
    TTerminalView view(std::cerr);
    BuildResultColumns(view, OptionsRec);
    TDiagnosticsLog& log = Diagnostics();
    // Without --diagnostics the log's Changed hook stays unset and the log is not printed.
    if (diagnostics)
        MirrorDiagnostics(log);

    // One run and no save: the default container it may report has no later use.
    const SearchOutcome outcome = RunSearch(view, log, searchText, OptionsRec).Outcome;
    // Any other outcome ended before searching: standard output stays empty and the exit is 1.
    if (outcome != SearchOutcome::Completed && outcome != SearchOutcome::CompletedWithErrors)
        return kExitNotSearched;

    std::cout << (tsv ? FormatTsv(view.Columns(), view.Rows())
                      : FormatAligned(view.Columns(), view.Rows()))
              << std::flush;
    // CompletedWithErrors still prints the rows of the containers that were searched, then exits
    // 2.
    return outcome == SearchOutcome::Completed ? kExitSearched : kExitContainerFailed;
}

} // namespace

// An exception leaving Main ends the run with a one-line message and exit 1 instead of terminating
// the process.
int main(int argc, char** argv) {
    // Whatever escapes (memory, say) ends the run with its message, not an abort.
    try {
        return Main(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "findaro-search: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "findaro-search: unknown error\n";
    }
    // Reached only after one of the catches above.
    return kExitNotSearched;
}
